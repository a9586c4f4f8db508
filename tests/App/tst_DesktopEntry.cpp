// The installed desktop entry against the desktop's own validator and against the window the
// application really opens on the X server, so that docks tie that window to its launcher.
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

namespace {

// The value of `key` in the [Desktop Entry] group.
QString entryValue(const QString &key)
{
    // VC_DESKTOP_FILE is a string macro supplied by the build. A file that cannot be opened and a
    // key that is not found both give a null string, so callers see either case as a failed
    // comparison.
    QFile file(QStringLiteral(VC_DESKTOP_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    bool inEntry = false;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // Every group header resets the flag, so a key of the same name in a later group, such as
        // an action's Name, is not picked up.
        if (line.startsWith(u'['))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(key + u'='))
            return line.mid(key.size() + 1);
    }
    return {};
}

// Runs a tool to its end; its standard output, or nothing when it failed.
std::optional<QString> run(const QString &tool, const QStringList &arguments, QString *errors = nullptr)
{
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(path, arguments);
    // Returning here destroys the still running QProcess, which kills the tool. `errors` stays
    // untouched on this path and when the tool is not found.
    if (!process.waitForFinished(20000))
        return std::nullopt;
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    // Filled before the exit code is checked, so the caller can show what a failing tool printed
    // on either channel.
    if (errors)
        *errors = output + QString::fromUtf8(process.readAllStandardError());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return output;
}

} // namespace

class tst_DesktopEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theEntryValidatesWithOneMainCategory()
    {
        QString report;
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty(),
                 "desktop-file-validate is missing: run scripts/setup");
        QVERIFY2(run(QStringLiteral("desktop-file-validate"), {QStringLiteral(VC_DESKTOP_FILE)}, &report),
                 qPrintable(report));
        // The validator only hints at several main categories; a menu would list the entry twice.
        QVERIFY2(report.trimmed().isEmpty(), qPrintable(report));
        static const QStringList mainCategories{
            "AudioVideo", "Audio",  "Video",   "Development", "Education", "Game",   "Graphics",
            "Network",    "Office", "Science", "Settings",    "System",    "Utility"};
        int main = 0;
        // A semicolon-separated list that may end in one, hence SkipEmptyParts.
        // "AudioVideo;Audio;" counts 2 and fails, "Network;Chat;" counts 1, and a missing key
        // counts 0 and fails.
        for (const QString &category :
             entryValue(QStringLiteral("Categories")).split(u';', Qt::SkipEmptyParts))
            main += mainCategories.contains(category);
        QCOMPARE(main, 1);
    }

    void theStartupClassIsTheClassOfTheApplicationsWindow()
    {
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty(),
                 "xprop is missing: run scripts/setup");
        QVERIFY2(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs the test session's X server");
        // Declared before `app`, so on an early return the process is killed first and its
        // directories are removed afterwards.
        QTemporaryDir home;
        QVERIFY(home.isValid());
        const QString runtime = home.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(runtime));
        // The XDG base directory specification requires the runtime directory to be accessible to
        // its owner only, whereas mkpath follows the umask.
        QFile::setPermissions(runtime,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        // Forces an X11 window even in a Wayland session, since xprop and xdotool can only query X
        // windows.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

        QProcess app;
        app.setProcessEnvironment(environment);
        app.start(QStringLiteral(VC_APP_BINARY), {});
        QVERIFY(app.waitForStarted(10000));

        // The first window the application maps; every window of it carries the same class.
        const QRegularExpression wmClass(QStringLiteral("WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\""));
        QRegularExpressionMatch found;
        const bool shown = QTest::qWaitFor(
            [&] {
                // Ends the wait at once when the application has exited; `found` then holds no
                // match, and the check below fails with the application's stderr instead of after
                // a minute.
                if (app.state() != QProcess::Running)
                    return true;
                // While no window is visible yet, xdotool exits with an error, so `run` gives
                // nothing, the loop has no entries and the next poll tries again.
                const std::optional<QString> windows = run(
                    QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--pid"), QString::number(app.processId())});
                for (const QString &window : windows.value_or(QString()).split(u'\n', Qt::SkipEmptyParts)) {
                    // A window that vanished since the search yields an empty string, which does
                    // not match, and the next one is tried.
                    found = wmClass.match(run(QStringLiteral("xprop"),
                                              {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")})
                                              .value_or(QString()));
                    if (found.hasMatch())
                        return true;
                }
                return false;
            },
            60000);
        QVERIFY2(shown && found.hasMatch(), app.readAllStandardError().constData());
        ::kill(pid_t(app.processId()), SIGTERM);
        QVERIFY(app.waitForFinished(15000));

        // WM_CLASS holds the instance name, then the class: for "foo", "Foo" the second capture,
        // Foo, is what StartupWMClass must equal, including case.
        QCOMPARE(entryValue(QStringLiteral("StartupWMClass")), found.captured(2));
    }
};

// The test process needs no GUI of its own, because the window under test belongs to the child
// process.
QTEST_GUILESS_MAIN(tst_DesktopEntry)
#include "tst_DesktopEntry.moc"
