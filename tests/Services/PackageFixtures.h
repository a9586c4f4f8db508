#pragma once

#include "Services/Packages/ProjectPackageDocument.h"
#include "Services/Packages/ZipArchiveWriter.h"
#include "Utilities/UuidText.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QString>

#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Real archives and documents for the package tests: archives are written by the archive writer
// (any name bytes, any Unix mode, encryption) and byte-patched where a test needs a lie.
namespace PackageFixtures {

struct Entry {
    QByteArray name;
    QByteArray bytes;
    bool folder = false;
    std::optional<quint32> unixMode; // with the file type bits
    bool encrypted = false;
};

inline Entry file(const QByteArray &name, const QByteArray &bytes = "x")
{
    return {name, bytes, false, std::nullopt, false};
}
inline Entry folder(const QByteArray &name)
{
    return {name, {}, true, std::nullopt, false};
}
inline Entry withMode(const QByteArray &name, quint32 mode, const QByteArray &bytes = "x")
{
    return {name, bytes, false, mode, false};
}
inline Entry symlinkEntry(const QByteArray &name, const QByteArray &target)
{
    return withMode(name, S_IFLNK | 0777, target);
}

// Empty when the archive was written, else the writer's text.
inline QString writeArchive(const QString &path, const QList<Entry> &entries)
{
    auto writer = ZipArchiveWriter::create(path);
    if (!writer)
        return writer.error();
    for (const Entry &entry : entries) {
        auto index = entry.folder ? writer->addFolder(entry.name) : writer->addFile(entry.name, entry.bytes);
        if (!index)
            return index.error();
        if (entry.unixMode) {
            if (auto set = writer->setUnixMode(*index, *entry.unixMode); !set)
                return set.error();
        }
        if (entry.encrypted) {
            if (auto set = writer->setEncryption(*index, "secret"); !set)
                return set.error();
        }
    }
    auto committed = writer->commit();
    return committed ? QString() : committed.error();
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline quint16 read16(const QByteArray &bytes, qsizetype at)
{
    return quint8(bytes[at]) | quint16(quint8(bytes[at + 1])) << 8;
}

inline void write32(QByteArray &bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xff);
}

// Sets the declared (unpacked) size of the named entry in its local header, its central directory
// record, or both.
enum class Header { local = 1, central = 2, both = 3 };
inline void setDeclaredSize(QByteArray &zip, const QByteArray &name, quint32 size, Header where)
{
    for (qsizetype at = 0; (at = zip.indexOf("PK", at)) >= 0; ++at) {
        if (at + 46 > zip.size())
            break;
        if ((int(where) & 1) && zip.mid(at, 4) == QByteArray("PK\3\4", 4) &&
            zip.mid(at + 30, read16(zip, at + 26)) == name)
            write32(zip, at + 22, size);
        if ((int(where) & 2) && zip.mid(at, 4) == QByteArray("PK\1\2", 4) &&
            zip.mid(at + 46, read16(zip, at + 28)) == name)
            write32(zip, at + 24, size);
    }
}

// Every file, folder and link below `root`, hidden ones included, as paths relative to it.
inline QStringList treeBelow(const QString &root)
{
    QStringList items;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        items.append(QDir(root).relativeFilePath(it.next()));
    items.sort();
    return items;
}

// Waits until the import folders and staging folders in `parent` that an import is removing in the
// background are gone: the removal holds each folder's lock until the folder is removed, so taking
// the lock is the event. Never call it while the caller holds an import folder of its own there.
inline void waitForImportFolders(const QString &parent)
{
    const QStringList names = QDir(parent).entryList(
        {QStringLiteral("Vellumcraft-Import-*"), QStringLiteral(".Vellumcraft-Staging-*")},
        QDir::Dirs | QDir::Hidden);
    for (const QString &name : names) {
        const int folder = ::open(QFile::encodeName(QDir(parent).filePath(name)).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0)
            continue;
        (void)::flock(folder, LOCK_EX);
        ::close(folder);
    }
}

// The folder and the items below it that are not private to the user (0700 for a folder, 0600
// for a file), each with its mode in octal.
inline QStringList notOwnerOnly(const QString &root)
{
    QStringList wide;
    const auto check = [&](const QString &path) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
            wide.append(path + QStringLiteral(": missing"));
            return;
        }
        const mode_t mode = info.st_mode & 07777;
        if (mode != (S_ISDIR(info.st_mode) ? 0700 : 0600))
            wide.append(QStringLiteral("%1: %2").arg(QDir(root).relativeFilePath(path)).arg(mode, 0, 8));
    };
    check(root);
    for (const QString &item : treeBelow(root))
        check(QDir(root).filePath(item));
    return wide;
}

