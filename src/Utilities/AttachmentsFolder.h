#pragma once

#include "Utilities/Expected.h"

#include <QString>

// Where prompts' attachment files are kept: the data folder + "Attachments", one subfolder per
// prompt named by the prompt's upper-case id text.
namespace AttachmentsFolder {

inline constexpr const char *folderName = "Attachments";

// The folder, created with any missing intermediate folders; the error says why it could not be
// found or made.
Expected<QString, QString> location();

} // namespace AttachmentsFolder
