#pragma once

// The triggers screen's world for a test: the seeded encrypted library, a folder watcher that
// records its reloads, and the triggers model over both. Prompts and triggers are added through
// the repositories, as the rest of the application would store them.
#include "Storage/TriggerRepository.h"
#include "Utilities/UuidText.h"
#include "Views/Triggers/TriggerViewModel.h"
#include "support/RecordingFolderWatcher.h"
#include "support/SeededLibrary.h"

#include <QDateTime>
#include <QStringList>

struct TriggerLibraryFixture {
    TriggerLibraryFixture()
    {
        // Every seeded prompt asks for its profile at run time: each test adds the fixed ones it uses.
        if (!library.exec(QStringLiteral("UPDATE prompts SET aiProfileMode = 'chooseAtRuntime'")))
            qFatal("could not change the seeded prompts");
    }

    // A prompt stored `minute` minutes after the seeded ones.
    Prompt addPrompt(const QString &name, AIProfileMode mode = AIProfileMode::fixed, bool pinned = false,
                     int minute = 30, const QString &description = {})
    {
        Prompt prompt;
        prompt.id = UuidText::generate();
        prompt.projectID = library.defaultProject.id;
        prompt.name = name;
        prompt.description = description;
        prompt.chainCode = name.toLower().replace(u' ', u'-') + QString::number(++m_codes);
        prompt.isCodeLocked = true;
        prompt.promptText = QStringLiteral("Read the file.");
        prompt.aiProfileMode = mode;
        prompt.isPinned = pinned;
        prompt.createdAt = QDateTime(QDate(2026, 3, 1), QTime(12, minute), Qt::UTC);
        prompt.updatedAt = prompt.createdAt;
        if (auto created = library.promptRepository().createPrompt(prompt); !created)
            qFatal("could not store a prompt");
        return prompt;
    }

    Trigger
    storeTrigger(const QString &name, const QList<QUuid> &promptIDs, bool enabled = true,
                 const std::optional<WatchedFolderConfig> &folder = TriggerViewModel::defaultFolderConfig(),
                 int minute = 0)
    {
        const Trigger trigger(UuidText::generate(), name, QString(),
                              promptIDs.value(0, library.marketingPrompt.id), promptIDs, enabled, folder,
                              QDateTime(QDate(2026, 3, 2), QTime(9, minute), Qt::UTC));
        if (!repository.saveTrigger(trigger))
            qFatal("could not store a trigger");
        return trigger;
    }

    std::optional<Trigger> stored(const QUuid &id) const
    {
        auto read = repository.fetchTrigger(id);
        return read ? *read : std::nullopt;
    }

    QStringList listedNames() const
    {
        QStringList names;
        for (const Trigger &trigger : model.triggers())
            names.append(trigger.name);
        return names;
    }

    void refuseTriggerWrites()
    {
        for (const char *when : {"INSERT", "UPDATE", "DELETE"})
            if (!library.exec(QStringLiteral("CREATE TRIGGER refuse%1 BEFORE %1 ON triggers "
                                             "BEGIN SELECT RAISE(ABORT, 'disk full'); END")
                                  .arg(QString::fromLatin1(when))))
                qFatal("could not break the triggers table");
    }
    void allowTriggerWrites()
    {
        for (const char *when : {"INSERT", "UPDATE", "DELETE"})
            library.exec(QStringLiteral("DROP TRIGGER refuse%1").arg(QString::fromLatin1(when)));
    }

    SeededLibrary library;
    CallLog log;
    RecordingFolderWatcher watcher{log};
    TriggerRepository repository{library.pool()};
    TriggerViewModel model{repository, library.promptRepository(), watcher};

private:
    int m_codes = 0;
};
