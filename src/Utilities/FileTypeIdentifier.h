#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The uniform type identifier recorded for a file (for example "com.adobe.pdf"), judged by its
// name's extension alone. Linux keeps no such registry, so this is a small table of the types
// users attach; other extensions have none.
namespace FileTypeIdentifier {

std::optional<QString> forFileName(const QString &fileName);

// The extensions (lower case, without the dot) the table gives `typeIdentifier`, in a fixed
// order; none for a type it does not know.
QStringList extensionsOf(const QString &typeIdentifier);

} // namespace FileTypeIdentifier