// Sets the process's umask for as long as it lives: modes must not depend on the test machine's.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    Umask(const Umask &) = delete;
    Umask &operator=(const Umask &) = delete;

private:
    mode_t m_old;
};

inline QDateTime date(int day, int hour = 9)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, 30), Qt::UTC);
}

inline QUuid id(int n)
{
    return *UuidText::parse(QStringLiteral("3F2504E0-4F89-11D3-9A0C-%1").arg(n, 12, 10, QLatin1Char('0')));
}

// A document in which every reference resolves: one project with two prompts (one using the
// profile), a trigger, two snippets and an attachment.
inline ProjectPackageDocument validDocument(const QUuid &projectID = id(1))
{
    ProjectPackageDocument document;
    document.exportedAt = date(2);
    document.project.id = projectID;
    document.project.name = QStringLiteral("Q3 Report (final)");
    document.project.description = QStringLiteral("Quarterly / yearly");
    document.project.iconEmoji = QStringLiteral("📁");
    document.project.artifactFolderPath = QStringLiteral("/home/user/Reports");
    document.project.createdAt = date(1);
    document.project.updatedAt = date(1, 10);

    AIProfile profile;
    profile.id = id(20);
    profile.name = QStringLiteral("Claude");
    profile.model = QStringLiteral("sonnet");
    profile.config.insert(QStringLiteral("baseURL"), QStringLiteral("https://example.invalid/v1"));
    profile.createdAt = date(1);
    profile.updatedAt = date(1);
    document.aiProfiles = {profile};

    for (int n : {10, 11}) {
        Prompt prompt;
        prompt.id = id(n);
        prompt.projectID = projectID;
        prompt.name = QStringLiteral("Prompt %1").arg(n);
        prompt.chainCode = QStringLiteral("prompt-%1").arg(n);
        prompt.promptText = QStringLiteral("Summarise {{SNIPPET:tone}} and\n1. list\n2. more ");
        prompt.outputFilePath = QStringLiteral("out/%1.md").arg(n);
        if (n == 10)
            prompt.defaultAIProfileID = profile.id;
        prompt.createdAt = date(1);
        prompt.updatedAt = date(1);
        document.prompts.append(prompt);
    }

    WatchedFolderConfig watched;
    watched.folderPath = QStringLiteral("/home/user/Inbox");
    watched.fileExtensions = {QStringLiteral("md")};
    document.triggers = {Trigger(id(30), QStringLiteral("Inbox"), QString(), id(10), {id(10), id(99)}, true,
                                 watched, date(1))};

    document.snippets = {Snippet::withIdentifier(id(40), QStringLiteral("tone"), QString(),
                                                 QStringLiteral("friendly"), date(1), date(1), false),
                         Snippet::withIdentifier(id(41), QStringLiteral("sign-off"), QString(),
                                                 QStringLiteral("Regards"), date(1), date(1), true)};

    ProjectPackageAttachment attachment;
    attachment.id = id(50);
    attachment.promptID = id(11);
    attachment.displayName = QStringLiteral("notes.txt");
    attachment.originalPath = QStringLiteral("/home/user/notes.txt");
    attachment.relativePath =
        ProjectPackageAttachment::relativePathFor(attachment.promptID, attachment.id, attachment.displayName);
    attachment.contentType = QStringLiteral("public.plain-text");
    attachment.sizeBytes = 5;
    attachment.checksum = QStringLiteral("2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824");
    attachment.createdAt = date(1);
    document.attachments = {attachment};
    return document;
}

// The archive entries of a single-project package holding `document` and its attachment bytes.
inline QList<Entry> singleProjectEntries(const ProjectPackageDocument &document,
                                         const QByteArray &attachmentBytes = "hello")
{
    QList<Entry> entries{file("project.json", document.encode()), folder("attachments")};
    for (const ProjectPackageAttachment &attachment : document.attachments)
        entries.append(file(attachment.relativePath.toUtf8(), attachmentBytes));
    return entries;
}

} // namespace PackageFixtures
