/*
 * Builds records for a test library, puts them in the database through `store`, and reads back
 * what a test compares: row counts, stored texts and the names in an archive. The profile and
 * prompt builders only return a value for the caller to store, while the attachment builder writes
 * both the file and its row. Ids are new on each call and dates are fixed, so tests must compare
 * ids through the returned values but may expect exact times.
 */
#pragma once

#include "Models/AIProfile.h"
#include "Models/Prompt.h"
#include "Models/PromptAttachment.h"
#include "Models/Trigger.h"
#include "Services/Packages/ZipArchiveReader.h"
#include "Storage/AIProfileRecord.h"
#include "Storage/PromptAttachmentRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Storage/TriggerRecord.h"
#include "Utilities/UuidText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QStringList>

// Records stored straight into a real library for the export and import tests (the repositories
// would move a key into the keyring; these tests need it where a careless export would find it).
namespace PackageLibraryFixtures {

// Both `rowCounts` and `allRowText` walk this list, so a table left out is neither counted nor
// searched. The names are joined straight into SQL and must stay plain identifiers.
inline const QStringList importedTables{QStringLiteral("projects"),    QStringLiteral("prompts"),
                                        QStringLiteral("ai_profiles"), QStringLiteral("prompt_attachments"),
                                        QStringLiteral("triggers"),    QStringLiteral("snippets")};

// Gives the caller a bool to check; the warning carries the database's own description, which the
// bool would lose.
template <class Record> bool store(DatabasePool &pool, const Record &record)
{
    auto stored = pool.write([&](DatabaseConnection &db) { return RecordOperations::insert(db, record); });
    if (!stored)
        qWarning("store: %s", qPrintable(stored.error().description()));
    return bool(stored);
}

// Counts from 08:00 UTC, so at(1) is 08:01 and at(90) is 09:30. A larger minute is a later time,
// which lets a test set an order without the clock.
inline QDateTime at(int minute)
{
    return QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC).addSecs(minute * 60);
}

// Takes `config` as given and filters nothing, so whatever a test puts there reaches the row once
// the profile is stored.
inline AIProfile profile(const QString &name, const StringDictionary &config, bool isDefault = false)
{
    AIProfile value;
    value.id = UuidText::generate();
    value.name = name;
    value.backend = AIBackend::openAICompatibleAPI;
    value.model = QStringLiteral("gpt-test");
    value.config = config;
    value.isDefault = isDefault;
    value.createdAt = at(1);
    value.updatedAt = at(1);
    return value;
}

// `minute` sets both dates, so prompts given different minutes have a known order in time.
inline Prompt prompt(const QUuid &projectID, const QString &name, const QString &code, const QString &text,
                     int minute)
{
    Prompt value;
    value.id = UuidText::generate();
    value.projectID = projectID;
    value.name = name;
    value.chainCode = code;
    value.promptText = text;
    value.createdAt = at(minute);
    value.updatedAt = at(minute);
    return value;
}

inline QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The file goes to `store`/<new id>/<name>, as the attachment store keeps it.
inline PromptAttachment attachment(DatabasePool &pool, const QString &storeFolder, const QUuid &promptID,
                                   const QString &name, const QByteArray &bytes)
{
    PromptAttachment value;
    value.id = UuidText::generate();
    value.promptID = promptID;
    value.displayName = name;
    value.originalPath = QStringLiteral("/home/user/") + name;
    // The id has a folder of its own, so two attachments with the same name don't overwrite each
    // other.
    value.storedPath = storeFolder + u'/' + UuidText::format(value.id) + u'/' + name;
    value.contentType = QStringLiteral("public.plain-text");
    // Size and checksum come from the same bytes as the file, so the record agrees with what is on
    // disk.
    value.sizeBytes = bytes.size();
    value.checksum = sha256(bytes);
    value.createdAt = at(2);
    // Opening a QFile for writing doesn't create missing folders, so the id's folder has to be
    // made first.
    QDir().mkpath(QFileInfo(value.storedPath).path());
    QFile file(value.storedPath);
    // A failed write only warns: the row is still stored and the value returned.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("attachment: could not write %s", qPrintable(value.storedPath));
    store(pool, PromptAttachmentRecord(value));
    return value;
}

// Taking this map before and after an import shows which tables grew. A count that yields no value
// becomes -1, which can't be mistaken for the 0 of an empty table.
inline QMap<QString, qint64> rowCounts(DatabasePool &pool)
{
    QMap<QString, qint64> counts;
    (void)pool.read([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (const QString &table : importedTables)
            counts.insert(table,
                          db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM ") + table)->value_or(-1));
        return {};
    });
    return counts;
}

// Every text of every row of the tables an import writes, for searching.
inline QString allRowText(DatabasePool &pool)
{
    QString text;
    (void)pool.read([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (const QString &table : importedTables) {
            // Selecting every column means one added to a table later is searched with no change
            // here.
            const auto rows = db.fetchRows(QStringLiteral("SELECT * FROM ") + table);
            for (const Row &row : *rows) {
                for (const SqlValue &value : row.values()) {
                    // Values that aren't text add nothing. The newline after each text stops a
                    // search from matching across two values: "ab" and "cd" give no hit for "bc".
                    if (const QString *stored = value.textValue())
                        text += *stored + u'\n';
                }
            }
        }
        return {};
    });
    return text;
}

// An archive that can't be opened gives a single made-up name holding the reader's text, so a
// comparison with the expected names fails and shows the reason.
inline QStringList archiveNames(const QString &path)
{
    QStringList names;
    auto reader = ZipArchiveReader::open(path);
    if (!reader)
        return {QStringLiteral("<unreadable: %1>").arg(reader.error().text)};
    const auto entries = reader->entries();
    for (const ZipEntry &entry : *entries)
        names.append(QString::fromUtf8(entry.name));
    return names;
}

} // namespace PackageLibraryFixtures
