/*
 * Opens the file inputs of a run and turns file errors into the RunError the user reads.
 * confiningFolder() decides per input whether open() must stay below a folder. openAll() keeps the
 * opened files for reading by index, while withCheckedPaths() uses the same open() only to check
 * confined inputs and rewrite their paths. Both stop at the first failure.
 */
#include "Backends/RunInputFiles.h"

#include "Utilities/UnicodeText.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace RunInputFiles {

namespace {

bool isFileInput(const InputAsset &input)
{
    return input.type == InputAssetType::file && input.path.has_value();
}

} // namespace

std::optional<QString> confiningFolder(const InputAsset &input)
{
    // Blanks alone count as no folder, so such an input is opened without confinement.
    const QString folder = UnicodeText::trimmed(input.metadata.value(InputAsset::watchedFolderKey()));
    if (input.type != InputAssetType::file || folder.isEmpty())
        return std::nullopt;
    // Resolves "." and ".." in the text alone, without looking at the disk: "/a/b/../c/" becomes
    // "/a/c".
    return QDir::cleanPath(folder);
}

Expected<OpenedFile, RunError> open(const InputAsset &input)
{
    const QString path = input.path.value_or(QString());
    const std::optional<QString> folder = confiningFolder(input);
    Expected<OpenedFile, FileError> opened =
        folder ? OpenedFile::openBelow(path, *folder) : OpenedFile::open(path);
    if (opened)
        return std::move(*opened);
    const FileError &error = opened.error();
    // A link that leads out, a path outside the folder, something that is no file: refused, not
    // merely unreadable.
    if (folder && error.code == EXDEV)
        return unexpected(RunError::invalidInput(
            error.message + QStringLiteral("; a folder trigger's run reads no file outside its folder")));
    // Both refusals need a folder: the same codes for an unconfined input fall through to "Could
    // not read".
    if (folder && error.code == EINVAL)
        return unexpected(RunError::invalidInput(error.message));
    return unexpected(RunError::other(QStringLiteral("Could not read ") + error.message));
}

const OpenedFile *OpenedInputs::at(qsizetype index) const
{
    // The negative test comes first, since a cast of -1 to size_t would give a huge index.
    if (index < 0 || size_t(index) >= m_files.size() || !m_files[size_t(index)])
        return nullptr;
    return &*m_files[size_t(index)];
}

Expected<OpenedInputs, RunError> openAll(const RunRequest &request)
{
    OpenedInputs opened;
    opened.m_files.reserve(size_t(request.inputs.size()));
    for (const InputAsset &input : request.inputs) {
        if (!isFileInput(input)) {
            // An empty slot keeps positions equal to those in request.inputs: for a text followed
            // by a file, the file is at(1).
            opened.m_files.emplace_back(std::nullopt);
            continue;
        }
        Expected<OpenedFile, RunError> file = open(input);
        if (!file)
            return unexpected(file.error());
        opened.m_files.emplace_back(std::move(*file));
    }
    return opened;
}

bool hasConfinedInputs(const RunRequest &request)
{
    return std::any_of(request.inputs.cbegin(), request.inputs.cend(),
                       [](const InputAsset &input) { return isFileInput(input) && confiningFolder(input); });
}

// Works on its own copy of the request, so after a failure halfway the caller never sees a partly
// rewritten one.
Expected<RunRequest, RunError> withCheckedPaths(RunRequest request)
{
    for (InputAsset &input : request.inputs) {
        // Inputs without a folder keep their path unopened and unchecked.
        if (!isFileInput(input) || !confiningFolder(input))
            continue;
        Expected<OpenedFile, RunError> file = open(input);
        if (!file)
            return unexpected(file.error());
        input.path = file->path();
    }
    return request;
}

} // namespace RunInputFiles
