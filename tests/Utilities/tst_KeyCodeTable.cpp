/*
 * Checks the lookup from a stored key code and key name to a keysym, the reverse lookup from
 * keysym to code, and the translation of a stored modifier mask into Qt modifiers. The data rows
 * fix which input decides: a code the table knows wins over the name, and the name counts only for
 * other codes. The reverse lookup is then held against the forward one, so a keysym the table
 * yields without a way back fails the test. A result of nothing means the key has no keysym, which
 * the rows write as -1.
 */
#include "Utilities/HotKeyModifiers.h"
#include "Utilities/KeyCodeTable.h"

#include <QTest>

class tst_KeyCodeTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keysymOfStoredKey_data()
    {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<QString>("keyName");
        QTest::addColumn<qint64>("keysym"); // -1: none

        // Named keys, whatever the stored name says.
        QTest::newRow("space") << qint64(49) << "space" << qint64(0x20);
        QTest::newRow("return") << qint64(36) << "return" << qint64(0xff0d);
        // Shares the name "return" with the row above; only the code, 76 against 36, tells the two
        // keys apart, so a lookup by name would lose this one.
        QTest::newRow("keypad enter keeps its own key") << qint64(76) << "return" << qint64(0xff8d);
        QTest::newRow("tab") << qint64(48) << "tab" << qint64(0xff09);
        QTest::newRow("delete is backspace") << qint64(51) << "delete" << qint64(0xff08);
        QTest::newRow("forward delete") << qint64(117) << "forwardDelete" << qint64(0xffff);
        QTest::newRow("escape") << qint64(53) << "escape" << qint64(0xff1b);
        QTest::newRow("page up") << qint64(116) << "pageUp" << qint64(0xff55);
        QTest::newRow("page down") << qint64(121) << "pageDown" << qint64(0xff56);
        QTest::newRow("home") << qint64(115) << "home" << qint64(0xff50);
        QTest::newRow("end") << qint64(119) << "end" << qint64(0xff57);
        QTest::newRow("left") << qint64(123) << "leftArrow" << qint64(0xff51);
        QTest::newRow("up") << qint64(126) << "upArrow" << qint64(0xff52);
        // Letters and digits by ANSI position: the code decides, not the name (another layout).
        QTest::newRow("A is 0") << qint64(0) << "a" << qint64('a');
        // The stored name says "a", yet code 12 must give 'q'.
        QTest::newRow("Q on an AZERTY name") << qint64(12) << "a" << qint64('q');
        QTest::newRow("M") << qint64(46) << "m" << qint64('m');
        // Code 23 is 5 and code 22 is 6, so digits cannot be computed as an offset from the code.
        QTest::newRow("5 and 6 swap places") << qint64(23) << "5" << qint64('5');
        QTest::newRow("6") << qint64(22) << "6" << qint64('6');
        QTest::newRow("0") << qint64(29) << "0" << qint64('0');
        // Function keys.
        QTest::newRow("F1") << qint64(122) << "" << qint64(0xffbe);
        // The codes follow no order (F1 is 122, F5 is 96) while the keysyms count up: 0xffbe + 4 =
        // 0xffc2.
        QTest::newRow("F5") << qint64(96) << "" << qint64(0xffc2);
        QTest::newRow("F12") << qint64(111) << "" << qint64(0xffc9);
        QTest::newRow("F20") << qint64(90) << "" << qint64(0xffd1);
        // Any other code: the one-character name.
        QTest::newRow("comma by name") << qint64(43) << "," << qint64(',');
        // Letters are folded to lower case, so "B" and "b" name the same key.
        QTest::newRow("upper-case name") << qint64(200) << "B" << qint64('b');
        QTest::newRow("Latin-1 name") << qint64(200) << QString(QChar(0xe9)) << qint64(0xe9);
        // Beyond Latin-1 the keysym is 0x01000000 plus the code point, so U+0436 gives 0x01000436,
        // while U+00E9 above stands for itself.
        QTest::newRow("other name") << qint64(200) << QString(QChar(0x0436)) << qint64(0x01000436);
        // One character but two UTF-16 units: the length check has to count code points, or this
        // name would be refused like "ab".
        QTest::newRow("name outside the BMP")
            << qint64(200) << QString::fromUcs4(U"\U0001F600") << qint64(0x0101F600);
        QTest::newRow("empty name") << qint64(200) << "" << qint64(-1);
        QTest::newRow("two characters") << qint64(200) << "ab" << qint64(-1);
        QTest::newRow("control character") << qint64(200) << QString(QChar(0x7f)) << qint64(-1);
        QTest::newRow("format character") << qint64(200) << QString(QChar(0x200b)) << qint64(-1);
        QTest::newRow("lone surrogate") << qint64(200) << QString(QChar(0xd800)) << qint64(-1);
        // A code outside the table's range must reach the name lookup rather than index anything.
        QTest::newRow("negative code") << qint64(-1) << "x" << qint64('x');
    }
    void keysymOfStoredKey()
    {
        QFETCH(qint64, keyCode);
        QFETCH(QString, keyName);
        QFETCH(qint64, keysym);
        const std::optional<quint32> found = KeyCodeTable::keysym(keyCode, keyName);
        if (keysym < 0)
            QVERIFY(!found);
        else
            QCOMPARE(found, std::optional<quint32>(quint32(keysym)));
    }

    void everyTableKeyMapsBack()
    {
        // The recorder relies on the reverse lookup for every key the table names.
        for (qint64 code = 0; code < 128; ++code) {
            // An empty name rules out the fallback, so a keysym found here comes from the code
            // alone.
            const auto keysym = KeyCodeTable::keysym(code, u"");
            if (!keysym)
                continue;
            // This also keeps keysyms unique in the table: if two codes shared one, the reverse
            // lookup could return only one of them.
            QCOMPARE(KeyCodeTable::keyCode(*keysym), std::optional<qint64>(code));
        }
        // The reverse lookup folds case as well: 'Z' finds the code of the z key.
        QCOMPARE(KeyCodeTable::keyCode('Z'), std::optional<qint64>(6));
        // The comma was found through its name, so there is no code to lead back to.
        QVERIFY(!KeyCodeTable::keyCode(','));
    }

    void longNamesAreRefusedWithoutReadingThem()
    {
        const QString huge(1'000'000, QLatin1Char('x'));
        // Only the refusal is checked, not the time it takes.
        QVERIFY(!KeyCodeTable::keysym(200, huge));
    }

    void carbonModifiersMapToQt_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("none") << quint32(0) << int(Qt::NoModifier);
        QTest::newRow("command is Ctrl") << HotKeyModifiers::command << int(Qt::ControlModifier);
        QTest::newRow("option is Alt") << HotKeyModifiers::option << int(Qt::AltModifier);
        QTest::newRow("control is Super") << HotKeyModifiers::control << int(Qt::MetaModifier);
        // 768 is 0x300: two bits set, two modifiers out. The 6144 below is 0x1800 and works the
        // same way.
        QTest::newRow("command bar default") << quint32(768) << int(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::newRow("sidebar default") << quint32(6144) << int(Qt::AltModifier | Qt::MetaModifier);
        // Bits without a Qt counterpart must drop out instead of making the whole mask invalid.
        QTest::newRow("other bits ignored") << quint32(0x1 | 0x400 | 0x10000) << int(Qt::NoModifier);
    }
    void carbonModifiersMapToQt()
    {
        QFETCH(quint32, mask);
        QFETCH(int, modifiers);
        QCOMPARE(int(HotKeyModifiers::eventModifiers(mask)), modifiers);
    }
};

QTEST_GUILESS_MAIN(tst_KeyCodeTable)
#include "tst_KeyCodeTable.moc"
