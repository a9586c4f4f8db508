#pragma once

#include "Models/Project.h"
#include "Storage/RepositoryFailure.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QList>
#include <QUuid>

#include <memory>
#include <optional>

// Reads and writes of the `projects` table. A value holding the library's pool; copies share it.
// Every operation blocks until its one read or write has ended. Rows whose id is not an identifier
// are left out of lists and read as none, with one log line each.
class ProjectRepository {
public:
    explicit ProjectRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // By name under the user's locale, letter case ignored; the default project is not put first.
    Expected<QList<Project>, DatabaseError> fetchProjects() const;
    // Fails with the error of domain "ProjectRepository", code 1, when no project is the default.
    Expected<Project, RepositoryFailure> fetchDefaultProject() const;
    Expected<std::optional<Project>, DatabaseError> fetchProject(const QUuid &id) const;
    // The name alone, none when no project has that id: for a run's variables, read per run.
    Expected<std::optional<QString>, DatabaseError> fetchProjectName(const QUuid &id) const;
    Expected<qint64, DatabaseError> promptCount(const QUuid &projectID) const;
    // Inserts a new project or updates a stored one; stamps updatedAt.
    Expected<void, DatabaseError> saveProject(const Project &project) const;
    // Deletes the project with its prompts, takes those prompts out of every trigger, and after the
    // commit removes their attachment folders. The default project is refused with the error of
    // domain "ProjectRepository", code 2, "Default project cannot be deleted", and nothing changes.
    // An unknown id changes nothing.
    Expected<void, RepositoryFailure> deleteProject(const QUuid &id) const;

    static PlatformError noDefaultProjectError();
    static PlatformError defaultProjectDeletionError();

private:
    std::shared_ptr<DatabasePool> m_pool;
};
