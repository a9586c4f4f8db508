#pragma once

#include "Backends/RunError.h"
#include "Backends/RunRequest.h"
#include "Models/InputAsset.h"
#include "Utilities/Expected.h"
#include "Utilities/OpenedFile.h"

#include <QString>

#include <optional>
#include <vector>

// The one way a run's file inputs are opened, read, or handed to a tool as paths. An input a
// folder trigger started carries the trigger's folder (InputAsset::watchedFolderKey): others write
// into watched folders (shared and synced folders, downloads, cloned repositories), and a link
// planted there must not have the user's own trigger send a private file to a model. Such an input
// is opened below its folder without following a link out of it (OpenedFile::openBelow); one that
// leads out fails the run, naming the link. Every other input is a file the user chose, opened as
// the system finds it. Safe on any thread; blocks on the file system.
namespace RunInputFiles {

// The folder the input's file must stay in: the trigger's folder; none for an input the user chose.
std::optional<QString> confiningFolder(const InputAsset &input);

// The input's file, opened. A trigger's input whose place is outside its folder fails with
// "Invalid input: <path>: [<link> ]is a symbolic link to <target>, outside <folder>; …", one that is
// no regular file with "Invalid input: <path>: is not a regular file"; a file that cannot be opened
// with "Could not read <path>: <reason>".
Expected<OpenedFile, RunError> open(const InputAsset &input);

// The file inputs of one request, each opened by `open`: the only way a request body gets a file's
// bytes, so that what is sent is what was checked.
class OpenedInputs {
public:
    // The opened file of the request's input at `index`; null when that input is no file input.
    const OpenedFile *at(qsizetype index) const;

private:
    friend Expected<OpenedInputs, RunError> openAll(const RunRequest &request);
    OpenedInputs() = default;
    std::vector<std::optional<OpenedFile>> m_files;
};
// Opens every file input of the request (APIRequestBodies::isFileInput), in order; fails with the
// first that `open` refuses.
Expected<OpenedInputs, RunError> openAll(const RunRequest &request);

// Whether any input of the request is one a folder trigger started.
bool hasConfinedInputs(const RunRequest &request);
// The request as a tool that is handed paths gets it, checked immediately before the tool starts:
// each trigger input opened as `open` does, and its path replaced by the place it was found at, a
// path with no link below the trigger's folder. The tool opens that path itself later: a folder
// swapped for a link in between is not seen here.
Expected<RunRequest, RunError> withCheckedPaths(RunRequest request);

} // namespace RunInputFiles
