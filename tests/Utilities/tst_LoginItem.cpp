/*
 * Checks that switching the login item on and off writes and removes an XDG autostart entry, and
 * that a failed switch reports an error and leaves the folder as it was. Each test gets a
 * temporary configuration folder through XDG_CONFIG_HOME, set before an item is used, so the
 * user's own autostart folder is not touched. The Exec line is checked twice: as text, against the
 * quoting rules, and in use, by letting GIO launch the program it names. Failures are provoked
 * with real obstacles in the file system and a lowered file size limit.
 */
#include "Utilities/FileOperations.h"
#include "Utilities/LoginItem.h"
#include "Utilities/linux/XdgAutostartLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <gio/gdesktopappinfo.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString entryName = QStringLiteral("app.vellumcraft.Vellumcraft.desktop");

// A failed check here ends only this helper: the calling test is marked as failed but runs on.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(content), content.size());
}

// Gives empty bytes for a file that cannot be opened, so a caller can poll for a file that does
// not exist yet.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Includes hidden entries and broken links, so a temporary file left behind under a dotted name is
// noticed.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Makes writes to regular files fail once they pass `bytes`, until destroyed.
class FileSizeLimit {
public:
    // The limit holds for the whole process, not just for the code under test, so an object of
    // this type should live only as long as the call it is meant for.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        // Passing the limit raises SIGXFSZ, which by default kills the process. Ignored, it leaves
        // the write to fail with an error.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        // Only the soft limit is lowered. The hard one stays, since a process without privileges
        // could not raise it again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit before the handler; the other way round, a write in between could still
    // end the process.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_previous{};
    void (*m_handler)(int) = nullptr;
};

} // namespace

// The login item written as an XDG autostart entry into a throw-away configuration folder.
class tst_LoginItem : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_config;
    // Built from the current temporary folder, so it is valid only between init and cleanup.
    QString autostartFolder() const { return m_config->filePath(QStringLiteral("autostart")); }
    QString entryPath() const { return QDir(autostartFolder()).filePath(entryName); }

