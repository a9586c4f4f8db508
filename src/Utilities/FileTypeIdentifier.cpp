#include "Utilities/FileTypeIdentifier.h"

#include <QHash>

namespace FileTypeIdentifier {

std::optional<QString> forFileName(const QString &fileName)
{
    static const QHash<QString, QString> byExtension = {
        {QStringLiteral("pdf"), QStringLiteral("com.adobe.pdf")},
        {QStringLiteral("txt"), QStringLiteral("public.plain-text")},
        {QStringLiteral("md"), QStringLiteral("net.daringfireball.markdown")},
        {QStringLiteral("png"), QStringLiteral("public.png")},
        {QStringLiteral("jpg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("public.jpeg")},
        {QStringLiteral("gif"), QStringLiteral("com.compuserve.gif")},
        {QStringLiteral("json"), QStringLiteral("public.json")},
        {QStringLiteral("csv"), QStringLiteral("public.comma-separated-values-text")},
        {QStringLiteral("html"), QStringLiteral("public.html")},
        {QStringLiteral("zip"), QStringLiteral("public.zip-archive")},
        {QStringLiteral("docx"), QStringLiteral("org.openxmlformats.wordprocessingml.document")},
        {QStringLiteral("xlsx"), QStringLiteral("org.openxmlformats.spreadsheetml.sheet")},
    };
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // No dot, or only a leading one (".bashrc"), means no extension.
    if (dot <= 0 || dot == fileName.size() - 1)
        return std::nullopt;
    const auto found = byExtension.constFind(fileName.mid(dot + 1).toLower());
    if (found == byExtension.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace FileTypeIdentifier
