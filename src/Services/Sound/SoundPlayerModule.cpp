/*
 * Loads the sound module at the first sound and makes players through the function it exports. The
 * factory returned here holds the module state in a shared pointer, so copies of the factory share
 * one loading attempt and one result.
 */
#include "Services/Sound/SoundPlayerModule.h"

#include "Utilities/AppLog.h"

#include <QCoreApplication>
#include <QLibrary>

#include <memory>

namespace SoundPlayerModule {

namespace {

// Never unloaded: the players it made hold its code until the program ends.
struct OpenedModule {
    QString filePath;
    bool tried = false;
    Entry *entry = nullptr;

    Entry *open()
    {
        if (tried)
            return entry;
        // Set before loading, so a failed attempt counts too: later calls return the null entry
        // without loading or logging again.
        tried = true;
        // A QLibrary going out of scope does not unload, so the resolved function stays valid.
        QLibrary library(filePath);
        if (!library.load()) {
            AppLog::error(AppLog::triggers(),
                          "Trigger sounds are off: the sound module could not be loaded (%1).",
                          library.errorString());
            return nullptr;
        }
        entry = reinterpret_cast<Entry *>(library.resolve(entryName));
        if (!entry)
            AppLog::error(AppLog::triggers(), "Trigger sounds are off: the sound module has no player (%1).",
                          library.errorString());
        return entry;
    }
};

} // namespace

QString defaultFilePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/vellumcraft/vellumcraft-sound");
}

TriggerSoundService::PlayerFactory playerFactory(QString modulePath)
{
    auto module = std::make_shared<OpenedModule>(OpenedModule{std::move(modulePath)});
    return [module](const QString &filePath, double volume) -> std::unique_ptr<TriggerSoundPlayer> {
        Entry *entry = module->open();
        if (!entry)
            return nullptr;
        return std::unique_ptr<TriggerSoundPlayer>(entry(filePath, volume));
    };
}

} // namespace SoundPlayerModule
