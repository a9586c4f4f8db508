// The records of prompt attachments and run artifacts on real library files.
#include "RepositoryTestSupport.h"
#include "Storage/PromptAttachmentRecord.h"
#include "Storage/PromptAttachmentRepository.h"
#include "Storage/RunArtifactRecord.h"
#include "Storage/RunArtifactRepository.h"
#include "Storage/RunRepository.h"

using namespace RepositoryTestSupport;

namespace {

// Every field follows from the arguments, so calling it again with the same arguments gives the
// expected value to compare a fetched record with. With n = 10 the name is "file 10.pdf" and the
// size 1000 bytes; checksum is not set here.
PromptAttachment attachment(int n, int promptNumber, int createdSecond)
{
    PromptAttachment value;
    value.id = uuid(n);
    value.promptID = uuid(promptNumber);
    value.displayName = QStringLiteral("file %1.pdf").arg(n);
    value.storedPath = QStringLiteral("/attachments/%1.pdf").arg(n);
    value.sizeBytes = 100 * n;
    value.createdAt = at(createdSecond);
    return value;
}

// Takes the run's id itself rather than a number, because artifactsOfManyRuns hangs its artifacts
// on runs with random ids.
RunArtifact artifact(int n, const QUuid &runID, int createdSecond)
{
    RunArtifact value;
    value.id = uuid(n);
    value.runID = runID;
    value.kind = RunArtifactKind::image;
    value.displayName = QStringLiteral("image %1.png").arg(n);
    value.sourceProvider = QStringLiteral("provider");
    value.sourceType = QStringLiteral("inline");
    value.createdAt = at(createdSecond);
    return value;
}

// Reduces a fetch to its ids in the order returned, so one comparison checks both which rows came
// back and their order. A failed fetch also gives an empty list.
template <class T> QList<QUuid> ids(const Expected<QList<T>, DatabaseError> &values)
{
    QList<QUuid> list;
    if (values) {
        for (const T &value : *values)
            list.append(value.id);
    }
    return list;
}

} // namespace

class tst_AttachmentAndArtifactRepositories : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void attachmentsOldestFirst();
    void savingTwiceKeepsOneRow();
    void deleteAttachmentOnce();
    void attachmentNeedsItsPrompt();
    void artifactsOfOneRun();
    void artifactsOfManyRuns();
    void artifactsGoWithTheirRun();

private:
    std::unique_ptr<Library> m_library;
};

// Qt Test calls this before each test function, so each test starts with a new library holding
// project 1 and prompts 2 and 3. The project goes in first because the prompts are given its id.
void tst_AttachmentAndArtifactRepositories::init()
{
    m_library = std::make_unique<Library>();
    QVERIFY(m_library->insert(ProjectRecord(project(1, QStringLiteral("Work"), true))));
    for (int n = 2; n < 4; ++n)
        QVERIFY(m_library->insert(
            PromptRecord(prompt(n, uuid(1), QStringLiteral("P"), QStringLiteral("p%1").arg(n)))));
}

void tst_AttachmentAndArtifactRepositories::attachmentsOldestFirst()
{
    PromptAttachmentRepository repository(m_library->pool);
    QCOMPARE(ids(repository.fetchAttachments(uuid(2))), QList<QUuid>{});
    // The creation seconds 30, 10 and 20 belong to ids 10, 11 and 12, so the expected order 11,
    // 12, 10 matches neither the order of saving nor the order of the ids.
    QVERIFY(repository.saveAttachment(attachment(10, 2, 30)));
    QVERIFY(repository.saveAttachment(attachment(11, 2, 10)));
    QVERIFY(repository.saveAttachment(attachment(12, 2, 20)));
    // Belongs to prompt 3 and is the oldest of the four; without the filter on the prompt it would
    // head the list.
    QVERIFY(repository.saveAttachment(attachment(13, 3, 0)));
    QCOMPARE(ids(repository.fetchAttachments(uuid(2))), (QList<QUuid>{uuid(11), uuid(12), uuid(10)}));
    // Compares the record itself, since ids() looks at nothing but the id.
    QCOMPARE(repository.fetchAttachments(uuid(2))->first(), attachment(11, 2, 10));
}

void tst_AttachmentAndArtifactRepositories::savingTwiceKeepsOneRow()
{
    PromptAttachmentRepository repository(m_library->pool);
    PromptAttachment value = attachment(10, 2, 0);
    QVERIFY(repository.saveAttachment(value));
    // The id stays the same while a set field changes and an unset one is filled, so the second
    // save has to update the stored row, not add one or keep the old values.
    value.displayName = QStringLiteral("renamed.pdf");
    value.checksum = QStringLiteral("ab");
    QVERIFY(repository.saveAttachment(value));
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM prompt_attachments"), 1);
    QCOMPARE(repository.fetchAttachments(uuid(2))->first(), value);
}

void tst_AttachmentAndArtifactRepositories::deleteAttachmentOnce()
{
    PromptAttachmentRepository repository(m_library->pool);
    QVERIFY(repository.saveAttachment(attachment(10, 2, 0)));
    // The result has two levels: an error if the delete failed, otherwise an optional holding the
    // deleted record. Hence the double dereference below.
    const auto first = repository.deleteAttachment(uuid(10));
    QVERIFY(first && *first);
    QCOMPARE(**first, attachment(10, 2, 0));
    const auto second = repository.deleteAttachment(uuid(10));
    // Deleting an id that is no longer stored succeeds with an empty optional; it is not an error.
    QVERIFY(second);
    QVERIFY(!*second);
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM prompt_attachments"), 0);
}

