/*
 * Drives the shared widgets with simulated mouse and keyboard input, or by direct calls, and
 * compares what they report and paint with what is expected. A slot whose name ends in _data fills
 * a table, and QtTest runs the slot of the same name once per row, where QFETCH reads that row's
 * columns. Checks of focus wait until the window is active, and checks of exact durations run on a
 * clock moved by hand. Checks of colour grab or render a widget and look at its pixels. The tests
 * share one theme, set to the light scheme before the first of them, and the application
 * clipboard, which a test fills itself before reading.
 */
#include "Views/Contracts/ReclaimHiddenTitleBar.h"
#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/EmptyDetailView.h"
#include "Views/Controls/SearchField.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/RunHistory/RunHistoryLoadingDetailView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/ContrastRatio.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerEditorParts.h"
#include "support/ManualClock.h"
#include "support/PaintedTexts.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A top-level window with a column layout for the widgets under test. `window` has to stay
// declared before `layout`, whose initializer installs the layout on it. A widget added to the
// layout becomes a child of the window and is deleted with it, so tests create their widgets with
// plain `new` and never delete them.
struct Window {
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);

    // Returns false if the window has not become active before Qt's wait times out. Keyboard focus
    // goes to a widget of the active window, so callers verify the result before they check
    // hasFocus() or type.
    bool show(QSize size = {360, 200})
    {
        window.resize(size);
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }
};

// The darkest lightness drawn over `widget`'s area of its window: the text's colour.
int darkestLightness(QWidget *widget)
{
    // The window is grabbed rather than the widget, so the background behind the text is the one
    // the user sees. mapTo() moves the widget's origin into the window's coordinates. The result
    // is the text's colour only while the text is darker than its background, as it is in the
    // light scheme.
    QWidget *window = widget->window();
    const QImage image = window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()))
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    // Starts at white, the highest lightness, so that the first darker pixel replaces it. An empty
    // image would return 255. The loops run over the image's own size, which is larger than the
    // widget's on a high-density screen.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, QColor(image.pixel(x, y)).lightness());
    return darkest;
}

// The pixels of `area` where `focused` stands at least 3:1 from `idle`: the ring, wherever it is
// drawn, measured against what it is drawn over.
int ringPixels(const QImage &idle, const QImage &focused, const QRect &area)
{
    // Both images get the same opaque format, so that pixel() gives comparable colours with no
    // alpha to account for.
    const QImage before = idle.convertToFormat(QImage::Format_RGB32);
    const QImage after = focused.convertToFormat(QImage::Format_RGB32);
    // `area` is in widget coordinates and the images are in device pixels. At a ratio of 2, an
    // area at (10, 10) of 100 x 20 becomes one at (20, 20) of 200 x 40. Clipping to both images
    // keeps the pixel() calls below in range, even where the area reaches past the edge of the
    // panel.
    const qreal scale = after.devicePixelRatio();
    const QRect pixels = QRect((area.topLeft() * scale), area.size() * scale)
                             .intersected(after.rect())
                             .intersected(before.rect());
    // QRect's right() and bottom() are the last column and row inside it, hence `<=` in the loops.
    // An empty intersection has right() before left(), so nothing is counted. A pixel that did not
    // change has a ratio of 1 and does not count either.
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (contrastRatio(QColor(before.pixel(x, y)), QColor(after.pixel(x, y))) >= 3.0)
                ++count;
    return count;
}

} // namespace

// Lets the options travel through QVariant as a column of a test table. It has to stand outside
// any namespace and before the addColumn and QFETCH calls that name the type.
Q_DECLARE_METATYPE(ElidedLabel::Options)

