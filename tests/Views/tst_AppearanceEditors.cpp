/*
 * Drives the emoji tile and the colour button as a user would, through clicks, keys and focus, and
 * checks what they store, emit and tell accessibility. Most tests put a heap-made picker in a Host
 * window, wait until that window is active, open the popup, act on it and read the picker back.
 * Popups open, close and hand focus on through the event loop, so those states are awaited with
 * the QTRY macros, while a pick is compared at once. The last test draws the controls for
 * screenshots, and it alone hands the shared theme on.
 */
#include "Views/Controls/EmojiGridPopup.h"
#include "Views/Controls/ProjectColorPicker.h"
#include "Views/Controls/ProjectEmojiPicker.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

namespace {

// A window holding one editor, shown and active, so focus and popups behave as on a desktop.
struct Host {
    // Must stay ahead of layout, whose initialiser takes its address: members are set up in
    // declaration order. A widget added through the layout becomes a child of this window, so the
    // pickers made with new die with the Host at the end of a test.
    QWidget window;
    QHBoxLayout *layout = new QHBoxLayout(&window);

    // Returns the result of the wait so that QVERIFY can stand in the test itself. On failure that
    // macro leaves only the function it is in; inside a helper, the test would carry on without an
    // active window.
    bool show()
    {
        window.resize(240, 160);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// Asks through QAccessible, as a screen reader does, so the tests cover what is really exposed and
// not just the control's own state. Qt keeps ownership of the interface, so nothing is freed here.
QString accessibleValue(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
}

} // namespace

class tst_AppearanceEditors : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void emojiTileDescribesItself_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("value");
        QTest::newRow("an emoji") << QString::fromUtf8("🚀") << QString::fromUtf8("🚀")
                                  << QString::fromUtf8("🚀");
        QTest::newRow("empty reads as the default folder")
            << "" << QString::fromUtf8("📁") << "Default folder";
        // Only an empty text reads "Default folder"; spaces are told as they are.
        QTest::newRow("spaces only") << "  " << QString::fromUtf8("📁") << "  ";
        // The tile shows the last character, while the accessible value keeps the text as it was
        // given: "ab🎉" is drawn as 🎉 but still read in full.
        QTest::newRow("several characters")
            << QString::fromUtf8("ab🎉") << QString::fromUtf8("🎉") << QString::fromUtf8("ab🎉");
    }
    void emojiTileDescribesItself()
    {
        QFETCH(QString, emoji);
        QFETCH(QString, shown);
        QFETCH(QString, value);
        ProjectEmojiPicker picker(emoji, PromptColorToken::teal, 64);
        QCOMPARE(picker.shownText(), shown);
        QCOMPARE(picker.toolTip(), QStringLiteral("Change project emoji"));
        QCOMPARE(picker.accessibleName(), QStringLiteral("Project emoji"));
        QCOMPARE(accessibleValue(&picker), value);
        // Font size and corner radius follow the tile size passed in: 64 * 0.5 = 32 and 64 * 0.28
        // = 17.92.
        QCOMPARE(picker.fontSize(), 32.0);
        QCOMPARE(picker.cornerRadius(), 17.92);
        QCOMPARE(picker.captureField()->toolTip(), QStringLiteral("Click to change emoji"));
    }

    // Follows one pick by mouse: the click on the tile opens the grid but leaves the focus in the
    // capture field, so typing works while the grid is up.
    void aClickFocusesTheCaptureFieldAndAPickIsStored()
    {
        Host host;
        auto *picker = new ProjectEmojiPicker(QString(), PromptColorToken::blue, 64);
        host.layout->addWidget(picker);
        QVERIFY(host.show());
        QSignalSpy picked(picker, &ProjectEmojiPicker::emojiPicked);

        QTest::mouseClick(picker, Qt::LeftButton);
        QVERIFY(picker->grid());
        QTRY_VERIFY(picker->grid()->isVisible());
        QCOMPARE(host.window.focusWidget(), picker->captureField());

        // cells() and emoji() share one order, so the index found in the list of emoji picks out
        // the button to click.
        QAbstractButton *rocket =
            picker->grid()->cells().at(EmojiGridPopup::emoji().indexOf(QString::fromUtf8("🚀")));
        QTest::mouseClick(rocket, Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toString(), QString::fromUtf8("🚀"));
        QCOMPARE(picker->emoji(), QString::fromUtf8("🚀"));
        QCOMPARE(accessibleValue(picker), QString::fromUtf8("🚀"));
        // The grid pointer itself goes back to null after a pick, so later code must not hold on
        // to the value it read before.
        QTRY_VERIFY(!picker->grid());
        // One turn later the field is emptied and left.
        QTRY_VERIFY(picker->captureField()->text().isEmpty());
        QVERIFY(!picker->captureField()->hasFocus());
    }

