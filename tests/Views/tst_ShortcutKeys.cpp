// What a key press records: the stored modifier bits, the key name and the key code, and that the
// code and name lead the hot-key layer back to the key pressed.
#include "Models/AppKeyboardShortcut.h"
#include "Utilities/KeyCodeTable.h"
#include "Views/Settings/ShortcutKeys.h"

#include <QTest>

using namespace Qt::StringLiterals;

class tst_ShortcutKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modifiersConvertToStoredBits_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<quint64>("bits");
        QTest::newRow("none") << Qt::KeyboardModifiers() << quint64(0);
        QTest::newRow("Ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier) << quint64(256);
        QTest::newRow("Shift") << Qt::KeyboardModifiers(Qt::ShiftModifier) << quint64(512);
        QTest::newRow("Alt") << Qt::KeyboardModifiers(Qt::AltModifier) << quint64(2048);
        QTest::newRow("Super") << Qt::KeyboardModifiers(Qt::MetaModifier) << quint64(4096);
        QTest::newRow("all four") << (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier |
                                      Qt::MetaModifier)
                                  << quint64(0x1B00);
        QTest::newRow("keypad ignored") << Qt::KeyboardModifiers(Qt::KeypadModifier) << quint64(0);
        QTest::newRow("keypad and group switch ignored")
            << (Qt::ControlModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier) << quint64(256);
    }
    void modifiersConvertToStoredBits()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(quint64, bits);
        QCOMPARE(ShortcutKeys::carbonModifiers(modifiers), bits);
        // And back: the conversion is the inverse of what the menus and grabs use.
        const AppKeyboardShortcut stored{0, u"a"_s, bits};
        QCOMPARE(stored.eventModifiers(),
                 modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier));
    }

    void keysAreNamedAndCoded_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<quint32>("keysym");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("code");
        // Every named key, by the key itself.
        QTest::newRow("Return") << int(Qt::Key_Return) << 0u << u"return"_s << qint64(36);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 0u << u"return"_s << qint64(76);
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0u << u"tab"_s << qint64(48);
        QTest::newRow("Backtab is Tab") << int(Qt::Key_Backtab) << 0u << u"tab"_s << qint64(48);
        QTest::newRow("Space") << int(Qt::Key_Space) << 0u << u"space"_s << qint64(49);
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0u << u"delete"_s << qint64(51);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0u << u"escape"_s << qint64(53);
        QTest::newRow("Home") << int(Qt::Key_Home) << 0u << u"home"_s << qint64(115);
        QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 0u << u"pageUp"_s << qint64(116);
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0u << u"forwardDelete"_s << qint64(117);
        QTest::newRow("End") << int(Qt::Key_End) << 0u << u"end"_s << qint64(119);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0u << u"pageDown"_s << qint64(121);
        QTest::newRow("Left") << int(Qt::Key_Left) << 0u << u"leftArrow"_s << qint64(123);
        QTest::newRow("Right") << int(Qt::Key_Right) << 0u << u"rightArrow"_s << qint64(124);
        QTest::newRow("Down") << int(Qt::Key_Down) << 0u << u"downArrow"_s << qint64(125);
        QTest::newRow("Up") << int(Qt::Key_Up) << 0u << u"upArrow"_s << qint64(126);
        // Keys with X's keysyms: the named key still decides (the keypad's Enter keysym included).
        QTest::newRow("keypad Enter from X") << int(Qt::Key_Enter) << 0xff8du << u"return"_s << qint64(76);
        // Characters, lower-cased, from Qt's key alone (as QTest and the offscreen platform send them).
        QTest::newRow("A") << int(Qt::Key_A) << 0u << u"a"_s << qint64(0);
        QTest::newRow("K") << int(Qt::Key_K) << 0u << u"k"_s << qint64(40);
        QTest::newRow("digit 1") << int(Qt::Key_1) << 0u << u"1"_s << qint64(18);
        // From X: the keysym of the character, upper case when Shift is held.
        QTest::newRow("a from X") << int(Qt::Key_A) << quint32('a') << u"a"_s << qint64(0);
        QTest::newRow("Shift+A from X") << int(Qt::Key_A) << quint32('A') << u"a"_s << qint64(0);
        // Shift changes the character, and the character is the name (Shift stays in the modifiers);
        // keys the table lacks get a code of their own above the Mac range.
        QTest::newRow("Shift+1 from X")
            << int(Qt::Key_Exclam) << quint32('!') << u"!"_s << ShortcutKeys::characterCodeBase + '!';
        QTest::newRow("comma") << int(Qt::Key_Comma) << 0u << u","_s << ShortcutKeys::characterCodeBase + ',';
        QTest::newRow("German umlaut from X")
            << int(Qt::Key_Adiaeresis) << 0xc4u << u"\u00e4"_s << ShortcutKeys::characterCodeBase + 0xe4;
        QTest::newRow("Cyrillic from Qt's key")
            << 0x0424 << 0u << u"\u0444"_s << ShortcutKeys::characterCodeBase + 0x0444;
        QTest::newRow("Cyrillic from a Unicode keysym")
            << 0x0424 << 0x01000444u << u"\u0444"_s << ShortcutKeys::characterCodeBase + 0x0444;
    }
    void keysAreNamedAndCoded()
    {
        QFETCH(int, qtKey);
        QFETCH(quint32, keysym);
        QFETCH(QString, name);
        QFETCH(qint64, code);
        const std::optional<ShortcutKeys::Key> key = ShortcutKeys::key(qtKey, keysym);
        QVERIFY(key);
        QCOMPARE(key->keyName, name);
        QCOMPARE(key->keyCode, code);
        // What the hot-key layer makes of the stored key: a keysym, and the same key recorded
        // again gives the same code.
        QVERIFY(KeyCodeTable::keysym(key->keyCode, key->keyName));
        QCOMPARE(ShortcutKeys::key(qtKey, 0), key);
    }

    void theGrabTakesTheKeyThatWasPressed()
    {
        // The keypad's Enter and the main Return share a name but not a grab.
        QCOMPARE(KeyCodeTable::keysym(ShortcutKeys::key(Qt::Key_Enter)->keyCode, u"return"), 0xff8du);
        QCOMPARE(KeyCodeTable::keysym(ShortcutKeys::key(Qt::Key_Return)->keyCode, u"return"), 0xff0du);
        // A key outside the table is grabbed by its character.
        const auto exclam = ShortcutKeys::key(Qt::Key_Exclam, '!');
        QCOMPARE(KeyCodeTable::keysym(exclam->keyCode, exclam->keyName), quint32('!'));
        const auto cyrillic = ShortcutKeys::key(0x0424);
        QCOMPARE(KeyCodeTable::keysym(cyrillic->keyCode, cyrillic->keyName), 0x01000444u);
    }

    void keysWithoutACharacterHaveNoName_data()
    {
        QTest::addColumn<int>("qtKey");
        QTest::addColumn<quint32>("keysym");
        QTest::newRow("F5") << int(Qt::Key_F5) << 0u;
        QTest::newRow("F5 from X") << int(Qt::Key_F5) << 0xffc2u;
        QTest::newRow("Print") << int(Qt::Key_Print) << 0u;
        QTest::newRow("unknown") << int(Qt::Key_unknown) << 0u;
        QTest::newRow("no key") << 0 << 0u;
        QTest::newRow("control character") << 0x01 << 0u;
        QTest::newRow("format character") << 0x200B + 1 << 0u; // zero-width non-joiner
        QTest::newRow("volume") << int(Qt::Key_VolumeUp) << 0x1008ff13u;
    }
    void keysWithoutACharacterHaveNoName()
    {
        QFETCH(int, qtKey);
        QFETCH(quint32, keysym);
        QCOMPARE(ShortcutKeys::key(qtKey, keysym), std::nullopt);
    }

    void aCtrlLetterIsNamedFromTheKeyNotTheControlCharacter()
    {
        // With Ctrl held the event's text is "\x01"; the name comes from the key (or the keysym).
        QKeyEvent event(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, u"\x01"_s);
        QCOMPARE(ShortcutKeys::key(event.key(), event.nativeVirtualKey())->keyName, u"a"_s);
    }

    void modifierKeysAreKnown()
    {
        for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Super_L,
                        Qt::Key_Super_R, Qt::Key_AltGr, Qt::Key_CapsLock, Qt::Key_NumLock})
            QVERIFY2(ShortcutKeys::isModifierKey(key), qPrintable(QString::number(key, 16)));
        for (int key : {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape, Qt::Key_F5})
            QVERIFY(!ShortcutKeys::isModifierKey(key));
    }
};

QTEST_APPLESS_MAIN(tst_ShortcutKeys)
#include "tst_ShortcutKeys.moc"