class tst_SharedControls : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    // QtTest calls this slot once, before the first test. The scheme matters to the checks that
    // expect dark text on a light ground or the light scheme's green.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void aClickOnTheTextOrThePencilEditsWithFocus_data()
    {
        QTest::addColumn<bool>("pencil");
        QTest::newRow("text") << false;
        QTest::newRow("pencil") << true;
    }
    // Both ways into editing have to end in the same state: the editor is open, has the focus, and
    // takes typing at the end of the existing name.
    void aClickOnTheTextOrThePencilEditsWithFocus()
    {
        QFETCH(bool, pencil);
        Window host;
        auto *field = new EditableNameField(QStringLiteral("Untitled Prompt"));
        field->setText(QStringLiteral("Weekly"));
        host.layout->addWidget(field);
        QVERIFY(host.show());
        QSignalSpy edited(field, &EditableNameField::textEdited);

        // The click goes to the button itself, so the path from the click to the open editor is
        // covered, not just startEditing().
        QTest::mouseClick(pencil ? field->pencilButton() : field->nameButton(), Qt::LeftButton);
        QVERIFY(field->isEditing());
        QTRY_VERIFY(field->editor()->hasFocus());
        // The caret must stand after "Weekly" for this to give "Weekly report". The seven
        // characters typed, the space included, make seven textEdited signals, one per keystroke
        // and not one at the end of the edit.
        QTest::keyClicks(field->editor(), QStringLiteral(" report"));
        // Every keystroke reaches the caller's string.
        QCOMPARE(edited.size(), 7);
        QCOMPARE(edited.last().at(0).toString(), QStringLiteral("Weekly report"));
        QCOMPARE(field->text(), QStringLiteral("Weekly report"));
    }

    // Focus loss keeps what was typed; Escape puts back the name the edit started from, tells the
    // caller, and leaves the keyboard on the field's name (a Tab then goes on from there).
    void escapeOrFocusLossShowsTheTextAgain_data()
    {
        // `before` is the name the edit starts from, and `after` is what the field and its caller
        // must hold once it ends. "Draft" is typed in between, so leaving the field turns "Weekly"
        // into "WeeklyDraft", while Escape drops the five characters.
        QTest::addColumn<bool>("escape");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("escape") << true << QStringLiteral("Weekly") << QStringLiteral("Weekly");
        QTest::newRow("escape, was empty") << true << QString() << QString();
        QTest::newRow("focus elsewhere")
            << false << QStringLiteral("Weekly") << QStringLiteral("WeeklyDraft");
    }
    void escapeOrFocusLossShowsTheTextAgain()
    {
        QFETCH(bool, escape);
        QFETCH(QString, before);
        QFETCH(QString, after);
        Window host;
        auto *field = new EditableNameField(QStringLiteral("Name"));
        field->setText(before);
        // A second widget that accepts focus, so that the edit can end by the focus moving away
        // inside the same window.
        auto *other = new QLineEdit;
        host.layout->addWidget(field);
        host.layout->addWidget(other);
        QVERIFY(host.show());
        QSignalSpy edited(field, &EditableNameField::textEdited);
        // Begins the edit from code. The focus may arrive a turn of the event loop later, so the
        // next line polls for it; keys sent earlier could miss the editor.
        field->startEditing();
        QTRY_VERIFY(field->editor()->hasFocus());
        QTest::keyClicks(field->editor(), QStringLiteral("Draft"));
        if (escape)
            QTest::keyClick(field->editor(), Qt::Key_Escape);
        else
            other->setFocus(Qt::MouseFocusReason);
        QTRY_VERIFY(!field->isEditing());
        QVERIFY(field->nameButton()->isVisible());
        QCOMPARE(field->text(), after);
        // The last signal has to carry the final text. After Escape the caller has already been
        // told "WeeklyDraft", letter by letter, so the field must signal "Weekly" once more or the
        // caller would keep the abandoned name.
        QCOMPARE(edited.last().at(0).toString(), after);
        // An empty name is shown as the placeholder, but text() above stays empty: the placeholder
        // is never handed out as a name.
        QCOMPARE(field->nameButton()->text(), after.isEmpty() ? QStringLiteral("Name") : after);
        if (escape) {
            QVERIFY(field->nameButton()->hasFocus());
            // Proves that the focus landed in the right place of the Tab order: the pencil is the
            // very next stop after the name.
            QTest::keyClick(field->nameButton(), Qt::Key_Tab);
            QVERIFY(field->pencilButton()->hasFocus());
        }
    }

    // Measures the name's text once as a real name and once as the placeholder, in the same widget
    // and window, so that the colour of the text is what differs.
    void anEmptyNameShowsThePlaceholderInTheSecondaryColour()
    {
        Window host;
        auto *field = new EditableNameField(QStringLiteral("Untitled Prompt"));
        field->setText(QStringLiteral("Name"));
        host.layout->addWidget(field);
        QVERIFY(host.show());
        // Taken before the edit begins, while the button still shows "Name" in the primary colour.
        const int primary = darkestLightness(field->nameButton());

        field->startEditing();
        QTRY_VERIFY(field->editor()->hasFocus());
        QSignalSpy edited(field, &EditableNameField::textEdited);
        // Selects the whole name and deletes it, as a user would, so that the empty string reaches
        // the caller through textEdited. setText() would not signal.
        QTest::keyClick(field->editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field->editor(), Qt::Key_Delete);
        // Dropping the focus ends the edit just as moving it elsewhere does, and the button comes
        // back with the placeholder.
        field->editor()->clearFocus();
        QTRY_VERIFY(!field->isEditing());
        QCOMPARE(edited.last().at(0).toString(), QString());
        QCOMPARE(field->nameButton()->text(), QStringLiteral("Untitled Prompt"));
        const int placeholder = darkestLightness(field->nameButton());
        // Lightness runs from 0 to 255. With a primary of 38, for example, the placeholder must
        // measure at least 79. The gap leaves room for the way thin, smoothed strokes paint
        // lighter than their nominal colour.
        QVERIFY2(primary < 70 && placeholder > primary + 40,
                 qPrintable(QStringLiteral("primary %1, placeholder %2").arg(primary).arg(placeholder)));

        // Spaces are a name, shown as they are.
        field->setText(QStringLiteral("   "));
        QCOMPARE(field->nameButton()->text(), QStringLiteral("   "));
    }

    // A long name is laid out a line at a time; its lines are the ones a layout of the whole name
    // gives, whatever breaks them: spaces, words longer than a line, runs of blanks.
    void aLongNameBreaksWhereTheWholeLayoutBreaksIt_data()
    {
        // The names are far longer than the 300-pixel window is wide, so a break in the wrong
        // place early on would shift the lines after it. The row of 900 letters offers no word
        // boundary at all and has to be broken inside the word.
        QTest::addColumn<QString>("name");
        QTest::newRow("words") << QStringLiteral("Summarize the weekly research notes ").repeated(40);
        QTest::newRow("one long word") << QStringLiteral("x").repeated(900);
        QTest::newRow("long words and blanks")
            << QStringLiteral("Verylongwordwithoutanyspacesinsideitatall      and then some  ").repeated(20);
        QTest::newRow("narrow and wide") << QStringLiteral("iiiiiiii WWWWWWWW lll MMM ").repeated(40);
    }

    void aLongNameBreaksWhereTheWholeLayoutBreaksIt()
    {
        QFETCH(QString, name);
        Window host;
        auto *field = new EditableNameField(QStringLiteral("Name"));
        field->setText(name);
        host.layout->addWidget(field);
        QVERIFY(host.show(QSize(300, 400)));
        // The font and width are read from the shown button, after the window has laid it out.
        // Read before that, the width would not be the one the name was broken at.
        const QWidget *display = field->nameButton();
        QTextLayout whole(name, display->font());
        QTextOption option;
        // Breaks at a word boundary where there is one, and inside a word that is wider than the
        // line. The field has to follow the same rule for the lines to agree.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        whole.setTextOption(option);
        whole.beginLayout();
        QStringList expected;
        // createLine() returns an invalid line once the text is used up, which ends the loop.
        // setLineWidth() is what breaks the line, so textLength() may be read only after it. The
        // pieces keep their trailing blanks, so the comparison also covers which line a blank
        // belongs to.
        for (QTextLine line = whole.createLine(); line.isValid(); line = whole.createLine()) {
            line.setLineWidth(display->width());
            expected.append(name.mid(line.textStart(), line.textLength()));
        }
        whole.endLayout();
        QCOMPARE(field->displayedLines(), expected);
    }

    // A name from a package shows its direction controls rather than obeys them ("Invoice
    // \u202egpj.exe" must not read "Invoice exe.jpg"); editing it edits the name as it is.
    void aNameShowsItsDirectionControls()
    {
        // The string holds the real characters U+202E and U+202C. The expected text below has
        // doubled backslashes, so there each control is six visible characters.
        const QString name = QStringLiteral("Invoice \u202egpj.exe\u202c");
        Window host;
        auto *field = new EditableNameField(QStringLiteral("Name"));
        field->setText(name);
        host.layout->addWidget(field);
        QVERIFY(host.show(QSize(400, 200)));
        // The lines are joined because the name may break at this width; the order and the escapes
        // matter here, not the breaks.
        QCOMPARE(field->displayedLines().join(QString()), QStringLiteral("Invoice \\u202egpj.exe\\u202c"));
        field->startEditing();
        QTRY_VERIFY(field->editor()->hasFocus());
        // The escapes belong to the display alone. If they reached the editor, an edit would write
        // them into the name as ordinary letters. The cast is unchecked and holds as long as the
        // editor is a QPlainTextEdit.
        QCOMPARE(static_cast<QPlainTextEdit *>(field->editor())->toPlainText(), name);
        QCOMPARE(field->text(), name);
    }

    void theLineLimitHoldsInBothModes()
    {
        const QString longName =
            QStringLiteral("A rather long prompt name that needs several lines to be shown in full");
        Window host;
        // The limit of two lines is the second argument. The field beside it has the same name but
        // no limit, which shows that the ellipsis comes from the limit and not from the text or
        // the width.
        auto *limited = new EditableNameField(QStringLiteral("Name"), 2);
        auto *free = new EditableNameField(QStringLiteral("Name"));
        limited->setText(longName);
        free->setText(longName);
        host.layout->addWidget(limited);
        host.layout->addWidget(free);
        QVERIFY(host.show(QSize(220, 400)));
        const QStringList shown = limited->displayedLines();
        QCOMPARE(shown.size(), 2);
        QVERIFY(shown.last().endsWith(QChar(0x2026)));
        QVERIFY(free->displayedLines().size() > 2);
        QVERIFY(!free->displayedLines().last().endsWith(QChar(0x2026)));
        // Blanks are removed from both sides, so the check is that no letter is lost, whatever
        // happens to the spaces where a line ends.
        QCOMPARE(free->displayedLines().join(QString()).remove(QLatin1Char(' ')),
                 QString(longName).remove(QLatin1Char(' ')));

        limited->startEditing();
        QTRY_VERIFY(limited->editor()->hasFocus());
        // Two lines are expected, and the bounds of 1.5 and 2.5 leave half a line for margins and
        // rounding. With a line spacing of 16, the editor has to be more than 24 and less than 40
        // pixels high.
        const qreal lineHeight = QFontMetricsF(limited->editor()->font()).lineSpacing();
        QVERIFY2(limited->editor()->height() < 2.5 * lineHeight,
                 qPrintable(QString::number(limited->editor()->height())));
        QVERIFY(limited->editor()->height() > 1.5 * lineHeight);
    }

    // A name is a single paragraph, so line breaks must be kept out on both ways in: the keyboard
    // and the clipboard.
    void theFieldMakesNoLineBreaks()
    {
        Window host;
        auto *field = new EditableNameField(QStringLiteral("Name"));
        host.layout->addWidget(field);
        QVERIFY(host.show());
        field->startEditing();
        QTRY_VERIFY(field->editor()->hasFocus());
        QTest::keyClicks(field->editor(), QStringLiteral("One"));
        // Return and the keypad's Enter are different keys in Qt, so both are tried. Neither may
        // add a character, and neither ends the edit.
        QTest::keyClick(field->editor(), Qt::Key_Return);
        QTest::keyClick(field->editor(), Qt::Key_Enter);
        QCOMPARE(field->text(), QStringLiteral("One"));
        QVERIFY(field->isEditing());
        // Carriage return and line feed are replaced one by one. The "\n" becomes one space and
        // the "\r\n" two, so "One" followed by this text gives "One two three" with two spaces at
        // the end.
        QApplication::clipboard()->setText(QStringLiteral(" two\nthree\r\n"));
        static_cast<QPlainTextEdit *>(field->editor())->paste();
        QCOMPARE(field->text(), QStringLiteral("One two three  "));
    }

    // A name set from code must not come back as an edit; otherwise a caller that stores each edit
    // and shows the stored name would answer itself. The field is not shown here, as its texts and
    // accessibility data have to be right without a window.
    void theCallersStringArrivesQuietly()
    {
        EditableNameField field(QStringLiteral("Name"));
        QSignalSpy edited(&field, &EditableNameField::textEdited);
        field.setText(QStringLiteral("From the model"));
        QCOMPARE(field.nameButton()->text(), QStringLiteral("From the model"));
        QCOMPARE(edited.size(), 0);
        QCOMPARE(field.pencilButton()->toolTip(), QStringLiteral("Edit name"));
        QCOMPARE(field.pencilButton()->accessibleName(), QStringLiteral("Edit name"));
        QCOMPARE(field.nameButton()->accessibleDescription(), QStringLiteral("Edits the name"));
        // Assistive technology must see a button, since activating the name starts the edit; a
        // plain text role would hide that.
        QCOMPARE(QAccessible::queryAccessibleInterface(field.nameButton())->role(), QAccessible::Button);
    }

    // Follows one copy from click to reset, and checks the icon, colour, tooltip and accessible
    // name at both ends.
    void aSuccessfulCopyConfirmsFor1400Milliseconds()
    {
        RecordingAnnouncer announcer;
        int copies = 0;
        // The callback does the copying and reports success. This one returns true and counts its
        // calls, so the test can tell that a click runs it exactly once.
        CopyFeedbackButton button(
            QStringLiteral("Copy output"), QStringLiteral("Copied output"),
            [&copies] { return ++copies > 0; }, announcer);
        ManualClock clock;
        // The clock has to be in place before the click that starts the countdown. From then on
        // time passes only through advance(), so the test can check the last millisecond without
        // waiting.
        button.setClock(clock);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // Kept to compare with after the reset: the button has to return to precisely this colour.
        const QColor idle = button.currentForeground();
        QCOMPARE(button.currentSymbolName(), QStringLiteral("doc.on.doc"));
        QCOMPARE(button.toolTip(), QStringLiteral("Copy output"));

        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(copies, 1);
        QVERIFY(button.isCopied());
        QCOMPARE(button.currentSymbolName(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(button.property("symbolName").toString(), QStringLiteral("checkmark.circle.fill"));
        QCOMPARE(button.currentForeground(), Theme::color(ColorScheme::light, ThemeColor::green));
        QCOMPARE(button.toolTip(), QStringLiteral("Copied"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Copied"));
        // The announcement is the longer text given to the constructor, which says what was
        // copied, while the tooltip and the accessible name show the short "Copied".
        QCOMPARE(announcer.announcements, QStringList{QStringLiteral("Copied output")});

        // At 1,399 ms the confirmation still stands, and one more millisecond makes 1,400 and ends
        // it. The reset itself is silent, so the count of announcements stays at 1.
        clock.advance(1399);
        QVERIFY(button.isCopied());
        clock.advance(1);
        QVERIFY(!button.isCopied());
        QCOMPARE(button.currentSymbolName(), QStringLiteral("doc.on.doc"));
        QCOMPARE(button.toolTip(), QStringLiteral("Copy output"));
        QCOMPARE(button.currentForeground(), idle);
        QCOMPARE(announcer.announcements.size(), 1);
    }

    void aFailedCopyChangesNothing()
    {
        RecordingAnnouncer announcer;
        // A callback that returns false stands for a copy that failed. The button must not claim
        // success, so it shows no checkmark, makes no announcement and leaves no reset pending.
        CopyFeedbackButton button(
            QStringLiteral("Copy"), QStringLiteral("Copied"), [] { return false; }, announcer);
        button.click();
        QVERIFY(!button.isCopied());
        QVERIFY(!button.isResetPending());
        QVERIFY(announcer.announcements.isEmpty());
        QCOMPARE(button.toolTip(), QStringLiteral("Copy"));
    }

    // Each copy announces again and holds the checkmark for 1.4 s from that copy.
    void aSecondCopyAnnouncesAgainAndRestartsTheConfirmation()
    {
        RecordingAnnouncer announcer;
        CopyFeedbackButton button(
            QStringLiteral("Copy"), QStringLiteral("Copied token"), [] { return true; }, announcer);
        ManualClock clock;
        button.setClock(clock);
        button.show();
        button.setFocus();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        // The first copy comes from click() and the second from the Space key, so the restart is
        // checked for the keyboard too. The button was given the focus above for that.
        button.click();
        // Times counted from the first copy: the second falls at 700 ms, and the checks at 1,600,
        // 2,099 and 2,100 ms. Had the first countdown gone on, the checkmark would be gone at
        // 1,400 ms. Counted from the second copy, the same checks stand at 900, 1,399 and 1,400
        // ms.
        clock.advance(700);
        QTest::keyClick(&button, Qt::Key_Space);
        QCOMPARE(announcer.announcements,
                 (QStringList{QStringLiteral("Copied token"), QStringLiteral("Copied token")}));
        clock.advance(900); // past 1.4 s after the first copy
        QVERIFY(button.isCopied());
        clock.advance(499);
        QVERIFY(button.isCopied());
        clock.advance(1); // 1.4 s after the second
        QVERIFY(!button.isCopied());
    }

    void leavingTheScreenEndsTheConfirmationAtOnce()
    {
        RecordingAnnouncer announcer;
        QWidget screen;
        // The button is a child of `screen`, which deletes it and, when hidden, hides it as well.
        // The widget that is hidden below is the parent, as when a user moves to another page.
        auto *button = new CopyFeedbackButton(
            QStringLiteral("Copy"), QStringLiteral("Copied"), [] { return true; }, announcer, nullptr,
            &screen);
        screen.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen));
        button->click();
        QVERIFY(button->isCopied());
        // The checks follow at once, with no wait and no clock, so it is the hiding that ends the
        // confirmation. A reset left pending would fire later on a button nobody sees.
        screen.hide();
        QVERIFY(!button->isCopied());
        QVERIFY(!button->isResetPending());
    }

    void copyingToThePasteboard_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QStringLiteral("Three findings.\nAnd a second line.");
        QTest::newRow("empty") << QString();
    }
    void copyingToThePasteboard()
    {
        QFETCH(QString, text);
        // Puts known text on the clipboard first, so that a copy that did nothing would leave
        // "before" there and fail, in the empty row too.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QVERIFY(copyStringToPasteboard(text));
        QCOMPARE(QApplication::clipboard()->text(), text);
        // For the empty row, text() alone cannot tell an empty string from a clipboard with
        // nothing on it. hasText() requires that a text was really put there.
        QVERIFY(QApplication::clipboard()->mimeData()->hasText());
    }

    void theEmptyDetailShowsItsThreeTexts()
    {
        const QString message = QStringLiteral("Pick one from the list, or press Ctrl+N to create a new "
                                               "prompt. A longer message wraps onto further "
                                               "lines and stays centred under the title.");
        EmptyDetailView view(QStringLiteral("text.alignleft"), QStringLiteral("Select a prompt"), message);
        view.resize(700, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.icon(), QStringLiteral("text.alignleft"));
        QCOMPARE(view.title(), QStringLiteral("Select a prompt"));
        QCOMPARE(view.message(), message);
        // The view is 700 pixels wide, but the message keeps to its own maximum and has to wrap.
        // The next check, a height of more than two line spacings, proves that it did.
        QVERIFY(view.messageLabel()->width() <= EmptyDetailView::messageMaximumWidth);
        QVERIFY(view.messageLabel()->height() > 2 * view.messageLabel()->fontMetrics().lineSpacing());
        QVERIFY(view.messageLabel()->alignment() & Qt::AlignHCenter);
        // The narrower message stands centred under the title, not at the leading edge.
        const QRect messageArea = view.messageLabel()->geometry();
        QVERIFY2(
            qAbs(messageArea.center().x() - view.rect().center().x()) <= 1,
            qPrintable(QStringLiteral("message at %1..%2").arg(messageArea.left()).arg(messageArea.right())));
        // Gives the symbols in the view that could not be resolved to an image. An empty list
        // means that the icon's name is a known one.
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(view).isEmpty());
    }

    void theLoadingDetailShowsTheMarkOrItsFallback()
    {
        RunHistoryLoadingDetailView loading;
        loading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&loading));
        // Built with its defaults, the view has to find its image. The other half of the test asks
        // for a name that does not exist.
        QVERIFY(loading.showsMarkImage());
        QVERIFY(loading.indicator()->isSpinning());
        QCOMPARE(loading.indicator()->accessibleName(), QStringLiteral("Loading run"));
        // findChildren() returns direct children in the order in which they were added, so the
        // comparison fixes the order of the two texts as well as their wording, and it fails if a
        // third label appears.
        QStringList texts;
        for (const QLabel *label : loading.findChildren<QLabel *>())
            texts.append(label->text());
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("Loading run"),
                              QStringLiteral("Preparing the output, artifacts, and request details.")}));
        // The spinner must stop with the view, so that an animation nobody sees does not keep
        // running.
        loading.hide();
        QVERIFY(!loading.indicator()->isSpinning());

        // With an image that cannot be found, the view falls back to a symbol. The view is not
        // shown, so the choice has to be made during construction.
        RunHistoryLoadingDetailView withoutMark(nullptr, QStringLiteral("NoSuchImage"));
        QVERIFY(!withoutMark.showsMarkImage());
        // Looks for the fallback by the `symbolName` property, the same tag the copy button sets.
        // One tagged child is enough, and `|=` keeps the result once it is found.
        bool fallbackTagged = false;
        for (const QWidget *child : withoutMark.findChildren<QWidget *>())
            fallbackTagged |=
                child->property("symbolName").toString() == QLatin1String("clock.arrow.circlepath");
        QVERIFY(fallbackTagged);
    }

    // Showing the model's query is not an edit; the clear button is there only with a query. The
    // list's button is a Tab stop that Return leaves alone; run history's also takes clicks and Return.
    void theSearchFieldShowsTheQueryQuietly_data()
    {
        QTest::addColumn<bool>("onlyFromTab");
        QTest::newRow("list") << true;
        QTest::newRow("run history") << false;
    }
    // The caller owns the query: showQuery() puts its text into the field, and the line edit and
    // the clear button report back through their own signals.
    void theSearchFieldShowsTheQueryQuietly()
    {
        QFETCH(bool, onlyFromTab);
        Window host;
        SearchField::Look look;
        look.clearOnlyFromTab = onlyFromTab;
        auto *field = new SearchField(look);
        host.layout->addWidget(field);
        QVERIFY(host.show());
        // QLineEdit emits textEdited for typing but not for setText(), so this count separates the
        // user's edits from queries shown by code.
        QSignalSpy edited(field->lineEdit(), &QLineEdit::textEdited);
        QSignalSpy cleared(field->clearButton(), &QAbstractButton::clicked);

        // isHidden() is asked rather than isVisible(), because it tells whether the button itself
        // was hidden, whatever the state of its window.
        field->showQuery(QString());
        QVERIFY(field->clearButton()->isHidden());
        field->showQuery(QStringLiteral("draft"));
        QCOMPARE(field->lineEdit()->text(), QStringLiteral("draft"));
        QVERIFY(!field->clearButton()->isHidden());
        QCOMPARE(field->clearButton()->accessibleName(), QStringLiteral("Clear search"));
        QCOMPARE(field->clearButton()->focusPolicy(), onlyFromTab ? Qt::TabFocus : Qt::StrongFocus);

        QTest::keyClicks(field->lineEdit(), QStringLiteral("s"));
        QCOMPARE(edited.size(), 1);
        // The focus is given with the reason Tab, which suits both rows: a button with the policy
        // TabFocus does not take focus from a click.
        field->clearButton()->setFocus(Qt::TabFocusReason);
        // Return does nothing in the list's look and clicks in run history's; Space clicks in
        // both. The counts are therefore 0 and then 1 for the list, and 1 and then 2 for run
        // history.
        QTest::keyClick(field->clearButton(), Qt::Key_Return);
        QCOMPARE(cleared.size(), onlyFromTab ? 0 : 1);
        QTest::keyClick(field->clearButton(), Qt::Key_Space);
        QCOMPARE(cleared.size(), onlyFromTab ? 1 : 2);
        field->showQuery(QString());
        QCOMPARE(field->lineEdit()->text(), QString());
        QVERIFY(field->clearButton()->isHidden());
        // Still the single "s" that was typed. Neither showQuery() nor the clear button counted as
        // an edit, so a caller has to listen to the button as well to learn that the query was
        // cleared.
        QCOMPARE(edited.size(), 1);
    }

    // One label for every place that cuts a line: what it draws at a width, and what a tooltip and a
    // screen reader get, for each kind of place.
    void theElidedLabelCutsEachWayItIsAskedTo_data()
    {
        const QString path = QStringLiteral("/home/someone/Documents/Research/artifacts/2024/final");
        const QString lines = QStringLiteral("First line of notes\nsecond line");
        const QString longText = QString(3000, QLatin1Char('x'));
        // Two variations on ready-made options: the defaults with the cut moved to the middle, and
        // the detail look with its tooltip shown even when nothing is cut.
        ElidedLabel::Options middle;
        middle.elide = Qt::ElideMiddle;
        ElidedLabel::Options always = ElidedLabel::detailText(Qt::ElideMiddle);
        always.toolTip = ElidedLabel::ToolTip::always;

        // `start` and `end` are a prefix and a suffix of what is drawn, because the exact place of
        // a cut depends on the font. `cut` tells whether the width shortened the text, and `name`
        // is what a screen reader gets.
        QTest::addColumn<QString>("text");
        QTest::addColumn<ElidedLabel::Options>("options");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("cut");
        const auto ellipsis = QString(QChar(0x2026));
        // 2,000 pixels are more than the path needs, so the whole of it is both prefix and suffix,
        // and no tooltip is due.
        QTest::newRow("fits") << path << ElidedLabel::Options() << 2000 << path << path << QString() << path
                              << false;
        QTest::newRow("end") << path << ElidedLabel::Options() << 120 << "/home" << ellipsis << QString()
                             << path << true;
        QTest::newRow("middle") << path << middle << 160 << "/home"
                                << "final" << QString() << path << true;
        // The line break is drawn as a space, so the text stays on one line, while the accessible
        // name keeps the break as it was set.
        QTest::newRow("breaks as spaces")
            << lines << ElidedLabel::Options() << 2000 << "First line of notes second"
            << "line" << QString() << lines << false;
        // The row look draws the first line and an ellipsis for the rest. `cut` stays false
        // because the width had room: the ellipsis marks a further line, not a lack of space. This
        // look sets neither a tooltip nor an accessible name.
        QTest::newRow("first line") << lines << ElidedLabel::rowText() << 2000 << "First line of notes"
                                    << "notes" + ellipsis << QString() << QString() << false;
        QTest::newRow("detail fits") << path << ElidedLabel::detailText(Qt::ElideMiddle) << 2000 << path
                                     << path << QString() << path << false;
        // The same look as in the row above, now too narrow: the tooltip appears with the full
        // path because the drawn one lost its middle.
        QTest::newRow("detail cut") << path << ElidedLabel::detailText(Qt::ElideMiddle) << 160 << "/home"
                                    << "final" << path << path << true;
        // Of the 3,000 characters, the tooltip and the accessible name get the first 2,000. The
        // label's own text() is still the full string, which the test checks at its end.
        QTest::newRow("detail keeps 2,000")
            << longText << ElidedLabel::detailText(Qt::ElideRight) << 200 << "xxx" << ellipsis
            << longText.left(2000) << longText.left(2000) << true;
        QTest::newRow("always a tooltip") << path << always << 2000 << path << path << path << path << false;
    }
    void theElidedLabelCutsEachWayItIsAskedTo()
    {
        QFETCH(QString, text);
        QFETCH(ElidedLabel::Options, options);
        QFETCH(int, width);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, toolTip);
        QFETCH(QString, name);
        QFETCH(bool, cut);
        ElidedLabel label(text, Theme::font(TextStyle::caption), ThemeColor::secondaryLabel, options);
        label.resize(width, label.sizeHint().height());
        // Shown, so that it hears of its width.
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // The text as it is drawn at this width, after line breaks, escapes and the ellipsis. It
        // is measured below with the label's own font, so an ellipsis that did not fit would be
        // noticed.
        const QString shown = label.shownText();
        QVERIFY2(shown.startsWith(start) && shown.endsWith(end), qPrintable(shown));
        QVERIFY(!shown.contains(QLatin1Char('\n')));
        QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= width);
        QCOMPARE(label.isTruncated(width), cut);
        QCOMPARE(label.toolTip(), toolTip);
        QCOMPARE(label.accessibleName(), name);
        QCOMPARE(label.text(), text);
    }

    // Every name a screen paints goes through the label: a direction control in it is painted as
    // its escape in every way of showing a line, so "Invoice \u202egpj.exe" never reads "Invoice
    // exe.jpg", while the characters a script is written with (a non-joiner, an emoji's joiner) and
    // the text the screen set are left as they are.
    void theElidedLabelPaintsDirectionControlsAsEscapes()
    {
        // The ampersand is part of the check: it has to be painted as it stands and not be taken
        // for the mark of a keyboard shortcut.
        const QString spoofed = QStringLiteral("Invoice \u202egpj.exe\u202c & Co");
        const QString painted = QStringLiteral("Invoice \\u202egpj.exe\\u202c & Co");
        // U+200C, the non-joiner, shapes the Persian word and must survive. U+2067 and U+2069 at
        // the end control direction and must come out as escapes. A filter that caught invisible
        // characters in general would damage the word.
        const QString persian =
            QStringLiteral("\u06af\u0632\u0627\u0631\u0634\u200c\u0647\u0627 \u2067\u2069");
        const QString persianPainted =
            QStringLiteral("\u06af\u0632\u0627\u0631\u0634\u200c\u0647\u0627 \\u2067\\u2069");
        // Four ways of showing a line, each tried with both texts. The fitted one sets its text at
        // a size of its own, so it could miss the escaping that the others have.
        const QList<ElidedLabel::Options> ways = {ElidedLabel::Options(), ElidedLabel::rowText(),
                                                  ElidedLabel::detailText(Qt::ElideMiddle),
                                                  ElidedLabel::fitted(2, 0.8)};
        for (const ElidedLabel::Options &options : ways) {
            for (const auto &[text, expected] :
                 {std::pair{spoofed, painted}, std::pair{persian, persianPainted}}) {
                ElidedLabel label(text, Theme::font(TextStyle::body), ThemeColor::label, options);
                // A fitted label has a height that depends on its width. Where heightForWidth()
                // gives no positive value, the size hint supplies the height instead. 1,000 pixels
                // leave room for the whole text, so an ellipsis cannot hide an escape.
                label.resize(1000, label.heightForWidth(1000) > 0 ? label.heightForWidth(1000)
                                                                  : label.sizeHint().height());
                QCOMPARE(label.text(), text);
                QCOMPARE(label.shownText(), expected);
                // A right-to-left text reaches the engine in runs of one direction each.
                if (text == spoofed)
                    QCOMPARE(paintedTexts(label).join(QString()), expected);
            }
        }
        // The label starts with harmless text and gets the other one later, so setText() has to
        // escape just as the constructor does.
        ElidedLabel label(QStringLiteral("plain"), Theme::font(TextStyle::body), ThemeColor::label);
        label.setText(spoofed);
        QCOMPARE(label.shownText(), painted);
    }

    // Asked to, a label cuts after a whole word, at any width; only a first word too long for the
    // width is cut inside.
    void theElidedLabelCutsAtWordEnds()
    {
        const QString text = QStringLiteral("Choose the AI backend for this profile");
        const QChar ellipsis(0x2026);
        ElidedLabel::Options options = ElidedLabel::detailText(Qt::ElideRight);
        // The one option that differs from the plain detail look, which may cut inside a word.
        options.wordEnds = true;
        ElidedLabel label(text, Theme::font(13, QFont::Normal), ThemeColor::secondaryLabel, options);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        int cuts = 0;
        // Goes through 91 widths, from 30 to 300 pixels in steps of 3, so the cut falls at many
        // places: inside words, at their ends and within the first one. Widths at which the whole
        // text fits are passed over.
        for (int width = 30; width <= 300; width += 3) {
            label.resize(width, label.sizeHint().height());
            const QString shown = label.shownText();
            if (shown == text)
                continue;
            ++cuts;
            QVERIFY2(shown.endsWith(ellipsis), qPrintable(shown));
            // Without its ellipsis, the drawn text has to be a true beginning of the original.
            // Take "Choose the…": ten characters are kept, and the character at index 10 of the
            // text is the space after "the", so the cut stands at the end of a word.
            const QString kept = shown.chopped(1);
            QVERIFY2(text.startsWith(kept), qPrintable(shown));
            QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= width);
            // After a whole word, unless the first word alone is too long.
            if (kept.contains(u' '))
                QVERIFY2(text.at(kept.size()) == u' ', qPrintable(shown));
            QCOMPARE(label.toolTip(), text);
        }
        // Keeps the test from passing idly. If the text fitted at nearly every width, the checks
        // in the loop would hardly run.
        QVERIFY(cuts > 20);
    }

    // A row's first line reads only the start of a long text, and marks that more follows.
    void theFirstLineStopsAtAnyLineBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        const auto ellipsis = QString(QChar(0x2026));
        QTest::newRow("one line") << "Plain"
                                  << "Plain";
        // An empty text stays empty, since nothing follows that an ellipsis could mark.
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("newline") << "a\nb"
                                 << "a" + ellipsis;
        // "\r\n" counts as one cut: the line ends before the "\r" and gets a single ellipsis.
        QTest::newRow("return") << "a\r\nb"
                                << "a" + ellipsis;
        QTest::newRow("line separator") << QStringLiteral("a\u2028b") << "a" + ellipsis;
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << "a" + ellipsis;
        // With a break at the very start, the first line is empty and the ellipsis stands alone,
        // so the row still shows that there is text.
        QTest::newRow("leading break") << "\nb" << ellipsis;
        // 1,500 characters without any break are more than the limit, so the text is cut at
        // `firstLineCharacters`, and the ellipsis is added on top of that number.
        QTest::newRow("long") << QString(1500, QLatin1Char('y'))
                              << QString(ElidedLabel::firstLineCharacters, QLatin1Char('y')) + ellipsis;
    }
    void theFirstLineStopsAtAnyLineBreak()
    {
        QFETCH(QString, text);
        QFETCH(QString, line);
        QCOMPARE(ElidedLabel::firstLine(text), line);
    }

    // A dashboard figure shrinks before it is cut, and keeps the height of its full size.
    void aFittedLabelShrinksThenCuts()
    {
        // One line that may shrink to half its size. If the figure were 200 pixels wide at full
        // size, 160 pixels would be reached with a smaller font, but 60 would need 0.3 of the
        // size, so there it is cut.
        ElidedLabel label(QStringLiteral("123,456,789"), Theme::font(28, QFont::Bold), ThemeColor::label,
                          ElidedLabel::fitted(1, 0.5));
        const QFontMetricsF full(label.font());
        const qreal natural = full.horizontalAdvance(label.text());
        // One pixel more than the natural width leaves the font untouched: the label shrinks when
        // it must, not merely because it can.
        QCOMPARE(label.fittedFont(natural + 1), label.font());
        QVERIFY(!label.isTruncated(natural + 1));
        const QFont smaller = label.fittedFont(natural * 0.8);
        QVERIFY(smaller.pixelSize() < label.font().pixelSize());
        QVERIFY(!label.isTruncated(natural * 0.8));
        QVERIFY(label.isTruncated(natural * 0.3));
        // The height comes from the full-size font even where a smaller one is drawn, so a row of
        // figures does not change its height when one of them shrinks.
        QCOMPARE(label.heightForWidth(int(natural * 0.8)), int(std::ceil(full.height())));
        QVERIFY(label.hasHeightForWidth());
    }

    // A label keeps the fonts it fitted; after its text or font changes, each width must give what
    // a new label with the same text and font gives, also at widths it was asked before.
    void aFittedLabelFollowsItsTextAndFont()
    {
        struct Step {
            QString text;
            QFont font;
        };
        const QFont large = Theme::font(28, QFont::Bold);
        const QFont small = Theme::font(15, QFont::Normal);
        // From step to step either the text or the font changes, never both, so a stored font that
        // survives one kind of change is found. The third and fourth steps share their text and
        // differ in the font alone.
        const QList<Step> steps{
            {QStringLiteral("12,345 runs in the last 30 days"), large},
            {QStringLiteral("1 run"), large},
            {QStringLiteral("Claude Code, Codex CLI, Gemini CLI and two more providers"), large},
            {QStringLiteral("Claude Code, Codex CLI, Gemini CLI and two more providers"), small},
            {QStringLiteral("\u00dcbersetzungsl\u00e4ufe: 87\u00a0%"), small},
        };
        // 260 and 400 come twice, so the second request can be answered from what was kept, after
        // other widths in between. 140.5 checks a width that is not a whole number.
        const QList<qreal> widths{400, 260, 140.5, 90, 40, 260, 400};
        ElidedLabel label(QString(), large, ThemeColor::label, ElidedLabel::fitted(2, 0.5));
        for (const Step &step : steps) {
            label.setText(step.text);
            label.setFont(step.font);
            // The reference is built anew for each step and so has no fonts kept from an earlier
            // text or font. Any difference from `label` comes from what `label` still remembers.
            ElidedLabel fresh(step.text, step.font, ThemeColor::label, ElidedLabel::fitted(2, 0.5));
            for (const qreal width : widths) {
                const QFont expected = fresh.fittedFont(width);
                QCOMPARE(label.fittedFont(width), expected);
                QCOMPARE(label.fittedFont(width).pixelSize(), expected.pixelSize());
                QCOMPARE(label.heightForWidth(int(width)), fresh.heightForWidth(int(width)));
            }
        }
    }

    void reclaimingTheTitleBarLeavesTheContentAlone()
    {
        QWidget content;
        // Four different margins, so that a change to any side, or two sides swapped, would show.
        content.setContentsMargins(3, 4, 5, 6);
        // The very widget passed in comes back, not a wrapper around it, so a caller can go on
        // using the pointer it had.
        QCOMPARE(reclaimHiddenTitleBar(&content), &content);
        QCOMPARE(content.contentsMargins(), QMargins(3, 4, 5, 6));
    }

    // Each control shows where the keyboard is with a ring that stands 3:1 from what it covers, in
    // light and in dark: the search field (its text field is frameless), and the trigger chips also
    // while selected (an accent fill under an accent ring would hide it).
    void theFocusRingStandsOut_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("search field") << QStringLiteral("search");
        QTest::newRow("event chip") << QStringLiteral("eventChip");
        QTest::newRow("selected event chip") << QStringLiteral("selectedEventChip");
        QTest::newRow("selected file-type chip") << QStringLiteral("selectedFileTypeChip");
        QTest::newRow("name while edited") << QStringLiteral("editedName");
    }
    void theFocusRingStandsOut()
    {
        QFETCH(QString, control);
        QWidget panel;
        auto *column = new QVBoxLayout(&panel);
        // Leaves free space around the control: a ring may be drawn outside it, and the count
        // below reaches three pixels beyond its edge.
        column->setContentsMargins(20, 20, 20, 20);
        // Holds the focus while the idle picture is taken. Without it the control itself could
        // have the focus by then, and the two pictures would not differ.
        auto *park = new QPushButton(QStringLiteral("Elsewhere"), &panel);
        column->addWidget(park);
        // `shown` is the widget placed in the panel, whose surroundings are measured, and
        // `focused` is the one that takes the keyboard. They are the same for a chip, but the
        // search field and the name pass the focus to an inner editor.
        QWidget *shown = nullptr;
        QWidget *focused = nullptr;
        if (control == QLatin1String("search")) {
            auto *field = new SearchField(SearchField::Look{}, &panel);
            field->lineEdit()->setPlaceholderText(QStringLiteral("Search"));
            shown = field;
            focused = field->lineEdit();
        } else if (control == QLatin1String("editedName")) {
            auto *name = new EditableNameField(QStringLiteral("Untitled Prompt"), 2, &panel);
            name->setText(QStringLiteral("Weekly"));
            shown = name;
            focused = name->editor();
        } else {
            const bool fileType = control == QLatin1String("selectedFileTypeChip");
            auto *chip = new TriggerEditorParts::SelectionChip(
                fileType ? QStringLiteral("All file types") : QStringLiteral("Added"),
                fileType ? QStringLiteral("square.grid.2x2") : QStringLiteral("plus.circle"), &theme, &panel,
                fileType ? TriggerEditorParts::SelectionChip::Look::fileType
                         : TriggerEditorParts::SelectionChip::Look::event);
            // Every chip row but "eventChip" is selected, and so has the accent fill that the ring
            // must stand out from.
            chip->setSelectedState(control != QLatin1String("eventChip"));
            shown = chip;
            focused = chip;
        }
        column->addWidget(shown);
        column->addStretch();
        panel.resize(320, 160);
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        QCoreApplication::processEvents();

        park->setFocus(Qt::TabFocusReason);
        // One call gives the panel in both schemes, so a single change of focus serves the light
        // and the dark comparison.
        const auto idle = ScreenshotRenderer::renderShown(
            panel, QStringLiteral("focus-") + control + QStringLiteral("-idle"), theme);
        // Null for the search field and the chips. The name's editor is opened by startEditing(),
        // so giving it the focus directly is not enough there.
        auto *name = qobject_cast<EditableNameField *>(shown);
        if (name)
            name->startEditing();
        else
            focused->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(focused->hasFocus());
        const auto ringed = ScreenshotRenderer::renderShown(panel, QStringLiteral("focus-") + control, theme);
        // The edited name's text moves a little from the shown name's: only its edge is counted.
        const QRect edge = name ? QRect(focused->mapTo(&panel, QPoint(0, 0)), focused->size()) : QRect();
        // For the name, just the editor's own rectangle is looked at; for the others, the control
        // and three pixels around it.
        const QRect area = name ? edge : shown->geometry().adjusted(-3, -3, 3, 3);
        // For the name, the pixels inside are taken off again, which leaves a frame three pixels
        // wide. With an editor of 200 x 40 that is 8,000 minus 194 x 34, or 1,404 pixels to look
        // at, and 240 of them have to stand out. For the other controls the whole area counts.
        const auto count = [&](const QImage &before, const QImage &after) {
            const int all = ringPixels(before, after, area);
            return name ? all - ringPixels(before, after, edge.adjusted(3, 3, -3, -3)) : all;
        };
        // At least a one-pixel line around half the control's edge.
        const int needed = name ? edge.width() + edge.height() : shown->width() + shown->height();
        // The schemes are judged apart, so a ring that is clear in light cannot make up for one
        // that is lost in dark.
        const int light = count(idle.light, ringed.light);
        const int dark = count(idle.dark, ringed.dark);
        QVERIFY2(light >= needed, qPrintable(QStringLiteral("light: %1 of %2").arg(light).arg(needed)));
        QVERIFY2(dark >= needed, qPrintable(QStringLiteral("dark: %1 of %2").arg(dark).arg(needed)));
    }

    void rendersInLightAndDark()
    {
        RecordingAnnouncer announcer;
        QWidget panel;
        auto *column = new QVBoxLayout(&panel);
        column->setContentsMargins(24, 20, 24, 20);
        column->setSpacing(14);
        // One name in each state: two lines at most, empty with its placeholder, and open for
        // editing. Together with the three buttons below, one picture covers them side by side.
        auto *named = new EditableNameField(QStringLiteral("Untitled Prompt"), 2);
        named->setText(QStringLiteral("Summarize the weekly research notes for the team"));
        auto *empty = new EditableNameField(QStringLiteral("Untitled Prompt"));
        auto *editing = new EditableNameField(QStringLiteral("Untitled Snippet"));
        editing->setText(QStringLiteral("Signature"));
        column->addWidget(named);
        column->addWidget(empty);
        column->addWidget(editing);
        auto *buttons = new QHBoxLayout;
        auto *idle = new CopyFeedbackButton(
            QStringLiteral("Copy output"), QStringLiteral("Copied output"), [] { return true; }, announcer);
        auto *copied = new CopyFeedbackButton(
            QStringLiteral("Copy output"), QStringLiteral("Copied output"), [] { return true; }, announcer);
        auto *large = new CopyFeedbackButton(
            QStringLiteral("Copy output"), QStringLiteral("Copied output"), [] { return true; }, announcer);
        // Gives this button a larger and bolder symbol than the other two, so the picture shows
        // that the button follows the size of its symbol.
        large->setSymbolFont(17, SymbolWeight::semibold);
        buttons->addWidget(idle);
        buttons->addWidget(copied);
        buttons->addWidget(large);
        buttons->addStretch();
        column->addLayout(buttons);
        column->addStretch();
        panel.show();
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        // Both states are set once the window is active, as the editor needs that for its focus.
        // The checkmark lasts 1.4 s, so the picture has to follow this click closely to show it.
        copied->click();
        editing->startEditing();
        QTRY_VERIFY(editing->editor()->hasFocus());
        ScreenshotRenderer::render(panel, QStringLiteral("shared-controls"), QSize(420, 300), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(panel).isEmpty());

        // A second picture with the placeholders for the detail area side by side. The row layout
        // belongs to `details`, which takes ownership of the widgets added to it.
        QWidget details;
        auto *row = new QHBoxLayout(&details);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(
            new EmptyDetailView(QStringLiteral("text.alignleft"), QStringLiteral("Select a prompt"),
                                QStringLiteral("Pick one from the list, or press Ctrl+N to create a new "
                                               "prompt.")));
        row->addWidget(new RunHistoryLoadingDetailView);
        row->addWidget(new EmptyDetailView(QStringLiteral("clock"), QStringLiteral("Select a run"),
                                           QStringLiteral("Choose a run from the list to see its output and "
                                                          "transcript.")));
        ScreenshotRenderer::render(details, QStringLiteral("detail-placeholders"), QSize(1080, 420), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(details).isEmpty());
    }
};

// Provides main() with an application object and runs the test slots. The class is declared in a
// .cpp file, so the meta-object code generated for its Q_OBJECT has to be included below it.
QTEST_MAIN(tst_SharedControls)
#include "tst_SharedControls.moc"
