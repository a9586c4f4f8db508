#pragma once

// A migrated library in a throw-away folder, and small builders of stored values, for the tests of
// the repositories. Files are unkeyed: a keyed connection costs about 0.1 s to open.
#include "ResultText.h"
#include "SchemaTestSupport.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/RunRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/AttachmentsFolder.h"
#include "Utilities/UuidText.h"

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

class Library {
public:
    Library()
    {
        QVERIFY(m_folder.isValid());
        pool = SchemaTestSupport::openPool(m_folder.filePath(QStringLiteral("library.sqlite")));
        if (!SchemaTestSupport::migrate(*pool))
            qFatal("the library schema did not migrate");
    }

    QString folder() const { return m_folder.path(); }

    bool exec(const QString &sql, const SqlArguments &arguments = {})
    {
        return SchemaTestSupport::exec(*pool, sql, arguments);
    }
    QStringList texts(const QString &sql, const SqlArguments &arguments = {})
    {
        return SchemaTestSupport::texts(*pool, sql, arguments);
    }
    qint64 integer(const QString &sql, const SqlArguments &arguments = {})
    {
        return SchemaTestSupport::integer(*pool, sql, arguments);
    }

    template <class Record> bool insert(const Record &record)
    {
        auto inserted =
            pool->write([&](DatabaseConnection &db) { return RecordOperations::insert(db, record); });
        if (!inserted)
            qWarning("insert failed: %s", why(inserted));
        return bool(inserted);
    }

    std::shared_ptr<DatabasePool> pool;

private:
    QTemporaryDir m_folder;
};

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
