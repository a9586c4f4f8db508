/*
 * Reads and saves run artifacts through the shared pool, with RunArtifactRecord converting in both
 * directions. Database errors go back to the caller, while a row with an unusable identifier is
 * logged and dropped once the rows are fetched. A read for many runs splits the ids into chunks
 * and then restores one order across them.
 */
#include "Storage/RunArtifactRepository.h"

#include "Storage/RecordValues.h"
#include "Storage/RunArtifactRecord.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

#include <algorithm>

Expected<QList<RunArtifact>, DatabaseError> RunArtifactRepository::fetchArtifacts(const QUuid &runID) const
{
    return RecordValues::fetchValues(*m_pool,
                                     RecordQuery()
                                         .filter(QStringLiteral("runID"), UuidText::format(runID))
                                         .orderBy(QStringLiteral("createdAt")),
                                     &RunArtifactRecord::makeArtifact);
}

Expected<QList<RunArtifact>, DatabaseError>
RunArtifactRepository::fetchArtifactsForRuns(const QList<QUuid> &runIDs) const
{
    if (runIDs.isEmpty())
        return QList<RunArtifact>();
    auto records =
        m_pool->read([&](DatabaseConnection &db) -> Expected<QList<RunArtifactRecord>, DatabaseError> {
            QList<RunArtifactRecord> all;
            // With 1,200 ids and a chunk size of 500, chunks start at 0, 500 and 1000; mid() stops
            // at the list's end, so the last holds 200.
            for (qsizetype start = 0; start < runIDs.size(); start += chunkSize) {
                const QList<QUuid> chunk = runIDs.mid(start, chunkSize);
                SqlArguments arguments;
                arguments.reserve(chunk.size());
                for (const QUuid &id : chunk)
                    arguments.append(UuidText::format(id));
                // One placeholder per id, so three ids give "?, ?, ?". Only these marks enter the
                // SQL text; the ids themselves are bound as arguments.
                QStringList placeholders(chunk.size(), QStringLiteral("?"));
                const QString sql =
                    QStringLiteral("SELECT * FROM run_artifacts WHERE runID IN (%1) ORDER BY createdAt ASC")
                        .arg(placeholders.join(QStringLiteral(", ")));
                auto part = RecordOperations::fetchAll<RunArtifactRecord>(db, sql, arguments);
                // A failed chunk fails the whole read; the rows already gathered are discarded and
                // not returned as a partial list.
                if (!part)
                    return part;
                all.append(std::move(*part));
            }
            return all;
        });
    if (!records)
        return unexpected(std::move(records.error()));
    // Each chunk came sorted; merge them into one order across all runs.
    std::stable_sort(
        records->begin(), records->end(),
        [](const RunArtifactRecord &a, const RunArtifactRecord &b) { return a.createdAt < b.createdAt; });
    // Conversion comes after the sort and outside the read closure, and it keeps the order, so
    // dropped rows leave the others sorted.
    return RecordValues::valuesOf(*records, &RunArtifactRecord::makeArtifact);
}

Expected<void, DatabaseError> RunArtifactRepository::saveArtifact(const RunArtifact &artifact) const
{
    const RunArtifactRecord record(artifact);
    return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
}
