#include "Utilities/DroppedFilePaths.h"

#include <QMimeData>
#include <QTest>
#include <QUrl>

class tst_DroppedFilePaths : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pathsFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("blank") << " \n\t" << QStringList();
        QTest::newRow("absolute paths, trimmed, any line break")
            << QString("  /a/b.txt \r\n/c d/e\r/f\u2028/g\x0B/h")
            << QStringList({"/a/b.txt", "/c d/e", "/f", "/g", "/h"});
        QTest::newRow("NUL separates") << QString::fromUtf16(u"/a\0/b", 5) << QStringList({"/a", "/b"});
        QTest::newRow("file URLs decoded")
            << "file:///tmp/a%20b.md\nfile://localhost/srv/x" << QStringList({"/tmp/a b.md", "/srv/x"});
        QTest::newRow("other lines left out")
            << "notes.txt\nhttps://example.org/a\n~/x\n/kept" << QStringList({"/kept"});
    }
    void pathsFromText()
    {
        QFETCH(QString, text);
        QTEST(DroppedFilePaths::filePathsFromText(text), "paths");
    }

    void pathsFromValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("nothing") << QVariant() << QStringList();
        QTest::newRow("string list keeps absolute entries as they are")
            << QVariant(QStringList({"/a ", "  ", "relative", " /b"})) << QStringList({"/a "});
        QTest::newRow("URL list keeps file URLs")
            << QVariant::fromValue(QList<QUrl>{QUrl("https://x.org"), QUrl::fromLocalFile("/f")})
            << QStringList({"/f"});
        QTest::newRow("mixed list, element by element")
            << QVariant(QVariantList{QVariant("/a\n/b"), QVariant(QUrl::fromLocalFile("/c")), QVariant(7)})
            << QStringList({"/a", "/b", "/c"});
        QTest::newRow("text") << QVariant("file:///d\n/e") << QStringList({"/d", "/e"});
        QTest::newRow("web URL") << QVariant(QUrl("https://x.org/y")) << QStringList();
        QTest::newRow("UTF-8 bytes") << QVariant(QByteArray("/caf\xC3\xA9\n")) << QStringList({"/café"});
        QTest::newRow("bytes that are not UTF-8") << QVariant(QByteArray("/a\xFF")) << QStringList();
        QTest::newRow("a number") << QVariant(42) << QStringList();
    }
    void pathsFromValues()
    {
        QFETCH(QVariant, value);
        QTEST(DroppedFilePaths::filePathsFromDroppedValue(value), "paths");
    }

    // Only absolute local paths pass; what names a file but fails is refused with its reason.
    void onlyAbsoluteLocalPaths_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("reason");
        const QString relative = QStringLiteral("is not an absolute path");
        const QString remote = QStringLiteral("names a file on another computer");
        const QString control = QStringLiteral("holds a control character");

        QTest::newRow("spaces in a path")
            << QVariant("/my files/a b.txt") << QStringList{"/my files/a b.txt"} << QString();
        QTest::newRow("non-ASCII path")
            << QVariant("/Größe/日本.md") << QStringList{"/Größe/日本.md"} << QString();
        QTest::newRow("%20 and non-ASCII in a file URL")
            << QVariant("file:///my%20files/caf%C3%A9.txt") << QStringList{"/my files/café.txt"} << QString();
        QTest::newRow("localhost") << QVariant("file://LocalHost/srv/x") << QStringList{"/srv/x"}
                                   << QString();
        QTest::newRow("URL list, local file")
            << QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile("/a b/c")}) << QStringList{"/a b/c"}
            << QString();
        QTest::newRow("relative file URL") << QVariant("file:relative/x.txt") << QStringList() << relative;
        QTest::newRow("file URL of another host")
            << QVariant("file://other.host/etc/passwd") << QStringList() << remote;
        QTest::newRow("URL list, another host")
            << QVariant::fromValue(QList<QUrl>{QUrl("file://other.host/etc/passwd")}) << QStringList()
            << remote;
        QTest::newRow("encoded NUL") << QVariant("file:///tmp/a%00b") << QStringList() << control;
        QTest::newRow("encoded line feed") << QVariant("file:///tmp/a%0Ab") << QStringList() << control;
        QTest::newRow("encoded DEL") << QVariant("file:///tmp/a%7Fb") << QStringList() << control;
        QTest::newRow("encoded C1") << QVariant("file:///tmp/a%C2%9Bb") << QStringList() << control;
        QTest::newRow("empty file URL") << QVariant("file:") << QStringList() << QStringLiteral("is empty");
        QTest::newRow("tab inside an absolute line") << QVariant("/tmp/a\tb") << QStringList() << control;
        QTest::newRow("escape inside an absolute line")
            << QVariant("/tmp/\x1b[2Jx") << QStringList() << control;
        QTest::newRow("string list, relative entry")
            << QVariant(QStringList{"notes.txt"}) << QStringList() << relative;
        QTest::newRow("string list, control character")
            << QVariant(QStringList{"/tmp/a\nb"}) << QStringList() << control;
    }
    void onlyAbsoluteLocalPaths()
    {
        QFETCH(QVariant, value);
        QFETCH(QStringList, paths);
        QFETCH(QString, reason);
        const DroppedFilePaths::Reading reading = DroppedFilePaths::readDroppedValue(value);
        QCOMPARE(reading.paths, paths);
        if (reason.isEmpty()) {
            QVERIFY(reading.refused.isEmpty());
        } else {
            QCOMPARE(reading.refused.size(), 1);
            QCOMPARE(reading.refused.first().reason, reason);
        }
        QCOMPARE(DroppedFilePaths::filePathsFromDroppedValue(value), paths);
    }

    // The message names each refused entry with control characters shown, not acted on.
    void refusalMessage()
    {
        const DroppedFilePaths::Reading reading =
            DroppedFilePaths::readText(QStringLiteral("/ok\nfile://nas/share/x\n/tmp/a\x1b[2J"));
        QCOMPARE(reading.paths, QStringList{"/ok"});
        QCOMPARE(DroppedFilePaths::refusalMessage(reading.refused),
                 QStringLiteral("Not added: \u201Cfile://nas/share/x\u201D names a file on another computer; "
                                "\u201C/tmp/a\\u001b[2J\u201D holds a control character."));
        QCOMPARE(DroppedFilePaths::refusalMessage({}), QString());
        // Text that only names refused files is still a drop the target takes, to tell why.
        QMimeData data;
        data.setText(QStringLiteral("file://nas/share/x"));
        QVERIFY(DroppedFilePaths::mayCarryFiles(data));
        QVERIFY(DroppedFilePaths::filePathsFromMimeData(data).isEmpty());
    }

    // A URL list wins over the text beside it; plain text is read for paths; a drag of words only
    // carries no files.
    void mimeData()
    {
        QMimeData both;
        both.setUrls({QUrl::fromLocalFile("/a"), QUrl("https://x.org"), QUrl::fromLocalFile("/a")});
        both.setText("/ignored");
        QCOMPARE(DroppedFilePaths::filePathsFromMimeData(both), QStringList({"/a", "/a"}));
        QVERIFY(DroppedFilePaths::mayCarryFiles(both));

        QMimeData text;
        text.setText("/b\nfile:///c");
        QCOMPARE(DroppedFilePaths::filePathsFromMimeData(text), QStringList({"/b", "/c"}));
        QVERIFY(DroppedFilePaths::mayCarryFiles(text));

        QMimeData words;
        words.setText("just words");
        QVERIFY(!DroppedFilePaths::mayCarryFiles(words));
        QVERIFY(DroppedFilePaths::filePathsFromMimeData(words).isEmpty());
        QVERIFY(!DroppedFilePaths::mayCarryFiles(QMimeData()));
    }

    // A text 100 times the usual size is read in one pass.
    void largeText()
    {
        QString text;
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("/folder/file-%1.txt\nsome words in between\n").arg(i);
        QCOMPARE(DroppedFilePaths::filePathsFromText(text).size(), 20000);
    }
};

QTEST_GUILESS_MAIN(tst_DroppedFilePaths)
#include "tst_DroppedFilePaths.moc"
