#pragma once

// Small builders of stored values for the tests of the repositories, over a migrated library
// (support/MigratedLibrary.h).
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/AttachmentsFolder.h"
#include "Utilities/UuidText.h"
#include "support/MigratedLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace RepositoryTestSupport {

// The times fixtures are stamped with: a fixed day, one second apart.
inline QDateTime at(int second, int millisecond = 0)
{
    return QDateTime(QDate(2026, 3, 5), QTime(14, 0, 0), Qt::UTC).addSecs(second).addMSecs(millisecond);
}

inline QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

using Library = MigratedLibrary;

inline Project project(int n, const QString &name, bool isDefault = false)
{
    return Project{
        .id = uuid(n),
        .name = name,
        .description = QString(),
        .iconEmoji = QStringLiteral("\U0001F4C1"),
        .colorToken = PromptColorToken::blue,
        .artifactFolderPath = std::nullopt,
        .isDefault = isDefault,
        .createdAt = at(0),
        .updatedAt = at(0),
    };
}

// A prompt whose code is locked, so the coded save keeps it as given.
inline Prompt prompt(int n, const QUuid &projectID, const QString &name, const QString &code,
                     const QString &text = QString(), int createdSecond = 0)
{
    Prompt value;
    value.id = uuid(n);
    value.projectID = projectID;
    value.name = name;
    value.chainCode = code;
    value.isCodeLocked = true;
    value.promptText = text;
    value.createdAt = at(createdSecond);
    value.updatedAt = at(createdSecond);
    return value;
}

// A trigger over the prompts `promptIDs` (stored without repeats; write repeats with raw SQL).
inline Trigger trigger(int n, const QList<QUuid> &promptIDs, int createdSecond = 0)
{
    return Trigger(uuid(n), QStringLiteral("Trigger %1").arg(n), QString(), promptIDs.value(0), promptIDs,
                   true, WatchedFolderConfig(), at(createdSecond));
}

// The stored prompt list and first prompt of a trigger, "<promptIDs> <promptID>", or "" when gone.
inline QString storedTrigger(Library &library, int n)
{
    return library
        .texts(QStringLiteral("SELECT promptIDs || ' ' || promptID FROM triggers WHERE id = ?"),
               {UuidText::format(uuid(n))})
        .value(0);
}

inline QString idList(const QList<int> &numbers)
{
    QStringList quoted;
    for (int n : numbers)
        quoted.append(QLatin1Char('"') + UuidText::format(uuid(n)) + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QLatin1Char(']');
}

// An attachment folder of a prompt in the real attachments folder (test mode keeps it out of the
// user's data), holding one file.
inline QString makeAttachmentFolder(const QUuid &promptID)
{
    const auto root = AttachmentsFolder::location();
    if (!root)
        return QString();
    const QString folder = QDir(*root).filePath(UuidText::format(promptID));
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(QStringLiteral("notes.txt")));
    if (file.open(QIODevice::WriteOnly))
        file.write("attached");
    return folder;
}

} // namespace RepositoryTestSupport

namespace RepositoryTestSupport {

// A finished run started at `at(startedSecond)`.
inline Run run(int n, int startedSecond, RunStatus status = RunStatus::succeeded)
{
    Run value;
    value.id = uuid(n);
    value.promptNameSnapshot = QStringLiteral("Prompt %1").arg(n);
    value.model = QStringLiteral("model");
    value.inputSummary = QStringLiteral("input");
    value.status = status;
    value.startedAt = at(startedSecond);
    value.triggerType = RunOrigin::manual;
    return value;
}

} // namespace RepositoryTestSupport
