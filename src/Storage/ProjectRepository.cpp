/*
 * Reads, saves and deletes projects through a connection pool, with ProjectRecord standing between
 * rows and Project values. Queries use the pool's read side, and changes run inside a pool write.
 * Deleting a project takes its prompts with it, cleans them out of the triggers and, once the
 * database work has succeeded, removes their attachment folders. Operations that can be refused or
 * can miss a required row report a RepositoryFailure, which holds either a database error or a
 * PlatformError.
 */
#include "Storage/ProjectRepository.h"

#include "Storage/AttachmentFolderRemoval.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/PromptTriggerCleanup.h"
#include "Storage/RecordValues.h"
#include "Storage/Sql/RecordOperations.h"
#include "Utilities/UuidText.h"

#include <QStringList>

namespace {

const QString idColumn = QStringLiteral("id");

} // namespace

PlatformError ProjectRepository::noDefaultProjectError()
{
    // Without a text of its own, description() gives the generic sentence ending in
    // "(ProjectRepository error 1.)". The code tells it apart from the refused deletion, which has
    // 2.
    return PlatformError{QStringLiteral("ProjectRepository"), 1, std::nullopt};
}

PlatformError ProjectRepository::defaultProjectDeletionError()
{
    return PlatformError{QStringLiteral("ProjectRepository"), 2,
                         QStringLiteral("Default project cannot be deleted")};
}

Expected<QList<Project>, DatabaseError> ProjectRepository::fetchProjects() const
{
    return RecordValues::fetchValues(*m_pool, RecordQuery().orderByLocalized(QStringLiteral("name")),
                                     &ProjectRecord::makeProject);
}

Expected<Project, RepositoryFailure> ProjectRepository::fetchDefaultProject() const
{
    auto project = RecordValues::fetchValue(*m_pool, RecordQuery().filterTrue(QStringLiteral("isDefault")),
                                            &ProjectRecord::makeProject);
    if (!project)
        return unexpected(RepositoryFailure(std::move(project.error())));
    // The outer result tells whether the query worked, the inner optional whether a row was
    // flagged as default. Only here does a missing row become an error; fetchProject returns it as
    // an empty optional.
    if (!*project)
        return unexpected(RepositoryFailure(noDefaultProjectError()));
    return std::move(**project);
}

Expected<std::optional<Project>, DatabaseError> ProjectRepository::fetchProject(const QUuid &id) const
{
    return RecordValues::fetchValue(*m_pool, RecordQuery().filter(idColumn, UuidText::format(id)),
                                    &ProjectRecord::makeProject);
}

Expected<std::optional<QString>, DatabaseError> ProjectRepository::fetchProjectName(const QUuid &id) const
{
    // Reads the one column directly, so no ProjectRecord has to be decoded to get a name.
    return m_pool->read([&](DatabaseConnection &db) {
        return db.fetchText(QStringLiteral("SELECT name FROM projects WHERE id = ?"), {UuidText::format(id)});
    });
}

Expected<qint64, DatabaseError> ProjectRepository::promptCount(const QUuid &projectID) const
{
    auto count = m_pool->read([&](DatabaseConnection &db) {
        return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM prompts WHERE projectID = ?"),
                               {UuidText::format(projectID)});
    });
    if (!count)
        return unexpected(std::move(count.error()));
    // COUNT gives one row even when no prompt matches, so the fallback merely turns the optional
    // into a plain number.
    return count->value_or(0);
}

Expected<void, DatabaseError> ProjectRepository::saveProject(const Project &project) const
{
    // The new time goes into a copy: the caller's project keeps its old updatedAt and must be
    // fetched again to show the stored one.
    Project copy = project;
    copy.updatedAt = QDateTime::currentDateTimeUtc();
    const ProjectRecord record(copy);
    return m_pool->write([&](DatabaseConnection &db) { return RecordOperations::save(db, record); });
}

Expected<void, RepositoryFailure> ProjectRepository::deleteProject(const QUuid &id) const
{
    const QString idText = UuidText::format(id);
    auto promptIDTexts =
        m_pool->write([&](DatabaseConnection &db) -> Expected<QStringList, RepositoryFailure> {
            auto project =
                RecordOperations::fetchOne<ProjectRecord>(db, RecordQuery().filter(idColumn, idText));
            if (!project)
                return unexpected(RepositoryFailure(std::move(project.error())));
            // An unknown id counts as already deleted: the empty list leads to success with no
            // folders to remove.
            if (!*project)
                return QStringList();
            // Tested before the first change, so a refused deletion leaves prompts and triggers as
            // they were.
            if ((*project)->isDefault)
                return unexpected(RepositoryFailure(defaultProjectDeletionError()));

            // The ids must be read before the prompts are deleted, since the trigger cleanup and
            // the folder removal both depend on them.
            auto promptIDs =
                db.fetchTexts(QStringLiteral("SELECT id FROM prompts WHERE projectID = ?"), {idText});
            if (!promptIDs)
                return unexpected(RepositoryFailure(std::move(promptIDs.error())));
            QSet<QUuid> parsed;
            for (const QString &text : std::as_const(*promptIDs)) {
                // Text that is not a UUID is left out of the trigger cleanup only; the full list
                // of texts is still returned for the folders.
                if (const auto promptID = UuidText::parse(text))
                    parsed.insert(*promptID);
            }
            if (auto cleaned = PromptTriggerCleanup::removePromptIDsFromTriggers(db, parsed); !cleaned)
                return unexpected(RepositoryFailure(std::move(cleaned.error())));
            // Prompts go before their project, so no prompt is left pointing to a project that is
            // gone.
            auto prompts = RecordOperations::deleteAll<PromptRecord>(
                db, RecordQuery().filter(QStringLiteral("projectID"), idText));
            if (!prompts)
                return unexpected(RepositoryFailure(std::move(prompts.error())));
            auto projects =
                RecordOperations::deleteAll<ProjectRecord>(db, RecordQuery().filter(idColumn, idText));
            if (!projects)
                return unexpected(RepositoryFailure(std::move(projects.error())));
            return *promptIDs;
        });
    if (!promptIDTexts)
        return unexpected(std::move(promptIDTexts.error()));
    // Folders are removed only after the write has succeeded, so a failed deletion keeps the
    // attachments of prompts that still exist.
    AttachmentFolderRemoval::removeFolders(*promptIDTexts);
    return {};
}
