/*
 * Finds the sound files, has them loaded by the player factory and keeps the players by kind. A
 * request first looks in the map, then for the file, then calls the factory; what is returned
 * points to a player the service still owns.
 */
#include "Services/Sound/TriggerSoundService.h"

#include "Services/Sound/SoundPlayerModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

TriggerSoundService::TriggerSoundService(QString resourceFolder, PlayerFactory loadPlayer)
    : m_resourceFolder(std::move(resourceFolder)), m_loadPlayer(std::move(loadPlayer))
{
}

TriggerSoundService::~TriggerSoundService() = default;

QString TriggerSoundService::resourceName(TriggerSound kind)
{
    switch (kind) {
    case TriggerSound::started:
        return QStringLiteral("trigger-start");
    case TriggerSound::completed:
        return QStringLiteral("trigger-complete");
    case TriggerSound::errored:
        return QStringLiteral("trigger-error");
    }
    return QString();
}

QString TriggerSoundService::defaultResourceFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/vellumcraft"));
}

TriggerSoundService::PlayerFactory TriggerSoundService::defaultPlayerFactory()
{
    return SoundPlayerModule::playerFactory();
}

QString TriggerSoundService::resourcePath(TriggerSound kind) const
{
    const QString fileName = resourceName(kind) + QStringLiteral(".aiff");
    const QDir folder(m_resourceFolder);
    // The Sounds subfolder is tried first, so its file wins when both places have one; a directory
    // of that name does not count.
    for (const QString &candidate :
         {folder.filePath(QStringLiteral("Sounds/") + fileName), folder.filePath(fileName)}) {
        if (QFileInfo(candidate).isFile())
            return candidate;
    }
    return QString();
}

TriggerSoundPlayer *TriggerSoundService::sound(TriggerSound kind)
{
    if (const auto found = m_sounds.find(kind); found != m_sounds.end())
        return found->second.get();
    const QString path = resourcePath(kind);
    if (path.isEmpty() || !m_loadPlayer)
        return nullptr;
    std::unique_ptr<TriggerSoundPlayer> player = m_loadPlayer(path, volume);
    if (!player)
        return nullptr;
    // The map owns the player through its unique_ptr; the pointer stays valid for the service's
    // lifetime, as entries are not removed or replaced.
    return m_sounds.emplace(kind, std::move(player)).first->second.get();
}
