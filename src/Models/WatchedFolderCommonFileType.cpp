/*
 * Gives each group of file types its display text and its set of extensions.
 * WatchedFolderConfig::allowedExtensions merges the sets of the chosen groups with the extensions
 * typed in by hand.
 */
#include "Models/WatchedFolderCommonFileType.h"

using namespace Qt::StringLiterals;

QString label(WatchedFolderCommonFileType type)
{
    // No default branch, so a compiler can warn when a new group has no case; the return below
    // serves only values outside the enumeration.
    switch (type) {
    case WatchedFolderCommonFileType::images:
        return QStringLiteral("Images");
    case WatchedFolderCommonFileType::documents:
        return QStringLiteral("Documents");
    case WatchedFolderCommonFileType::pdfs:
        return QStringLiteral("PDFs");
    case WatchedFolderCommonFileType::spreadsheets:
        return QStringLiteral("Spreadsheets");
    case WatchedFolderCommonFileType::presentations:
        return QStringLiteral("Presentations");
    case WatchedFolderCommonFileType::audio:
        return QStringLiteral("Audio");
    case WatchedFolderCommonFileType::video:
        return QStringLiteral("Video");
    case WatchedFolderCommonFileType::archives:
        return QStringLiteral("Archives");
    case WatchedFolderCommonFileType::code:
        return QStringLiteral("Code");
    }
    return QString();
}

// The entries go into the allowed set unchanged and are compared with a lower-cased extension, so
// "Photo.JPG" is found as "jpg". Only the part after the last dot is compared: "backup.tar.gz" is
// found through "gz", and an entry "tar.gz" would never match.
QSet<QString> extensions(WatchedFolderCommonFileType type)
{
    switch (type) {
    case WatchedFolderCommonFileType::images:
        return {u"jpg"_s,  u"jpeg"_s, u"png"_s,  u"gif"_s, u"heic"_s, u"heif"_s,
                u"webp"_s, u"tif"_s,  u"tiff"_s, u"bmp"_s, u"svg"_s};
    case WatchedFolderCommonFileType::documents:
        return {u"txt"_s, u"md"_s, u"markdown"_s, u"rtf"_s, u"doc"_s, u"docx"_s, u"pages"_s, u"odt"_s};
    case WatchedFolderCommonFileType::pdfs:
        return {u"pdf"_s};
    case WatchedFolderCommonFileType::spreadsheets:
        return {u"csv"_s, u"tsv"_s, u"xls"_s, u"xlsx"_s, u"numbers"_s, u"ods"_s};
    case WatchedFolderCommonFileType::presentations:
        return {u"ppt"_s, u"pptx"_s, u"key"_s, u"odp"_s};
    case WatchedFolderCommonFileType::audio:
        return {u"mp3"_s, u"m4a"_s, u"wav"_s, u"aiff"_s, u"aif"_s, u"flac"_s, u"aac"_s, u"ogg"_s};
    case WatchedFolderCommonFileType::video:
        return {u"mp4"_s, u"mov"_s, u"m4v"_s, u"avi"_s, u"mkv"_s, u"webm"_s};
    case WatchedFolderCommonFileType::archives:
        return {u"zip"_s, u"tar"_s, u"gz"_s, u"tgz"_s, u"bz2"_s, u"7z"_s, u"rar"_s, u"dmg"_s, u"pkg"_s};
    case WatchedFolderCommonFileType::code:
        return {u"swift"_s, u"js"_s,   u"jsx"_s, u"ts"_s,   u"tsx"_s,  u"py"_s,   u"rb"_s,   u"go"_s,
                u"rs"_s,    u"java"_s, u"kt"_s,  u"kts"_s,  u"c"_s,    u"cc"_s,   u"cpp"_s,  u"h"_s,
                u"hpp"_s,   u"cs"_s,   u"php"_s, u"html"_s, u"css"_s,  u"scss"_s, u"json"_s, u"yml"_s,
                u"yaml"_s,  u"xml"_s,  u"sh"_s,  u"zsh"_s,  u"bash"_s, u"sql"_s};
    }
    // An empty set adds nothing to the merge; if no other extension is given either, the filter
    // admits any file.
    return {};
}
