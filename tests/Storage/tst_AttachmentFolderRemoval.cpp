// Removal of prompts' attachment folders: only folders named by identifiers, in their canonical
// form, inside the attachments folder; never anything a text could point at otherwise.
#include "Storage/AttachmentFolderRemoval.h"
#include "Utilities/AttachmentsFolder.h"
#include "Utilities/UuidText.h"
#include "support/TestDataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates the missing parent folders first, because QFile does not create them. Returns false
// unless the one byte was written, so callers wrap it in QVERIFY.
bool makeFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

} // namespace

class tst_AttachmentFolderRemoval : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void removesOnlyIdentifierFolders();
    void linkIsRemovedNotItsTarget();
    void defaultRootIsTheDataFolder();
};

void tst_AttachmentFolderRemoval::removesOnlyIdentifierFolders()
{
    QTemporaryDir scratch;
    const QString root = QDir(scratch.path()).filePath(QStringLiteral("Attachments"));
    const QUuid id = QUuid::createUuid();
    const QString upper = UuidText::format(id);
    const QUuid fileID = QUuid::createUuid();
    QVERIFY(makeFile(QDir(root).filePath(upper + QStringLiteral("/sub/a.txt"))));
    QVERIFY(makeFile(QDir(root).filePath(UuidText::format(fileID)))); // a stray file under an id
    // Lies beside the root, exactly where "../victim" would lead if it were joined to the root as
    // a path.
    QVERIFY(makeFile(QDir(scratch.path()).filePath(QStringLiteral("victim/keep.txt"))));
    // Inside the root, but its name is not an identifier, so it has to stay.
    QVERIFY(makeFile(QDir(root).filePath(QStringLiteral("other/keep.txt"))));

    // Joined to the root unchecked, ".." would name the scratch folder and the empty text the root
    // itself. The last identifier has no folder and must simply be passed over.
    AttachmentFolderRemoval::removeFolders(root, {QStringLiteral(".."), QStringLiteral("../victim"),
                                                  QStringLiteral("other"), QString(), QStringLiteral("/"),
                                                  upper.toLower(), UuidText::format(fileID),
                                                  UuidText::format(QUuid::createUuid())});

    // The list holds this identifier in lower case only, yet the folder with the canonical name is
    // gone: the text is read as an identifier and written anew before it becomes a path.
    QVERIFY(!QFileInfo::exists(QDir(root).filePath(upper)));
    QVERIFY(!QFileInfo::exists(QDir(root).filePath(UuidText::format(fileID))));
    QVERIFY(QFileInfo::exists(QDir(scratch.path()).filePath(QStringLiteral("victim/keep.txt"))));
    QVERIFY(QFileInfo::exists(QDir(root).filePath(QStringLiteral("other/keep.txt"))));
    // The root itself must outlast the empty name and "/".
    QVERIFY(QFileInfo(root).isDir());
}

void tst_AttachmentFolderRemoval::linkIsRemovedNotItsTarget()
{
    QTemporaryDir scratch;
    const QString root = QDir(scratch.path()).filePath(QStringLiteral("Attachments"));
    const QString target = QDir(scratch.path()).filePath(QStringLiteral("elsewhere"));
    QVERIFY(makeFile(QDir(target).filePath(QStringLiteral("precious.txt"))));
    QVERIFY(QDir().mkpath(root));
    const QString link = QDir(root).filePath(UuidText::format(QUuid::createUuid()));
    // The link's name is a valid identifier, so it passes the name check; what counts is that
    // removal does not follow it out of the root.
    QVERIFY(QFile::link(target, link));

    AttachmentFolderRemoval::removeFolders(root, {QFileInfo(link).fileName()});
    // Asks for the link itself, because an existence check follows links and would answer for the
    // target.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(QDir(target).filePath(QStringLiteral("precious.txt"))));
}

void tst_AttachmentFolderRemoval::defaultRootIsTheDataFolder()
{
    TestDataFolder data;
    const auto root = AttachmentsFolder::location();
    QVERIFY(root);
    QVERIFY(root->endsWith(QStringLiteral("/Vellumcraft/Attachments")));
    // The folder is already there before the test creates any file in it.
    QVERIFY(QFileInfo(*root).isDir());
    const QString id = UuidText::format(QUuid::createUuid());
    QVERIFY(makeFile(QDir(*root).filePath(id + QStringLiteral("/a.txt"))));
    // Without a root argument the function finds the folder itself; the file was placed under
    // location(), so its removal shows that both mean the same folder.
    AttachmentFolderRemoval::removeFolders({id});
    QVERIFY(!QFileInfo::exists(QDir(*root).filePath(id)));
}

QTEST_GUILESS_MAIN(tst_AttachmentFolderRemoval)
#include "tst_AttachmentFolderRemoval.moc"
