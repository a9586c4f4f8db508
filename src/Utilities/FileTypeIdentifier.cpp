/*
 * Maps between file extensions and type identifiers using one constant table. forFileName looks an
 * extension up in a hash built from it, while extensionsOf scans the table itself, so a new row
 * serves both directions.
 */
#include "Utilities/FileTypeIdentifier.h"

#include <QHash>

#include <utility>

namespace FileTypeIdentifier {

namespace {

// Extension -> type, in the order extensionsOf() reports them.
const std::pair<const char *, const char *> table[] = {
    {"pdf", "com.adobe.pdf"},
    {"txt", "public.plain-text"},
    {"md", "net.daringfireball.markdown"},
    {"png", "public.png"},
    {"jpg", "public.jpeg"},
    {"jpeg", "public.jpeg"},
    {"gif", "com.compuserve.gif"},
    {"json", "public.json"},
    {"csv", "public.comma-separated-values-text"},
    {"html", "public.html"},
    {"zip", "public.zip-archive"},
    {"docx", "org.openxmlformats.wordprocessingml.document"},
    {"xlsx", "org.openxmlformats.spreadsheetml.sheet"},
};

} // namespace

std::optional<QString> forFileName(const QString &fileName)
{
    // Built on the first call and only read afterwards; C++ makes this initialization thread-safe.
    static const QHash<QString, QString> byExtension = [] {
        QHash<QString, QString> map;
        for (const auto &[extension, type] : table)
            map.insert(QLatin1String(extension), QLatin1String(type));
        return map;
    }();
    // Only the last extension counts, in any case: "a.tar.ZIP" is looked up as "zip", and "a." has
    // none.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one (".bashrc"), means no extension.
    if (dot <= 0 || dot == fileName.size() - 1)
        return std::nullopt;
    const auto found = byExtension.constFind(fileName.mid(dot + 1).toLower());
    if (found == byExtension.constEnd())
        return std::nullopt;
    return *found;
}

QStringList extensionsOf(const QString &typeIdentifier)
{
    QStringList extensions;
    // Scans the table because a QHash has no fixed order: "public.jpeg" gives "jpg", then "jpeg".
    for (const auto &[extension, type] : table) {
        if (typeIdentifier == QLatin1String(type))
            extensions.append(QLatin1String(extension));
    }
    return extensions;
}

} // namespace FileTypeIdentifier
