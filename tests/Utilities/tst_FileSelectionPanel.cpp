/*
 * Checks the static path and filter functions of FileSelectionPanel against tables of rows, then
 * the way a chooser's answer reaches its caller. initTestCase builds two temporary folder trees
 * that the path rows point into, so it has to succeed before those rows mean anything. Each _data
 * function fills the table for the test of the same name, which runs once per row. The last test
 * needs no files: it drives the fake panel through a confirm, a cancel and a caller destroyed
 * before the answer.
 */
#include "Utilities/FileSelectionPanel.h"
#include "support/FakeFileSelectionPanel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using OptionalText = std::optional<QString>;
using OptionalList = std::optional<QStringList>;
// Qt Test keeps table cells by metatype, so the optional types are declared before addColumn and
// QFETCH use them.
Q_DECLARE_METATYPE(OptionalText)
Q_DECLARE_METATYPE(OptionalList)

// Where the file chooser opens and which files it offers, worked out without a dialog.
class tst_FileSelectionPanel : public QObject {
    Q_OBJECT

private:
    // Both folders last as long as the test object and are deleted with it, so the rows share one
    // tree and must not change it.
    QTemporaryDir m_home;
    QTemporaryDir m_elsewhere;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_elsewhere.isValid());
        // Expected "~" folders are built from m_home, so the home folder has to be this one before
        // the panel is first asked; otherwise results would depend on the account running the
        // test.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("Documents/Drafts")));
        QFile notes(m_home.filePath(QStringLiteral("Documents/notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        QVERIFY(QDir(m_elsewhere.path()).mkpath(QStringLiteral("inbox")));
        QFile report(m_elsewhere.filePath(QStringLiteral("inbox/report.pdf")));
        QVERIFY(report.open(QIODevice::WriteOnly));
        // The link row expects the link's own path back, not the folder it points to.
        QVERIFY(QFile::link(m_elsewhere.filePath(QStringLiteral("inbox")),
                            m_elsewhere.filePath(QStringLiteral("inbox-link"))));
    }

    // "~" rows name places in the home folder, "@" rows places in another folder; the expected
    // folder is written the same way. `resolves` is false where the home folder is the fallback.
    void startingFolder_data()
    {
        QTest::addColumn<OptionalText>("startingDirectory");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("resolves");
        const auto path = [](const char *text) { return OptionalText(QString::fromUtf8(text)); };
        // This row and "tilde alone" expect the same folder; only `resolves` tells a fallback from
        // a real match.
        QTest::newRow("none") << OptionalText() << "~" << false;
        QTest::newRow("empty path") << path("") << "~" << false;
        QTest::newRow("tilde alone") << path("~") << "~" << true;
        QTest::newRow("tilde folder") << path("~/Documents") << "~/Documents" << true;
        QTest::newRow("trailing slash") << path("~/Documents/Drafts/") << "~/Documents/Drafts" << true;
        QTest::newRow("tilde file gives its folder")
            << path("~/Documents/notes.txt") << "~/Documents" << true;
        QTest::newRow("tilde missing") << path("~/Nowhere") << "~" << false;
        QTest::newRow("absolute folder") << path("@/inbox") << "@/inbox" << true;
        QTest::newRow("absolute file gives its folder") << path("@/inbox/report.pdf") << "@/inbox" << true;
        QTest::newRow("link to a folder") << path("@/inbox-link") << "@/inbox-link" << true;
        // A missing path falls back to the home folder, not to its nearest existing parent, which
        // here would be "@/inbox".
        QTest::newRow("absolute missing") << path("@/inbox/gone/deeper") << "~" << false;
        QTest::newRow("unknown user") << path("~no-such-user-here/x") << "~" << false;
    }
    void startingFolder()
    {
        QFETCH(OptionalText, startingDirectory);
        QFETCH(QString, expected);
        QFETCH(bool, resolves);
        // Swaps the one-character marker for a real folder: with m_elsewhere at /tmp/abc,
        // "@/inbox" becomes "/tmp/abc/inbox". Other text, such as "~name/x", comes back unchanged.
        const auto place = [this](const QString &path) {
            if (path.startsWith(QLatin1Char('@')))
                return m_elsewhere.path() + path.mid(1);
            if (path.startsWith(QLatin1String("~/")) || path == QLatin1String("~"))
                return m_home.path() + path.mid(1);
            return path;
        };
        // Only "@" is expanded in the input, being this test's own notation. A "~" goes in as
        // written, because expanding it is part of what is tested.
        if (startingDirectory && startingDirectory->startsWith(QLatin1Char('@')))
            startingDirectory = place(*startingDirectory);

        QCOMPARE(FileSelectionPanel::startingFolder(startingDirectory), place(expected));
        QCOMPARE(FileSelectionPanel::resolveStartingDirectory(startingDirectory).has_value(), resolves);
    }

    void nameFiltersFromAllowedTypes_data()
    {
        QTest::addColumn<OptionalList>("types");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("none allows every file") << OptionalList() << QStringList();
        QTest::newRow("empty allows every file") << OptionalList(QStringList()) << QStringList();
        QTest::newRow("project package") << OptionalList(QStringList{QStringLiteral("public.zip-archive")})
                                         << QStringList{QStringLiteral("*.zip")};
        QTest::newRow("type with two extensions")
            << OptionalList(QStringList{QStringLiteral("public.jpeg")})
            << QStringList{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
        // Three types give two filters: the repeated PDF type adds nothing, and the order is that
        // of first appearance.
        QTest::newRow("several, in order, once each")
            << OptionalList(QStringList{QStringLiteral("com.adobe.pdf"), QStringLiteral("public.zip-archive"),
                                        QStringLiteral("com.adobe.pdf")})
            << QStringList{QStringLiteral("*.pdf"), QStringLiteral("*.zip")};
        QTest::newRow("unknown type beside a known one")
            << OptionalList(
                   QStringList{QStringLiteral("com.example.unknown"), QStringLiteral("public.zip-archive")})
            << QStringList{QStringLiteral("*.zip")};
        // With no known type left the filter list is empty, the same result as for no restriction
        // at all.
        QTest::newRow("only unknown types show every file")
            << OptionalList(QStringList{QStringLiteral("com.example.unknown")}) << QStringList();
    }
    void nameFiltersFromAllowedTypes()
    {
        QFETCH(OptionalList, types);
        QFETCH(QStringList, filters);
        QCOMPARE(FileSelectionPanel::nameFilters(types), filters);
    }

    // What callers rely on, as the fake that screen tests use plays it: the answer comes after the
    // call returned, a cancel is an empty list, and a caller that is gone hears nothing.
    void callersHearOnceAfterTheChooserClosed()
    {
        FakeFileSelectionPanel panel;
        FileSelectionPanel::OpenConfiguration packages;
        packages.canChooseFiles = true;
        packages.allowedContentTypes = QStringList{QStringLiteral("public.zip-archive")};
        QObject caller;
        QList<QStringList> answers;
        panel.chooseURLs(packages, &caller, [&](const QStringList &paths) { answers.append(paths); });
        // The fake holds the request open until confirm or cancel is called, so nothing has
        // arrived yet.
        QVERIFY(answers.isEmpty());
        panel.confirm({QStringLiteral("/a.zip"), QStringLiteral("/b.zip")});
        panel.chooseURLs(packages, &caller, [&](const QStringList &paths) { answers.append(paths); });
        panel.cancel();
        QCOMPARE(answers, (QList<QStringList>{{QStringLiteral("/a.zip"), QStringLiteral("/b.zip")}, {}}));

        // Held by pointer so that the caller can be destroyed between the request and its answer.
        auto gone = std::make_unique<QObject>();
        panel.chooseURLs(packages, gone.get(), [&](const QStringList &paths) { answers.append(paths); });
        gone.reset();
        panel.confirm({QStringLiteral("/c.zip")});
        // The third answer was dropped, so the count stays at two, yet the fake still recorded all
        // three requests.
        QCOMPARE(answers.size(), 2);
        QCOMPARE(panel.asked().size(), 3);
        QCOMPARE(FileSelectionPanel::nameFilters(panel.asked().first().allowedContentTypes),
                 QStringList{QStringLiteral("*.zip")});
    }
};

// Runs with a core application only, so the test needs no display.
QTEST_GUILESS_MAIN(tst_FileSelectionPanel)
#include "tst_FileSelectionPanel.moc"