private Q_SLOTS:
    void initTestCase()
    {
        // The entry name expected above is this domain reversed, followed by the application name:
        // "app.vellumcraft" and "Vellumcraft".
        QCoreApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
        QCoreApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    }

    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }

    void cleanup()
    {
        // Leave the folders writable, so that the temporary folder can be removed.
        QFile::setPermissions(autostartFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_config.reset();
    }

    void enablingWritesTheEntryAndDisablingRemovesIt()
    {
        LoginItem &item = LoginItem::system();
        QVERIFY(!item.isEnabled());
        // Asking for the state must not create the folder.
        QVERIFY(!QFileInfo::exists(autostartFolder()));

        const auto enabled = item.setEnabled(true);
        QVERIFY2(enabled, qPrintable(enabled ? QString() : enabled.error().description()));
        QVERIFY(item.isEnabled());
        // Compared in full, so an added or reordered key shows up here. The quoting of the path
        // comes from execArgument, which has rows of its own below.
        const QByteArray expected =
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Vellumcraft\n"
            "Exec=" +
            XdgAutostartLoginItem::execArgument(QCoreApplication::applicationFilePath()).toUtf8() + "\n";
        QCOMPARE(readFile(entryPath()), expected);
        // A relative path would depend on the folder the desktop happens to start programs from.
        QVERIFY(QFileInfo(QCoreApplication::applicationFilePath()).isAbsolute());

        // Enabling again rewrites the entry in place; nothing else appears beside it.
        writeFile(entryPath(), "stale");
        QVERIFY(item.setEnabled(true));
        QCOMPARE(readFile(entryPath()), expected);
        QCOMPARE(folderEntries(autostartFolder()), QStringList{entryName});

        QVERIFY(item.setEnabled(false));
        QVERIFY(!item.isEnabled());
        QVERIFY(!QFileInfo::exists(entryPath()));
        // A missing entry is what "disabled" means: removing it again succeeds.
        QVERIFY(item.setEnabled(false));
    }

    void execArgumentQuotesByTheDesktopEntryRules_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/usr/bin/vellumcraft"
                               << "/usr/bin/vellumcraft";
        QTest::newRow("space") << "/opt/My Apps/vc"
                               << "\"/opt/My Apps/vc\"";
        // A single "%" starts a field code in Exec, so it is doubled; it needs no quotes.
        QTest::newRow("percent is doubled") << "/opt/100%/vc"
                                            << "/opt/100%%/vc";
        // Two layers apply: quoting turns the quote into \" and the escaping of string values then
        // doubles that backslash, which puts two backslashes before the quote in the file.
        QTest::newRow("double quote") << "/opt/a\"b/vc"
                                      << "\"/opt/a\\\\\"b/vc\"";
        // The same two layers on a backslash: quoting makes two of it, string escaping makes four.
        QTest::newRow("backslash needs four") << "/opt/a\\b/vc"
                                              << "\"/opt/a\\\\\\\\b/vc\"";
        QTest::newRow("dollar and backtick") << "/opt/$x`y`/vc"
                                             << "\"/opt/\\\\$x\\\\`y\\\\`/vc\"";
        // These characters force the quotes but take no backslash inside them.
        QTest::newRow("reserved without escape") << "/opt/it's~#(x)/vc"
                                                 << "\"/opt/it's~#(x)/vc\"";
        // Only the string layer touches a line break, so it becomes one backslash and an "n".
        QTest::newRow("newline") << "/opt/a\nb/vc"
                                 << "\"/opt/a\\nb/vc\"";
        QTest::newRow("non-ASCII stays") << "/opt/Pröbe/vc"
                                         << "/opt/Pröbe/vc";
    }
    void execArgumentQuotesByTheDesktopEntryRules()
    {
        QFETCH(QString, path);
        QFETCH(QString, exec);
        QCOMPARE(XdgAutostartLoginItem::execArgument(path), exec);
    }

    // The entry as a desktop reads it: GIO parses it and starts exactly the program named, however
    // odd its path.
    void theDesktopStartsTheProgramTheEntryNames()
    {
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        // Every reserved character but "%": GIO checks that the program exists before it turns "%%"
        // back into "%", so it refuses such an entry (the row above checks the doubling).
        const QString folder =
            scratch.filePath(QStringLiteral("odd \"q\" 'a' $HOME `t` back\\slash #(x) ~z;&|<>*?\tnew\nline"));
        QVERIFY(QDir().mkpath(folder));
        const QString program = QDir(folder).filePath(QStringLiteral("start me"));
        // The script writes the path it was started by into the marker file, without a line break,
        // so the result can be compared exactly.
        writeFile(program, "#!/bin/sh\nprintf '%s' \"$0\" > \"$VC_LAUNCH_MARKER\"\n");
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString marker = scratch.filePath(QStringLiteral("marker"));
        // The launched program inherits this variable and learns from it where to report.
        qputenv("VC_LAUNCH_MARKER", QFile::encodeName(marker));

        XdgAutostartLoginItem item(m_config->path(), program);
        QVERIFY(item.setEnabled(true));
        // The folder given to the constructor must lead to the same file as the environment
        // variable does.
        QCOMPARE(item.entryPath(), entryPath());

        GDesktopAppInfo *info =
            g_desktop_app_info_new_from_filename(QFile::encodeName(entryPath()).constData());
        QVERIFY(info);
        QCOMPARE(QString::fromUtf8(g_app_info_get_name(G_APP_INFO(info))), QStringLiteral("Vellumcraft"));
        GError *error = nullptr;
        const bool launched = g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error);
        // Copies the message before the error that owns it is freed.
        const QString reason = error ? QString::fromUtf8(error->message) : QString();
        g_clear_error(&error);
        // Released before the check below, which leaves the function when it fails.
        g_object_unref(info);
        QVERIFY2(launched, qPrintable(reason));
        // Launching returns before the script has run, so the marker is polled until it holds the
        // path.
        QTRY_COMPARE(QFile::decodeName(readFile(marker)), program);
    }

    void aWriteThatFailsIsAnErrorAndLeavesNoPartialFile_data()
    {
        QTest::addColumn<QString>("obstacle");
        QTest::newRow("autostart is a file") << "file";
        QTest::newRow("entry is a folder") << "folder";
        QTest::newRow("read-only autostart folder") << "read-only";
        QTest::newRow("disk refuses the bytes") << "size limit";
    }
    void aWriteThatFailsIsAnErrorAndLeavesNoPartialFile()
    {
        QFETCH(QString, obstacle);
        // Held by pointer so that the limit can be lifted at a chosen point rather than at the end
        // of the test.
        std::unique_ptr<FileSizeLimit> limit;
        QStringList before;
        if (obstacle == QLatin1String("file")) {
            writeFile(autostartFolder(), "not a folder");
        } else if (obstacle == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(entryPath()));
        } else if (obstacle == QLatin1String("read-only")) {
            if (::geteuid() == 0)
                QSKIP("root writes into read-only folders");
            QVERIFY(QDir().mkpath(autostartFolder()));
            // Without write permission the folder can still be entered and listed, but no file can
            // be created or replaced in it.
            QVERIFY(QFile::setPermissions(autostartFolder(), QFile::ReadOwner | QFile::ExeOwner));
        } else {
            QVERIFY(QDir().mkpath(autostartFolder()));
            writeFile(entryPath(), "old");
            // The line "[Desktop Entry]" with its line break is exactly 16 bytes, so the write
            // fails partway through the entry. The old content is written before the limit
            // applies.
            limit = std::make_unique<FileSizeLimit>(16);
        }
        const QStringList entriesBefore =
            QFileInfo(autostartFolder()).isDir() ? folderEntries(autostartFolder()) : QStringList();

        XdgAutostartLoginItem item;
        const auto result = item.setEnabled(true);
        // Lifted before the checks, whose own output may go to a file and would meet the limit
        // too.
        limit.reset();
        QVERIFY(!result);
        QVERIFY2(result.error().description().contains(autostartFolder()),
                 qPrintable(result.error().description()));

        if (obstacle == QLatin1String("file")) {
            QCOMPARE(readFile(autostartFolder()), QByteArray("not a folder"));
        } else {
            // The same names as before the attempt: no temporary file stays behind.
            QCOMPARE(folderEntries(autostartFolder()), entriesBefore);
        }
        if (obstacle == QLatin1String("size limit")) {
            // The old entry survives whole, so new content may replace it only once it has been
            // written completely.
            QCOMPARE(readFile(entryPath()), QByteArray("old"));
            // The state follows from the entry being there, not from what it contains.
            QVERIFY(item.isEnabled());
        } else {
            // This covers the folder in the entry's place as well: something of that name exists,
            // but it is no entry.
            QVERIFY(!item.isEnabled());
        }
        if (obstacle == QLatin1String("file")) {
            // Nothing is registered, so disabling has nothing to do.
            QVERIFY(item.setEnabled(false));
            QCOMPARE(readFile(autostartFolder()), QByteArray("not a folder"));
        }
    }

    void removingAnEntryThatCannotBeRemovedIsAnError()
    {
        // A folder where the entry should be is not a missing entry.
        QVERIFY(QDir().mkpath(entryPath()));
        XdgAutostartLoginItem item;
        const auto result = item.setEnabled(false);
        // Here disabling must not report success as it does for a missing entry, because something
        // still stands in the entry's place.
        QVERIFY(!result);
        QVERIFY(result.error().description().contains(entryPath()));
        QVERIFY(QFileInfo(entryPath()).isDir());
    }
};

QTEST_GUILESS_MAIN(tst_LoginItem)
#include "tst_LoginItem.moc"