    // Whatever lands in the field at once (several characters, spaces) goes through the rule.
    void inputInTheFieldKeepsOnlyTheLastCharacter_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("stored");
        // Outer blanks are dropped and the last character wins, so " 🚀🎉 " stores 🎉.
        QTest::newRow("several characters") << QString::fromUtf8(" 🚀🎉 ") << QString::fromUtf8("🎉");
        QTest::newRow("only whitespace") << " \n" << QString::fromUtf8("📁");
        // A flag is two code points that form one visible character. Cutting by code point or by
        // QChar would store half of it.
        QTest::newRow("a flag") << QString::fromUtf8("🇫🇷") << QString::fromUtf8("🇫🇷");
        QTest::newRow("typed letter") << "q"
                                      << "q";
    }
    void inputInTheFieldKeepsOnlyTheLastCharacter()
    {
        QFETCH(QString, input);
        QFETCH(QString, stored);
        Host host;
        // Starts on 📚, which no data row expects, so a field that ignored the input could not pass
        // by chance.
        auto *picker = new ProjectEmojiPicker(QString::fromUtf8("📚"), PromptColorToken::blue, 64);
        host.layout->addWidget(picker);
        QVERIFY(host.show());
        QSignalSpy picked(picker, &ProjectEmojiPicker::emojiPicked);
        QTest::mouseClick(picker, Qt::LeftButton);
        picker->grid()->close();
        // Closing the grid without a pick leaves the field focused and empty, and stores nothing.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->captureField()));
        QVERIFY(picked.isEmpty());
        // The text arrives in one change, as a paste would, and must give one signal however many
        // characters it holds.
        picker->captureField()->insert(input);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picker->emoji(), stored);
        QTRY_VERIFY(picker->captureField()->text().isEmpty());
    }

    // Opened by Space, the grid takes the focus on its first cell, unlike the mouse path, where
    // the capture field has it.
    void theTileWorksFromTheKeyboard()
    {
        Host host;
        auto *picker = new ProjectEmojiPicker(QString(), PromptColorToken::blue, 64);
        host.layout->addWidget(picker);
        QVERIFY(host.show());
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_Space);
        QTRY_VERIFY(picker->grid() && picker->grid()->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->grid()->cells().first()));
        // Right goes from cell 0 to cell 1 and Down adds one row, which ends at columns + 1. The
        // focus widget is asked for again before each key because the previous key moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(),
                 static_cast<QWidget *>(picker->grid()->cells().at(EmojiGridPopup::columns + 1)));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(picker->emoji(), EmojiGridPopup::emoji().at(EmojiGridPopup::columns + 1));
        // The popup's platform may leave the window inactive; the window's own focus is what counts.
        QTRY_COMPARE(host.window.focusWidget(), static_cast<QWidget *>(picker));
    }

    void colorPickerDescribesItself()
    {
        ProjectColorPicker picker(PromptColorToken::gold, 20);
        QCOMPARE(picker.toolTip(), QStringLiteral("Change color"));
        QCOMPARE(picker.accessibleName(), QStringLiteral("Project color"));
        QCOMPARE(accessibleValue(&picker), QStringLiteral("Gold"));
        picker.setSelection(PromptColorToken::slate);
        QCOMPARE(accessibleValue(&picker), QStringLiteral("Slate"));
    }

    void theListShowsEveryColourBelowTheButton()
    {
        Host host;
        auto *picker = new ProjectColorPicker(PromptColorToken::orange, 20);
        host.layout->addWidget(picker);
        QVERIFY(host.show());
        QTest::mouseClick(picker, Qt::LeftButton);
        QTRY_VERIFY(picker->isPresented());
        ColorListPopup *list = picker->list();
        // The list is placed in screen coordinates, so the lower edge of the button is mapped to
        // global before the two are compared.
        QVERIFY(list->geometry().top() >= picker->mapToGlobal(QPoint(0, picker->height())).y());

        QStringList names;
        QStringList selected;
        for (QAbstractButton *row : list->rows()) {
            names.append(row->accessibleName());
            if (Accessibility::isSelected(row)) {
                selected.append(row->accessibleName());
                QCOMPARE(accessibleValue(row), QStringLiteral("Selected"));
                QCOMPARE(row->property("symbolName").toString(), QStringLiteral("checkmark"));
            } else {
                QCOMPARE(accessibleValue(row), QString());
                // An unselected row has no symbolName property at all; one set to an empty string
                // would fail here.
                QVERIFY(!row->property("symbolName").isValid());
            }
        }
        QCOMPARE(names, (QStringList{"Blue", "Teal", "Green", "Gold", "Orange", "Red", "Pink", "Slate"}));
        QCOMPARE(selected, QStringList{QStringLiteral("Orange")});
    }

    // The numbers are positions in the order Blue, Teal, Green, Gold, Orange and so on: 2 is Green
    // and 4 is Orange. Picking the colour that is already selected must still emit picked and
    // close the list.
    void pickingARowStoresItAndCloses_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<PromptColorToken>("expected");
        QTest::newRow("another colour") << 2 << PromptColorToken::green;
        QTest::newRow("the selected colour") << 4 << PromptColorToken::orange;
    }
    void pickingARowStoresItAndCloses()
    {
        QFETCH(int, row);
        QFETCH(PromptColorToken, expected);
        Host host;
        auto *picker = new ProjectColorPicker(PromptColorToken::orange, 20);
        host.layout->addWidget(picker);
        QVERIFY(host.show());
        QSignalSpy picked(picker, &ProjectColorPicker::picked);
        picker->setPresented(true);
        QTRY_VERIFY(picker->isPresented());
        QTest::mouseClick(picker->list()->rows().at(row), Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).value<PromptColorToken>(), expected);
        QCOMPARE(picker->selection(), expected);
        QTRY_VERIFY(!picker->isPresented());
    }

    void theListWorksFromTheKeyboard()
    {
        Host host;
        auto *picker = new ProjectColorPicker(PromptColorToken::blue, 20);
        host.layout->addWidget(picker);
        QVERIFY(host.show());
        picker->setFocus(Qt::TabFocusReason);
        QTest::keyClick(picker, Qt::Key_Space);
        QTRY_VERIFY(picker->isPresented());
        // Blue is both the selection and the first row here, so one Down leads to Teal.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(picker->list()->rows().first()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(picker->selection(), PromptColorToken::teal);
        QTRY_VERIFY(!picker->isPresented());

        picker->setPresented(true);
        QTRY_VERIFY(picker->isPresented());
        // Escape closes the list without a pick, so the Teal stored by the first round has to
        // survive.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!picker->isPresented());
        QCOMPARE(picker->selection(), PromptColorToken::teal);
    }

    void rendersInLightAndDark()
    {
        QWidget panel;
        auto *row = new QHBoxLayout(&panel);
        row->setContentsMargins(24, 24, 24, 24);
        row->setSpacing(18);
        row->addWidget(new ProjectEmojiPicker(QString::fromUtf8("🔬"), PromptColorToken::teal, 64));
        row->addWidget(new ProjectEmojiPicker(QString(), PromptColorToken::gold, 40));
        auto *focused = new ProjectEmojiPicker(QString::fromUtf8("📣"), PromptColorToken::orange, 40);
        row->addWidget(focused);
        auto *colors = new ProjectColorPicker(PromptColorToken::pink, 20);
        row->addWidget(colors);
        row->addWidget(new ThemedLabel(QStringLiteral("Emoji and colour"), ThemeColor::secondaryLabel));
        row->addStretch();
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        focused->setFocus(Qt::TabFocusReason);
        // The height fits the largest tile between the layout margins: 24 + 64 + 24 = 112.
        ScreenshotRenderer::render(panel, QStringLiteral("appearance-editors"), QSize(420, 112), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(panel).isEmpty());

        colors->setPresented(true);
        QTRY_VERIFY(colors->isPresented());
        // The list is drawn by a call of its own, separate from the panel's picture, and has to be
        // presented first.
        ScreenshotRenderer::renderShown(*colors->list(), QStringLiteral("appearance-editors-color-list"),
                                        theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*colors->list()).isEmpty());
        colors->setPresented(false);

        EmojiGridPopup grid;
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const auto shots =
            ScreenshotRenderer::renderShown(grid, QStringLiteral("appearance-editors-emoji-grid"), theme);
        // One strongly coloured pixel anywhere in the light picture is enough; the dark picture is
        // not checked for colour.
        QVERIFY(ScreenshotRenderer::hasSaturatedPixel(shots.light, shots.light.rect()));
        grid.close();
    }
};

// Creates the QApplication that widgets need. The .moc include has to follow the class, since the
// code generated for Q_OBJECT in a .cpp file needs the full definition.
QTEST_MAIN(tst_AppearanceEditors)
#include "tst_AppearanceEditors.moc"