void tst_AttachmentAndArtifactRepositories::attachmentNeedsItsPrompt()
{
    PromptAttachmentRepository repository(m_library->pool);
    // No prompt 99 exists, so the database itself refuses the row with a constraint error and the
    // table stays empty.
    const auto saved = repository.saveAttachment(attachment(10, 99, 0));
    QVERIFY(!saved);
    QVERIFY(saved.error().isConstraint());
    QCOMPARE(m_library->integer("SELECT COUNT(*) FROM prompt_attachments"), 0);

    // Deleting the prompt takes its attachment rows.
    QVERIFY(repository.saveAttachment(attachment(11, 2, 0)));
    // Plain SQL on the prompts table, without the attachment repository, so it is the database's
    // schema that removes the dependent rows.
    QVERIFY(m_library->exec("DELETE FROM prompts WHERE id = ?", {UuidText::format(uuid(2))}));
    QCOMPARE(ids(repository.fetchAttachments(uuid(2))), QList<QUuid>{});
}

void tst_AttachmentAndArtifactRepositories::artifactsOfOneRun()
{
    RunRepository runs(m_library->pool);
    // The run has to be stored before its artifacts; the save for run 99 below shows what happens
    // otherwise.
    QVERIFY(runs.saveRun(run(5, 0)));
    RunArtifactRepository repository(m_library->pool);
    QVERIFY(repository.saveArtifact(artifact(20, uuid(5), 9)));
    QVERIFY(repository.saveArtifact(artifact(21, uuid(5), 3)));
    QCOMPARE(ids(repository.fetchArtifacts(uuid(5))), (QList<QUuid>{uuid(21), uuid(20)}));
    const auto orphan = repository.saveArtifact(artifact(22, uuid(99), 0));
    QVERIFY(!orphan);
    QVERIFY(orphan.error().isConstraint());
}

void tst_AttachmentAndArtifactRepositories::artifactsOfManyRuns()
{
    RunArtifactRepository repository(m_library->pool);
    // An empty list answers without reading: it succeeds even with the table gone.
    {
        // A library of its own, so that dropping the table leaves m_library whole for the rest of
        // the test.
        Library closed;
        QVERIFY(closed.exec("DROP TABLE run_artifacts"));
        const auto none = RunArtifactRepository(closed.pool).fetchArtifactsForRuns({});
        QVERIFY(none);
        QVERIFY(none->isEmpty());
        // The counterpart: with one id the table has to be read and the call fails, so the success
        // above cannot come from a repository that overlooks the missing table.
        QVERIFY(!RunArtifactRepository(closed.pool).fetchArtifactsForRuns({uuid(1)}));
    }

    // Far more runs than one IN list takes; the artifacts sit in different chunks, and the merged
    // list is ordered by creation across them.
    const int runCount = int(RunArtifactRepository::chunkSize) * 2 + 7;
    QList<QUuid> runIDs;
    // One write for all the runs, so they share a single transaction; an insert that fails ends
    // the closure with its error and nothing is kept.
    auto inserted = m_library->pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
        for (int i = 0; i < runCount; ++i) {
            Run value = run(0, 0);
            // run(0, 0) gives the same id on each pass, so it is replaced by a random one.
            value.id = QUuid::createUuid();
            runIDs.append(value.id);
            if (auto saved = RecordOperations::insert(db, RunRecord(value)); !saved)
                return saved;
        }
        return {};
    });
    QVERIFY(inserted);
    // The runs chosen are the last, the first and the one at index chunkSize, created at seconds
    // 1, 3 and 2, plus a second artifact of the first run at 0. Joining the chunks without merging
    // would give 33, 31, 32, 30; ordered by creation it is 33, 30, 32, 31.
    QVERIFY(repository.saveArtifact(artifact(30, runIDs.last(), 1)));
    QVERIFY(repository.saveArtifact(artifact(31, runIDs.first(), 3)));
    QVERIFY(repository.saveArtifact(artifact(32, runIDs.at(RunArtifactRepository::chunkSize), 2)));
    QVERIFY(repository.saveArtifact(artifact(33, runIDs.first(), 0)));
    QCOMPARE(ids(repository.fetchArtifactsForRuns(runIDs)),
             (QList<QUuid>{uuid(33), uuid(30), uuid(32), uuid(31)}));
    // An id without a stored run adds nothing and does not make the fetch fail.
    QCOMPARE(ids(repository.fetchArtifactsForRuns({runIDs.first(), QUuid::createUuid()})),
             (QList<QUuid>{uuid(33), uuid(31)}));
}

void tst_AttachmentAndArtifactRepositories::artifactsGoWithTheirRun()
{
    RunRepository runs(m_library->pool);
    QVERIFY(runs.saveRun(run(5, 0)));
    RunArtifactRepository repository(m_library->pool);
    QVERIFY(repository.saveArtifact(artifact(20, uuid(5), 0)));
    // No statement here touches run_artifacts, so the rows can disappear only through the schema's
    // link between the tables.
    QVERIFY(m_library->exec("DELETE FROM runs"));
    QCOMPARE(ids(repository.fetchArtifacts(uuid(5))), QList<QUuid>{});
}

QTEST_GUILESS_MAIN(tst_AttachmentAndArtifactRepositories)
#include "tst_AttachmentAndArtifactRepositories.moc"
