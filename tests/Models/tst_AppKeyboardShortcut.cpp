/*
 * Pins down how a stored shortcut, made of a key code, a key name and a modifier mask, turns into
 * display text, a Qt key sequence and values fit for registration. It first fixes the two built-in
 * shortcuts and the lookup that falls back to them. Tables then test the mask alone, the key name
 * alone, and both together. The mask bits are 0x100 for Ctrl, 0x200 for Shift, 0x800 for Alt and
 * 0x1000 for Super, and the later tests build on that mapping.
 */
#include "Models/AppSettings.h"

#include <QTest>

class tst_AppKeyboardShortcut : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shortcutIDs()
    {
        // Compares the order as well as the members, so a new or moved case has to be entered
        // here.
        QCOMPARE(allCases<AppShortcutID>(),
                 QList<AppShortcutID>({AppShortcutID::showCommandBar, AppShortcutID::togglePromptSidebar}));
        QCOMPARE(rawValue(AppShortcutID::togglePromptSidebar), QStringLiteral("togglePromptSidebar"));

        QCOMPARE(title(AppShortcutID::showCommandBar), QStringLiteral("Show Command Bar"));
        QCOMPARE(summary(AppShortcutID::showCommandBar),
                 QStringLiteral("Open the command bar from anywhere."));
        QCOMPARE(hotKeyID(AppShortcutID::showCommandBar), 1u);
        // 768 is 0x300, that is 0x100 + 0x200, hence Ctrl+Shift.
        const AppKeyboardShortcut commandBar{49, QStringLiteral("space"), 768};
        QCOMPARE(defaultShortcut(AppShortcutID::showCommandBar), commandBar);
        QCOMPARE(commandBar.displayText(), QStringLiteral("Ctrl+Shift+Space"));

        QCOMPARE(title(AppShortcutID::togglePromptSidebar), QStringLiteral("Toggle Prompt Sidebar"));
        QCOMPARE(summary(AppShortcutID::togglePromptSidebar),
                 QStringLiteral("Show or hide the drag-to-run sidebar."));
        QCOMPARE(hotKeyID(AppShortcutID::togglePromptSidebar), 2u);
        // 6144 is 0x1800, that is 0x1000 + 0x800, hence Super+Alt. Key code and name equal those
        // of the command bar, so the mask alone keeps the two defaults apart.
        const AppKeyboardShortcut sidebar{49, QStringLiteral("space"), 6144};
        QCOMPARE(defaultShortcut(AppShortcutID::togglePromptSidebar), sidebar);
        QCOMPARE(sidebar.displayText(), QStringLiteral("Super+Alt+Space"));

        // The map is keyed by the raw text of each ID; a fresh AppSettings must already hold both
        // entries.
        const QMap<QString, AppKeyboardShortcut> expected{{QStringLiteral("showCommandBar"), commandBar},
                                                          {QStringLiteral("togglePromptSidebar"), sidebar}};
        QCOMPARE(AppSettings::defaultKeyboardShortcuts(), expected);
        QCOMPARE(AppSettings().keyboardShortcuts, expected);
    }

    void lookupFallsBackToTheDefault()
    {
        AppSettings settings;
        const AppKeyboardShortcut recorded{40, QStringLiteral("k"), 0x1100};
        // Replaces the whole map with a single entry, so the lookup for the sidebar finds nothing
        // and has to return the built-in default.
        settings.keyboardShortcuts = {{QStringLiteral("showCommandBar"), recorded}};
        QCOMPARE(settings.shortcut(AppShortcutID::showCommandBar), recorded);
        const AppKeyboardShortcut fallback{49, QStringLiteral("space"), 6144};
        QCOMPARE(settings.shortcut(AppShortcutID::togglePromptSidebar), fallback);
    }

    void modifiers_data()
    {
        // Qt Test wants each value to have exactly the column's type, hence the ull suffixes in
        // the rows.
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<bool>("global");
        QTest::addColumn<QString>("symbols");
        QTest::addColumn<int>("qtModifiers");
        QTest::newRow("none") << 0ull << false << "" << 0;
        // Shift gives a symbol and a Qt modifier but does not make a shortcut fit for global use;
        // Ctrl, Alt and Super each do so on their own.
        QTest::newRow("shift alone") << 0x200ull << false << "Shift+" << int(Qt::ShiftModifier);
        QTest::newRow("command") << 0x100ull << true << "Ctrl+" << int(Qt::ControlModifier);
        QTest::newRow("option") << 0x800ull << true << "Alt+" << int(Qt::AltModifier);
        QTest::newRow("control") << 0x1000ull << true << "Super+" << int(Qt::MetaModifier);
        QTest::newRow("option + control")
            << 6144ull << true << "Super+Alt+" << int(Qt::AltModifier | Qt::MetaModifier);
        // A bit outside the four known ones is ignored, not reported.
        QTest::newRow("other bit only") << 0x2ull << false << "" << 0;
        // 0x1B00 is 0x1000 + 0x800 + 0x200 + 0x100. The text follows a fixed order, Ctrl, Super,
        // Alt, Shift, which is not the order of the bits.
        QTest::newRow("all four, in symbol order")
            << 0x1B00ull << true << "Ctrl+Super+Alt+Shift+"
            << int(Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        // The low part 0xE100 is 0xE000 + 0x100, and 0xE000 does not contain the Super bit 0x1000,
        // so Ctrl is all that remains.
        QTest::newRow("command with unrelated high bits")
            << 0xFFFF00000000E100ull << true << "Ctrl+" << int(Qt::ControlModifier);
    }
    void modifiers()
    {
        QFETCH(qulonglong, mask);
        QFETCH(bool, global);
        QFETCH(QString, symbols);
        QFETCH(int, qtModifiers);
        const AppKeyboardShortcut shortcut{49, QStringLiteral("space"), mask};
        QCOMPARE(shortcut.hasGlobalModifier(), global);
        QCOMPARE(shortcut.modifierSymbols(), symbols);
        QCOMPARE(int(shortcut.eventModifiers()), qtModifiers);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("keyEquivalent");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("menuKey");
        QTest::newRow("space") << "space"
                               << "Space" << int(Qt::Key_Space);
        QTest::newRow("return") << "return"
                                << "Enter" << int(Qt::Key_Return);
        QTest::newRow("tab") << "tab" << QString::fromUtf8("\u21E5") << int(Qt::Key_Tab);
        QTest::newRow("escape") << "escape"
                                << "Esc" << int(Qt::Key_Escape);
        // delete means the key that erases backwards, so it maps to Qt's Backspace; Qt's Delete
        // belongs to forwardDelete in the next row.
        QTest::newRow("delete") << "delete" << QString::fromUtf8("\u232B") << int(Qt::Key_Backspace);
        QTest::newRow("forwardDelete")
            << "forwardDelete" << QString::fromUtf8("\u2326") << int(Qt::Key_Delete);
        QTest::newRow("leftArrow") << "leftArrow" << QString::fromUtf8("\u2190") << int(Qt::Key_Left);
        QTest::newRow("rightArrow") << "rightArrow" << QString::fromUtf8("\u2192") << int(Qt::Key_Right);
        QTest::newRow("upArrow") << "upArrow" << QString::fromUtf8("\u2191") << int(Qt::Key_Up);
        QTest::newRow("downArrow") << "downArrow" << QString::fromUtf8("\u2193") << int(Qt::Key_Down);
        QTest::newRow("home") << "home"
                              << "Home" << int(Qt::Key_Home);
        QTest::newRow("end") << "end"
                             << "End" << int(Qt::Key_End);
        QTest::newRow("pageUp") << "pageUp"
                                << "Page Up" << int(Qt::Key_PageUp);
        QTest::newRow("pageDown") << "pageDown"
                                  << "Page Down" << int(Qt::Key_PageDown);
        QTest::newRow("letter") << "k"
                                << "K" << int(Qt::Key_K);
        // The capital S makes this no known key name. It is then treated as plain text: shown in
        // upper case, with the menu key taken from the first letter.
        QTest::newRow("names compare exactly") << "Space"
                                               << "SPACE" << int(Qt::Key_S);
        QTest::newRow("two letters") << "ab"
                                     << "AB" << int(Qt::Key_A);
        // Without a key name the display stays empty, yet the menu key falls back to Space.
        QTest::newRow("empty") << ""
                               << "" << int(Qt::Key_Space);
        QTest::newRow("digit") << "7"
                               << "7" << int(Qt::Key_7);
        QTest::newRow("punctuation") << ","
                                     << "," << int(Qt::Key_Comma);
        // Upper-casing must go beyond ASCII, for the shown text as well as for the menu key.
        QTest::newRow("accented letter")
            << QString::fromUtf8("é") << QString::fromUtf8("É") << int(Qt::Key_Eacute);
    }
    void keys()
    {
        QFETCH(QString, keyEquivalent);
        QFETCH(QString, display);
        QFETCH(int, menuKey);
        // With a mask of 0 no modifier text is put in front, so displayText must equal the bare
        // key name.
        const AppKeyboardShortcut shortcut{0, keyEquivalent, 0};
        QCOMPARE(shortcut.keyDisplayName(), display);
        QCOMPARE(shortcut.displayText(), display);
        QCOMPARE(int(shortcut.menuKeyEquivalent()), menuKey);
    }

    void displayTexts_data()
    {
        QTest::addColumn<QString>("keyEquivalent");
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<QString>("text");
        QTest::newRow("k with command + control") << "k" << 0x1100ull << "Ctrl+Super+K";
        QTest::newRow("return alone") << "return" << 0ull << "Enter";
        QTest::newRow("no key name, command + shift") << "Space" << 768ull << "Ctrl+Shift+SPACE";
        QTest::newRow("tab with option") << "tab" << 0x800ull << QString::fromUtf8("Alt+\u21E5");
    }
    void displayTexts()
    {
        QFETCH(QString, keyEquivalent);
        QFETCH(qulonglong, mask);
        QFETCH(QString, text);
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE((AppKeyboardShortcut{49, keyEquivalent, mask}.displayText()), text);
    }

    void menuShortcuts()
    {
        const AppSettings settings;
        QCOMPARE(settings.shortcut(AppShortcutID::showCommandBar).menuShortcut(),
                 QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Space));
        QCOMPARE(settings.shortcut(AppShortcutID::togglePromptSidebar).menuShortcut(),
                 QKeySequence(Qt::MetaModifier | Qt::AltModifier | Qt::Key_Space));
        const AppKeyboardShortcut forwardDelete{117, QStringLiteral("forwardDelete"), 0x100};
        // PortableText is the same in every language, so the comparison does not depend on the
        // system's locale.
        QCOMPARE(forwardDelete.menuShortcut().toString(QKeySequence::PortableText),
                 QStringLiteral("Ctrl+Del"));
    }

    void registrableRange_data()
    {
        QTest::addColumn<qlonglong>("keyCode");
        QTest::addColumn<qulonglong>("mask");
        QTest::addColumn<bool>("registrable");
        QTest::newRow("defaults") << 49ll << 768ull << true;
        // 4294967295 is 2^32 - 1, the largest value that fits 32 bits; the next row is one more
        // and must be refused. The mask of 0 shows that this check looks at ranges and does not
        // ask for a modifier.
        QTest::newRow("largest key code") << 4294967295ll << 0ull << true;
        QTest::newRow("key code above 32 bits") << 4294967296ll << 768ull << false;
        QTest::newRow("negative key code") << -1ll << 768ull << false;
        QTest::newRow("largest mask") << 49ll << 0xFFFFFFFFull << true;
        // Cut down to 32 bits this mask would become 0x100, a plain Ctrl, so the range has to be
        // checked before any narrowing.
        QTest::newRow("mask above 32 bits") << 49ll << 0x100000100ull << false;
    }
    void registrableRange()
    {
        QFETCH(qlonglong, keyCode);
        QFETCH(qulonglong, mask);
        QFETCH(bool, registrable);
        const AppKeyboardShortcut shortcut{keyCode, QStringLiteral("space"), mask};
        QCOMPARE(shortcut.isRegistrable(), registrable);
        // Compared just for accepted shortcuts, where the converted mask must keep each bit; a
        // refused mask may not fit at all.
        if (registrable)
            QCOMPARE(quint64(shortcut.carbonModifiers()), mask);
    }
};

QTEST_GUILESS_MAIN(tst_AppKeyboardShortcut)
#include "tst_AppKeyboardShortcut.moc"
