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
        QTest::newRow("string list keeps entries as they are")
            << QVariant(QStringList({" /a ", "  ", "relative"})) << QStringList({" /a ", "relative"});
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
