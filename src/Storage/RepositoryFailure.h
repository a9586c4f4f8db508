#pragma once

#include "Storage/PlatformError.h"
#include "Storage/RepositoryError.h"
#include "Storage/Sql/DatabaseError.h"

#include <QString>

#include <variant>

// What an operation that checks before it writes can fail with: the database's own error, passed
// on unchanged; a refused code; or a missing row or refused deletion. Constructible from each, so
// a write closure may return any of them.
class RepositoryFailure {
public:
    RepositoryFailure(DatabaseError error) : m_error(std::move(error)) {}
    RepositoryFailure(RepositoryError error) : m_error(std::move(error)) {}
    RepositoryFailure(PlatformError error) : m_error(std::move(error)) {}

    const DatabaseError *databaseError() const { return std::get_if<DatabaseError>(&m_error); }
    const RepositoryError *repositoryError() const { return std::get_if<RepositoryError>(&m_error); }
    const PlatformError *platformError() const { return std::get_if<PlatformError>(&m_error); }

    QString description() const;

private:
    std::variant<DatabaseError, RepositoryError, PlatformError> m_error;
};
