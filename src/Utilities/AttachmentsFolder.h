#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"
#include "Utilities/FileOperations.h"

#include <QString>

// Where prompts' attachment files are kept: the data folder + "Attachments", one subfolder per
// prompt named by the prompt's upper-case id text.
namespace AttachmentsFolder {

inline constexpr const char *folderName = "Attachments";

// The folder, created with any missing intermediate folders (an existing one is fine); fails when
// the data folder cannot be found or the folder cannot be made.
Expected<QString, FileError> location(FileOperations &files = FileOperations::system());

} // namespace AttachmentsFolder
