#pragma once

#include "Models/DecodingError.h"
#include "Services/Packages/PackageError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Utilities/CancellationError.h"
#include "Utilities/FileError.h"

#include <QString>

#include <variant>

// What reading, writing or importing a package can fail with: the package's own problem, or the
// file system's, the JSON decoder's or the library's error passed on unchanged, or the
// cancellation of the work.
class PackageFailure {
public:
    PackageFailure(PackageError error) : m_error(std::move(error)) {}
    PackageFailure(FileError error) : m_error(std::move(error)) {}
    PackageFailure(DecodingError error) : m_error(std::move(error)) {}
    PackageFailure(DatabaseError error) : m_error(std::move(error)) {}
    PackageFailure(CancellationError error) : m_error(error) {}

    const PackageError *packageError() const { return std::get_if<PackageError>(&m_error); }
    const FileError *fileError() const { return std::get_if<FileError>(&m_error); }
    const DecodingError *decodingError() const { return std::get_if<DecodingError>(&m_error); }
    bool isCancellation() const { return std::holds_alternative<CancellationError>(m_error); }
    // The error's description as a message shows it: escaped and at most ShownText::messageLength
    // long, since a file error's path or a decoder's key may hold the package's text.
    QString description() const;

private:
    std::variant<PackageError, FileError, DecodingError, DatabaseError, CancellationError> m_error;
};
