#pragma once

#include <QString>

// Shows a folder in the user's file manager: through the file manager's D-Bus interface
// (org.freedesktop.FileManager1), else by opening the folder. Returns at once.
namespace FileManagerReveal {

void showFolder(const QString &path);

} // namespace FileManagerReveal
