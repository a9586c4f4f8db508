// The help screen offscreen: the topic grid and its selection, fresh pages per topic, the minified
// paddings, the blocks' layout rules, literal texts, the demo cards and launcher against a
// recording manager, the links, keyboard use, accessible names and the PNGs of every page.
#include "AccessibleTree.h"
#include "HelpScreenFixture.h"
#include "ScreenParts.h"

#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/CardGridLayout.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Help/GuidedDemoWidgets.h"
#include "Views/Help/HelpBlocks.h"
#include "Views/Help/HelpContent.h"
#include "Views/Help/HelpLinks.h"
#include "Views/Help/HelpOverviewWidgets.h"
#include "Views/Help/HelpTopicGrid.h"
#include "Views/Help/HelpView.h"
#include "Views/Help/HelpViewModel.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// Gives the page now shown. Choosing another topic replaces both the scroll area and its page, so
// fetch this again after each `select` and don't keep the old pointer.
QWidget *page(const HelpView &view)
{
    return view.pageArea()->widget();
}

// Shows `view` at `size` and lets its layouts settle.
bool showAt(HelpView &view, QSize size)
{
    // The size is set before showing, so the first layout already uses it. A window that isn't
    // exposed in time is reported as false and left to the caller's QVERIFY, because that macro
    // returns without a value and can't be used in a function returning bool.
    view.resize(size);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        return false;
    QCoreApplication::processEvents();
    return true;
}

// Goes through a real click on the chip, so grid, model and page swap are all exercised, unlike a
// call to the model's `selectTopic`. The events are then processed so that the new page is laid
// out before it is measured.
void select(HelpView &view, HelpTopic topic)
{
    QTest::mouseClick(view.topicGrid()->chip(topic), Qt::LeftButton);
    QCoreApplication::processEvents();
}

// Collects labels at any depth, hidden ones included, since `findChildren` doesn't look at
// visibility.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts.append(label->text());
    return texts;
}

// Every string a page shows from its data.
QStringList pageTexts(HelpTopic topic)
{
    // Gathers the expected strings from the data and not from widgets, so a text that the view
    // drops is missed by the comparison in `everyPageShowsItsTextsLiterally`. A note is taken only
    // together with its example.
    const HelpPageContent content = HelpPages::forTopic(topic);
    QStringList texts{content.title, content.subtitle};
    for (const HelpSectionContent &section : content.sections) {
        texts.append(section.title);
        for (const HelpReferenceRow &row : section.rows)
            texts << row.term << row.detail;
        texts += section.bullets;
        if (!section.example.isEmpty())
            texts << section.example << section.note;
    }
    return texts;
}

// Places a nested widget in the coordinates of an outer one, as needed to find it in an image of
// the whole view. `ancestor` must really be a parent, direct or not, for `mapTo` to work.
QRect geometryIn(const QWidget *widget, const QWidget *ancestor)
{
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

// Each channel may differ by up to 29, which leaves room for smoothed edges: 100 matches 129 but
// not 130. Alpha is ignored.
bool nearColour(const QColor &pixel, const QColor &colour)
{
    return qAbs(pixel.red() - colour.red()) < 30 && qAbs(pixel.green() - colour.green()) < 30 &&
           qAbs(pixel.blue() - colour.blue()) < 30;
}

// Qt's accessibility cache owns the returned interface, so callers must not delete it.
QAccessibleInterface *accessible(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace

// Drives a real `HelpView` and measures what it shows. A typical test builds a fixture and a view,
// shows it at a fixed size, clicks a chip and then looks for the new page's widgets by type or
// object name. The fixture is declared before the view because the view is given pointers to its
// manager and opener and has to be destroyed first. `theme` is the one state shared by the tests,
// and it is set back to light after each of them.
class tst_HelpView : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    // Runs after each test and each data row, also after a failed one, so a test that ends in the
    // dark scheme doesn't change the colours the next one measures.
    void cleanup() { theme.setScheme(ColorScheme::light); }

    void aNewScreenShowsOverviewWithItsChipSelected()
    {
        HelpScreenFixture f;
        // The last two arguments are the minified flag and the extra left padding used when it is
        // set; with false the 52 has no effect on the grid.
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(900, 700)));
        QCOMPARE(view.model().selectedTopic(), HelpTopic::overview);
        QCOMPARE(page(view)->objectName(), QStringLiteral("helpPage-overview"));

        // One grab serves all chips. It is taken before any topic is clicked, so the image and the
        // selection flags describe the same moment.
        const QImage image = view.grab().toImage();
        // The selected chip is filled with the accent deepened for its white text.
        const QColor accent = ReadableColors::accentFill(ColorScheme::light);
        for (HelpTopicChip *chip : view.topicGrid()->chips()) {
            const bool overview = chip->topic() == HelpTopic::overview;
            QCOMPARE(chip->isSelected(), overview);
            // Selection is checked in the widget, in its accessible state, in the font weight and
            // in the painted fill, because each can go wrong without the others.
            QCOMPARE(accessible(chip)->state().selected, overview);
            QCOMPARE(accessible(chip)->text(QAccessible::Name), helpTopicTitle(chip->topic()));
            QCOMPARE(chip->font().weight(), overview ? QFont::DemiBold : QFont::Normal);
            // The fill just inside the left edge, clear of the text and the rounded corners.
            const QRect chipRect = geometryIn(chip, &view);
            const QColor fill = image.pixelColor(chipRect.left() + 4, chipRect.center().y());
            // Comparing the match with the flag tests both sides: the selected chip must have the
            // accent and the others must not.
            QVERIFY2(nearColour(fill, accent) == overview, qPrintable(chip->objectName()));
        }
        // The grid outlives the page swap, so this interface is still valid after the click below.
        // Its value must then name the newly selected topic.
        QAccessibleInterface *grid = accessible(view.topicGrid());
        QCOMPARE(grid->text(QAccessible::Name), QStringLiteral("Help topic"));
        QCOMPARE(grid->text(QAccessible::Value), QStringLiteral("Overview"));

        select(view, HelpTopic::snippets);
        QCOMPARE(grid->text(QAccessible::Value), QStringLiteral("Snippets"));
        QVERIFY(accessible(view.topicGrid()->chip(HelpTopic::snippets))->state().selected);
        QVERIFY(!accessible(view.topicGrid()->chip(HelpTopic::overview))->state().selected);
    }

    void aChipClickWhileScrolledDownShowsThatPageFromTheTop()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        // The low window is what makes the page overflow. The check of the scroll bar's maximum
        // further down guards that premise; without it a page that fits would pass without testing
        // anything.
        QVERIFY(showAt(view, QSize(700, 420)));
        select(view, HelpTopic::triggers);
        QScrollArea *before = view.pageArea();
        QScrollBar *bar = before->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // A QPointer turns null when its object is destroyed, so the later check shows that the
        // old page is gone and not merely hidden behind the new one.
        QPointer<QWidget> oldPage = page(view);

        select(view, HelpTopic::variables);
        // The scroll area is replaced along with its page, so the new one starts at 0 without
        // being scrolled back.
        QVERIFY(view.pageArea() != before);
        QVERIFY(oldPage.isNull());
        QCOMPARE(view.pageArea()->verticalScrollBar()->value(), 0);
        QCOMPARE(page(view)->objectName(), QStringLiteral("helpPage-variables"));
        QCOMPARE(page(view)->findChild<HelpPageHeader *>()->title(), QStringLiteral("Variables"));
        // The page scrolls exactly as far as its content reaches, with no blank space after it.
        QScrollArea *area = view.pageArea();
        const int needed = page(view)->heightForWidth(area->viewport()->width());
        // The range is the content's height at this width minus the visible height, and 0 if it
        // fits: a page needing 900 in a viewport of 400 scrolls by 500. A larger maximum would
        // show up as blank space at the end.
        QCOMPARE(area->verticalScrollBar()->maximum(), qMax(0, needed - area->viewport()->height()));
        // Clicking the shown topic keeps its page.
        QScrollArea *shown = view.pageArea();
        // The model doesn't signal for a topic that is already selected, so the very same scroll
        // area must remain.
        select(view, HelpTopic::variables);
        QCOMPARE(view.pageArea(), shown);
    }

    void theMinifiedSidebarMovesTheGridAndShrinksItsTopPadding_data()
    {
        QTest::addColumn<bool>("minified");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        // Minifying adds the 52 handed to the view to the usual left padding of 28, giving 80, and
        // lowers the top padding from 24 to 10.
        QTest::newRow("full sidebar") << false << 28 << 24;
        QTest::newRow("minified") << true << 28 + 52 << 10;
    }
    void theMinifiedSidebarMovesTheGridAndShrinksItsTopPadding()
    {
        QFETCH(bool, minified);
        QFETCH(int, left);
        QFETCH(int, top);
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, minified, 52);
        QVERIFY(showAt(view, QSize(900, 600)));
        // The layout's rectangle lies inside the widget's margins, so its edges give the paddings
        // directly.
        const QRect grid = view.topicGrid()->layout()->geometry();
        QCOMPARE(grid.left(), left);
        QCOMPARE(grid.top(), top);
        // `QRect::right()` is the last pixel inside, left + width - 1, hence the extra 1 to get
        // the number of pixels beyond the grid. The same goes for `bottom()` below. These two
        // paddings are the same in both rows.
        QCOMPARE(view.topicGrid()->width() - grid.right() - 1, 28);
        QCOMPARE(view.topicGrid()->height() - grid.bottom() - 1, 14);
        // The chip may start a little to the right of the padding, because the columns are centred
        // and a remainder is split between the sides. Vertically there is no such offset.
        QVERIFY(view.topicGrid()->chip(HelpTopic::overview)->x() >= left);
        QCOMPARE(view.topicGrid()->chip(HelpTopic::overview)->y(), top);
        // The page keeps its own paddings either way.
        QCOMPARE(page(view)->layout()->contentsMargins(), QMargins(28, 18, 28, 24));
    }

    // As many columns as the width takes, so a narrower column gives more rows; no title is cut.
    void aNarrowerColumnShowsMoreRowsWithEveryTitleOnOneLine()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(2400, 700)));
        // Text widths depend on the font at hand, so the expected minimum column is worked out
        // from the chips' own size hints: the fixed minimum, or the widest title if that is
        // larger.
        int widest = 0;
        for (HelpTopicChip *chip : view.topicGrid()->chips())
            widest = qMax(widest, chip->sizeHint().width());
        const CardGridLayout::Adaptive rule{qMax(HelpTopicGrid::minimumColumnWidth, widest),
                                            HelpTopicGrid::maximumColumnWidth};
        int previousRows = 0;
        // The widths run from wide to narrow on one and the same view, which is what allows each
        // step to demand at least as many rows as the step before.
        for (const int width : {2400, 1300, 700, 420, 300, 180}) {
            view.resize(width, 700);
            QCoreApplication::processEvents();
            const int content = view.topicGrid()->layout()->geometry().width();
            // The 56 is the side padding, 28 on the left and 28 on the right. It stays constant
            // because the view isn't minified.
            QCOMPARE(content, width - 56);
            const int columns = CardGridLayout::adaptiveColumns(content, rule, HelpTopicGrid::spacing).count;
            QCOMPARE(view.topicGrid()->columnCount(), columns);
            // Chips in one row share their y, so the number of distinct values is the number of
            // rows.
            QSet<int> rows;
            int bottom = 0;
            for (HelpTopicChip *chip : view.topicGrid()->chips()) {
                rows.insert(chip->y());
                bottom = qMax(bottom, chip->geometry().bottom());
                // A chip at least as wide as its hint, at exactly the hinted height, shows its
                // title uncut on one line.
                QVERIFY2(chip->width() >= chip->sizeHint().width(), qPrintable(chip->objectName()));
                QVERIFY(chip->width() <= HelpTopicGrid::maximumColumnWidth);
                QCOMPARE(chip->height(), chip->sizeHint().height());
            }
            // Integer arithmetic for eleven chips divided by the columns, rounded up: four columns
            // give 14 / 4 = 3 rows, eleven give 1.
            QCOMPARE(rows.size(), int((11 + columns - 1) / columns));
            QVERIFY2(int(rows.size()) >= previousRows, qPrintable(QString::number(width)));
            previousRows = int(rows.size());
            // The grid is tall enough for its rows: the divider sits below the last one.
            QVERIFY(bottom < view.topicGrid()->height());
        }
        // The last width, 180, leaves 124 inside the paddings, which has to come down to a single
        // column with one chip in each row.
        QCOMPARE(previousRows, 11);
    }

    void termTablesDivideBetweenRowsOnly()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(800, 700)));
        select(view, HelpTopic::variables);
        // Only the automatic variables form a table on this page; its other sections must not
        // produce one.
        const QList<HelpTermTable *> tables = page(view)->findChildren<HelpTermTable *>();
        QCOMPARE(tables.size(), 1);
        HelpTermTable *table = tables.first();
        const QList<QWidget *> lines = table->lines();
        QCOMPARE(lines.size(), 18);
        const QList<SeparatorLine *> dividers = table->findChildren<SeparatorLine *>();
        QCOMPARE(dividers.size(), 17);
        // The i-th divider has to lie between line i and line i + 1. With 17 dividers for 18 lines
        // this leaves none above the first line or below the last.
        for (qsizetype i = 0; i < dividers.size(); ++i) {
            QVERIFY(dividers.at(i)->y() >= lines.at(i)->geometry().bottom());
            QVERIFY(dividers.at(i)->geometry().bottom() < lines.at(i + 1)->y());
        }
        QCOMPARE(lines.last()->findChild<QLabel *>(QStringLiteral("helpTerm"))->text(),
                 QStringLiteral("{{VAR:input-file-count}}"));
        QCOMPARE(lines.first()->layout()->contentsMargins(), QMargins(0, 8, 0, 8));

        // The smallest tables are the edge cases: one row gives no divider and two rows give one.
        for (const qsizetype count : {qsizetype(1), qsizetype(2)}) {
            QList<HelpReferenceRow> rows;
            for (qsizetype i = 0; i < count; ++i)
                rows.append(HelpReferenceRow::make(QStringLiteral("Term"), QStringLiteral("Detail")));
            HelpTermTable small(rows);
            QCOMPARE(small.findChildren<SeparatorLine *>().size(), int(count - 1));
        }
        // Rows are told apart by id, not by their words: equal rows still get their divider.
        const HelpReferenceRow row = HelpReferenceRow::make(QStringLiteral("Same"), QStringLiteral("Same"));
        // `make` gives the second row an id of its own although its words are copied. Finding the
        // last row by its text would take the first twin for the last and leave out the divider.
        HelpTermTable twins({row, HelpReferenceRow::make(row.term, row.detail)});
        QCOMPARE(twins.findChildren<SeparatorLine *>().size(), 1);
    }

    // A token wider than the usual column widens its table's column rather than break inside; every
    // detail of the table still starts at the same place.
    void aLongTokenNeverBreaksInside()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(640, 700)));
        select(view, HelpTopic::variables);
        const QList<QLabel *> terms = page(view)->findChildren<QLabel *>(QStringLiteral("helpTerm"));
        QLabel *longTerm = nullptr;
        for (QLabel *term : terms)
            if (term->text() == QStringLiteral("{{VAR:output-file-extension}}"))
                longTerm = term;
        QVERIFY(longTerm);
        const QFontMetrics metrics(longTerm->font());
        // Makes sure that the token really is wider than the usual column with the font in use.
        // Otherwise the checks below would hold without the column having been widened.
        QVERIFY(metrics.horizontalAdvance(longTerm->text()) > HelpTermTable::termColumnWidth);
        for (QLabel *term : terms) {
            // A term containing a space may wrap there. Terms without one, such as the tokens,
            // must stay below the height of two lines.
            if (term->text().contains(QLatin1Char(' ')))
                continue;
            QVERIFY2(term->height() < 2 * metrics.lineSpacing(),
                     qPrintable(term->text() + QStringLiteral(": ") + QString::number(term->height())));
        }
        const QLabel *detail = longTerm->parentWidget()->findChild<QLabel *>(QStringLiteral("helpDetail"));
        // The label's own width plus the spacing gives the start of the detail, so the column must
        // have grown to the full token rather than let it overlap.
        QCOMPARE(detail->x(), longTerm->width() + HelpTermTable::termSpacing);
        // The nesting is label, line, table. If another widget is put in between, the cast yields
        // null and the next check stops the test before the loop uses it.
        auto *table = qobject_cast<HelpTermTable *>(longTerm->parentWidget()->parentWidget());
        QVERIFY(table);
        // All lines have to use the widened column, including those with short terms; otherwise
        // the details would no longer line up.
        for (QWidget *line : table->lines())
            QCOMPARE(line->findChild<QLabel *>(QStringLiteral("helpDetail"))->x(), detail->x());
    }

    void tokenExamplesAreMonospacedSelectableAndCopiedWhole_data()
    {
        QTest::addColumn<HelpTopic>("topic");
        QTest::addColumn<QString>("example");
        // This is the one example with a line break, so it decides whether the height and the
        // copied text cover more than one line.
        QTest::newRow("chaining")
            << HelpTopic::chaining
            << "{{PROMPT:chain-code}}\n{{CHAIN:first-prompt|second-prompt|third-prompt}}";
        QTest::newRow("variables") << HelpTopic::variables << "{{VAR:variable-name}}";
        QTest::newRow("snippets") << HelpTopic::snippets << "{{SNIPPET:identifier}}";
    }
    void tokenExamplesAreMonospacedSelectableAndCopiedWhole()
    {
        QFETCH(HelpTopic, topic);
        QFETCH(QString, example);
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(800, 700)));
        select(view, topic);
        const QList<HelpTokenExample *> examples = page(view)->findChildren<HelpTokenExample *>();
        QCOMPARE(examples.size(), 1);
        QLabel *label = examples.first()->label();
        QCOMPARE(label->text(), example);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(QFontInfo(label->font()).fixedPitch());
        // The flags are compared exactly: both ways of selecting, and nothing else, such as
        // editing or link handling. Tab focus is needed as well, since the keyboard can't select
        // in a label it can't reach.
        QCOMPARE(label->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QVERIFY(label->focusPolicy() & Qt::TabFocus);
        // The two-line example shows two lines.
        const int lines = int(example.count(QLatin1Char('\n'))) + 1;
        // Counts the line breaks in the text, so the chaining example must be at least two lines
        // high and the others at least one.
        QVERIFY(label->height() >= lines * QFontMetrics(label->font()).lineSpacing());

        // Emptied first, so that text left from an earlier row or another program can't make the
        // comparison pass.
        QGuiApplication::clipboard()->clear();
        view.activateWindow();
        label->setFocus(Qt::TabFocusReason);
        QTest::keyClick(label, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        // The copy has to equal the whole example, with the line break of the chaining text still
        // a plain "\n".
        QCOMPARE(QGuiApplication::clipboard()->text(), example);
    }

    // Braces, "&", "<" and apostrophes show as written on every page, in plain-text labels.
    void everyPageShowsItsTextsLiterally()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(900, 700)));
        for (const HelpTopic topic : allCases<HelpTopic>()) {
            select(view, topic);
            const QStringList shown = labelTexts(page(view));
            // Each string from the data must be the full text of some label, so a shortened,
            // escaped or joined text doesn't count as found.
            for (const QString &text : pageTexts(topic))
                QVERIFY2(shown.contains(text), qPrintable(rawValue(topic) + QStringLiteral(": ") + text));
            // With a label's default format, text that looks like markup would be rendered as
            // such. Plain text on each label makes sure the characters arrive as written.
            for (const QLabel *label : page(view)->findChildren<QLabel *>())
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
            const QList<HelpPageHeader *> headers = page(view)->findChildren<HelpPageHeader *>();
            QCOMPARE(headers.size(), 1);
            // The header comes first.
            QCOMPARE(page(view)->layout()->itemAt(0)->widget(), headers.first());
        }
        select(view, HelpTopic::safetyAndLegal);
        // The body of the notice is a constant of its own, looked up here by name because
        // `pageTexts` gathers just the header and the sections.
        QVERIFY(labelTexts(page(view)).contains(HelpPages::safetyNoticeBody));
        const auto *terms = page(view)->findChild<HelpLinkButton *>(QStringLiteral("termsLink"));
        // The accessible name must contain the ampersand once and no mnemonic marker. The cast is
        // there because `accessible` takes a pointer to non-const; nothing is changed through it.
        QCOMPARE(accessible(const_cast<HelpLinkButton *>(terms))->text(QAccessible::Name),
                 QStringLiteral("Terms & Conditions"));
        QCOMPARE(accessible(view.topicGrid()->chip(HelpTopic::safetyAndLegal))->text(QAccessible::Name),
                 QStringLiteral("Safety & Legal"));
    }

    // Follows one completion through both places that show it, the launcher on Overview and the
    // card on Guided Demos. Four clicks are meant to start the demo, two before and two after the
    // completion, and the list of starts at the end accounts for all of them.
    void theDemoCardsAndTheLauncherFollowTheCompletedList()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(900, 800)));
        auto *launcher = page(view)->findChild<GuidedDemoLauncher *>();
        QVERIFY(launcher);
        // The ampersand marks S as the launcher's mnemonic. The buttons on the cards carry the
        // same words without one.
        QCOMPARE(launcher->button()->text(), QStringLiteral("&Start"));
        QTest::mouseClick(launcher->button(), Qt::LeftButton);

        select(view, HelpTopic::guidedDemos);
        const QList<GuidedDemoCard *> cards = page(view)->findChildren<GuidedDemoCard *>();
        QCOMPARE(cards.size(), 3);
        QCOMPARE(cards.at(0)->demo(), GuidedDemoID::gettingStarted);
        QCOMPARE(cards.at(0)->statusBadge()->text(), QStringLiteral("Available"));
        QCOMPARE(cards.at(0)->statusBadge()->tint(), ThemeColor::secondaryLabel);
        // A reader hears each card's status, not a nameless shape.
        for (GuidedDemoCard *card : cards) {
            QAccessibleInterface *badge = QAccessible::queryAccessibleInterface(card->statusBadge());
            QCOMPARE(badge->text(QAccessible::Name), card->statusBadge()->text());
            QCOMPARE(badge->role(), QAccessible::StaticText);
        }
        QCOMPARE(cards.at(0)->button()->text(), QStringLiteral("Start"));
        QVERIFY(cards.at(0)->button()->isProminent());
        // These two demos are only announced. Clicking and pressing Return on their disabled
        // buttons must do nothing, which the final count of starts confirms.
        for (GuidedDemoCard *card : {cards.at(1), cards.at(2)}) {
            QCOMPARE(card->statusBadge()->text(), QStringLiteral("Coming soon"));
            QCOMPARE(card->statusBadge()->tint(), ThemeColor::orange);
            QCOMPARE(card->button()->text(), QStringLiteral("Coming Soon"));
            QVERIFY(!card->button()->isEnabled());
            QVERIFY(!card->button()->isProminent());
            QTest::mouseClick(card->button(), Qt::LeftButton);
            QTest::keyClick(card->button(), Qt::Key_Return);
        }
        QVERIFY(labelTexts(cards.at(1)).contains(QStringLiteral("~1 minute")));
        QVERIFY(labelTexts(cards.at(2)).contains(QStringLiteral("~2 minutes")));
        for (GuidedDemoCard *card : cards)
            QVERIFY(card->height() >= 166);

        QTest::mouseClick(cards.at(0)->button(), Qt::LeftButton);
        // The checks below follow without processing events, so badge and button must be updated
        // directly by the manager's change.
        f.guidedDemo.complete(GuidedDemoID::gettingStarted);
        QCOMPARE(cards.at(0)->statusBadge()->text(), QStringLiteral("Completed"));
        QCOMPARE(cards.at(0)->statusBadge()->tint(), ThemeColor::green);
        QCOMPARE(cards.at(0)->button()->text(), QStringLiteral("Restart"));
        QCOMPARE(accessible(cards.at(0)->button())->text(QAccessible::Name), QStringLiteral("Restart"));
        QTest::mouseClick(cards.at(0)->button(), Qt::LeftButton);
        // The topic stays; the page was not rebuilt for the change.
        QCOMPARE(view.model().selectedTopic(), HelpTopic::guidedDemos);
        // Compares the pointers: the cards were updated in place, so focus and scroll position
        // aren't lost when a demo is completed.
        QCOMPARE(page(view)->findChildren<GuidedDemoCard *>().first(), cards.at(0));

        select(view, HelpTopic::overview);
        // Has to be looked up again, because the launcher found at the start belonged to a page
        // that has since been replaced. The new one must start out as "Restart", although the
        // completion happened while no launcher existed.
        launcher = page(view)->findChild<GuidedDemoLauncher *>();
        QCOMPARE(launcher->button()->text(), QStringLiteral("&Restart"));
        QTest::mouseClick(launcher->button(), Qt::LeftButton);
        f.guidedDemo.forgetCompletions();
        QCOMPARE(launcher->button()->text(), QStringLiteral("&Start"));

        const QPair<GuidedDemoID, bool> start{GuidedDemoID::gettingStarted, true};
        // Every start must carry the flag true, from card and launcher alike, and before as well
        // as after the completion.
        QCOMPARE(f.guidedDemo.starts, (QList<QPair<GuidedDemoID, bool>>{start, start, start, start}));
        QVERIFY(f.opener.opened.isEmpty());
    }

    void theOverviewDrawsItsDiagramAndWorkflows()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(1000, 900)));
        const QList<HelpStepsRow *> rows = page(view)->findChildren<HelpStepsRow *>();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->columns().size(), 4);
        // Arrows stand between steps, so there is one fewer than there are columns.
        QCOMPARE(rows.first()->arrows().size(), 3);
        // No arrow after the last step.
        QVERIFY(rows.first()->arrows().last()->x() < rows.first()->columns().last()->x());
        for (const QWidget *column : rows.first()->columns())
            QVERIFY(!column->findChild<HelpStepTile *>()->badgeText());

        const QList<HelpWorkflowCard *> cards = page(view)->findChildren<HelpWorkflowCard *>();
        QCOMPARE(cards.size(), 4);
        for (qsizetype i = 0; i < cards.size(); ++i) {
            HelpWorkflowCard *card = cards.at(i);
            // The second workflow is the email one, the only one with four steps and therefore the
            // only compact row.
            const bool compact = i == 1;
            QCOMPARE(card->tiles().size(), compact ? 4 : 3);
            QCOMPARE(card->arrowColumns().size(), compact ? 3 : 2);
            QVERIFY(card->height() >= HelpWorkflowCard::minimumCardHeight);
            for (qsizetype j = 0; j < card->arrowColumns().size(); ++j) {
                const QWidget *arrow = card->arrowColumns().at(j);
                QCOMPARE(arrow->width(), compact ? 20 : 29);
                // The gap is the arrow's left edge minus the tile's last pixel minus 1. With a
                // tile 54 wide at 0, whose right edge is 53, an arrow at 60 gives 6. The next
                // check does the same on the arrow's other side.
                QCOMPARE(arrow->x() - card->tiles().at(j)->geometry().right() - 1, compact ? 6 : 12);
                QCOMPARE(card->tiles().at(j + 1)->x() - arrow->geometry().right() - 1, compact ? 6 : 12);
            }
            // Exactly one tile of all the cards has a badge, the first tile of the first card, as
            // in the data.
            for (qsizetype j = 0; j < card->tiles().size(); ++j)
                QCOMPARE(card->tiles().at(j)->badgeText().has_value(), i == 0 && j == 0);
        }
        // Two columns, then two rows 16 apart.
        QCOMPARE(cards.at(0)->y(), cards.at(1)->y());
        QCOMPARE(cards.at(1)->x() - cards.at(0)->geometry().right() - 1, 18);
        QCOMPARE(cards.at(2)->y() - cards.at(0)->geometry().bottom() - 1, 16);

        // The badge: white text on green, below the tile's centre.
        HelpStepTile *pdf = cards.at(0)->tiles().first();
        QCOMPARE(pdf->badgeText(), QStringLiteral("PDF"));
        const QRectF badge = pdf->badgeRect();
        QVERIFY(badge.center().y() > pdf->height() / 2.0);
        // The badge's centre lies 0.18 * 54 = 9.72 below the middle of the tile. QCOMPARE allows
        // for rounding when it compares two doubles.
        QCOMPARE(badge.center().y(), pdf->height() / 2.0 + 0.18 * 54);
        const QImage tile = pdf->grab().toImage();
        const QColor green = Theme::color(ColorScheme::light, ThemeColor::green);
        // The sample lies just inside the badge's left end at half its height, where the fill is
        // solid and the white letters don't reach.
        QVERIFY(
            nearColour(tile.pixelColor(QPointF(badge.left() + 1.5, badge.center().y()).toPoint()), green));
    }

    void aNarrowOverviewWrapsInsteadOfCutting()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        // The width of 420 is too small for the overview's usual layout, so each part has to show
        // how it gives way: by wrapping, by keeping a minimum width or by letting the page scroll.
        QVERIFY(showAt(view, QSize(420, 900)));
        const HelpStepsRow *row = page(view)->findChild<HelpStepsRow *>();
        for (const QWidget *column : row->columns())
            QVERIFY(column->width() >= HelpStepsRow::minimumColumnWidth);
        // The header is its two texts 4 apart, with no gap for lines they do not need.
        const HelpPageHeader *header = page(view)->findChild<HelpPageHeader *>();
        const QList<QLabel *> headerTexts = header->findChildren<QLabel *>();
        QCOMPARE(headerTexts.size(), 2);
        // Each text is asked for its height at the header's actual width. A label sized for a
        // narrower width would make the header taller than this sum.
        QCOMPARE(header->height(), headerTexts.at(0)->heightForWidth(header->width()) + 4 +
                                       headerTexts.at(1)->heightForWidth(header->width()));
        // A step's detail takes more lines in its narrow column instead of being cut.
        for (const QLabel *label : row->findChildren<QLabel *>())
            if (label->text() == QStringLiteral("Choose your CLI or API, then select your model."))
                QVERIFY(label->height() >= 2 * QFontMetrics(label->font()).lineSpacing());
        // The diagram's columns keep their 100 at the cost of width: the page then scrolls
        // sideways rather than cutting its right edge.
        QScrollArea *area = view.pageArea();
        // Sideways scrolling matters only if the page is wider than the viewport, which depends on
        // the fonts. In that case the range must be exactly the difference, so that the right edge
        // can be reached.
        if (page(view)->width() > area->viewport()->width())
            QCOMPARE(area->horizontalScrollBar()->maximum(), page(view)->width() - area->viewport()->width());
        const QLabel *title = page(view)->findChild<QLabel *>(QStringLiteral("calloutTitle"));
        // The callout's title is the exception among the texts: it stays on one line and therefore
        // needs its full text width.
        QVERIFY(!title->wordWrap());
        QVERIFY(title->width() >= QFontMetrics(title->font()).horizontalAdvance(title->text()));
        for (const QLabel *label : page(view)->findChildren<QLabel *>()) {
            // Labels that don't wrap have no height that depends on their width, and hidden ones
            // may not have been laid out, so neither can be judged by this rule.
            if (!label->wordWrap() || !label->isVisible())
                continue;
            // A wrapped label is as tall as its text needs at its width, and no taller: a label
            // whose height ignored its width would cut lines or leave gaps.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            QVERIFY2(label->sizePolicy().hasHeightForWidth(), qPrintable(label->text()));
        }
    }

    void decorationsAreHiddenFromAccessibilityWhileTextsAreRead()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(1000, 900)));
        QStringList read;
        QList<const QObject *> objects;
        // Collects names and objects in one pass, so the checks below can ask both what a screen
        // reader would say and which widgets it would come across.
        AccessibleTree::walk(&view, [&](QAccessibleInterface *node) {
            read.append(node->text(QAccessible::Name));
            objects.append(node->object());
        });
        for (const HelpStepTile *tile : page(view)->findChildren<HelpStepTile *>()) {
            // Two conditions, since the flag alone isn't enough: the tile has to be marked as
            // hidden and also be absent from the tree that was walked.
            QVERIFY(Accessibility::isHidden(tile));
            QVERIFY(!objects.contains(tile));
        }
        for (const HelpStepsRow *row : page(view)->findChildren<HelpStepsRow *>())
            for (const QWidget *arrow : row->arrows())
                QVERIFY(!objects.contains(arrow));
        // Hiding the tiles and arrows must not take the neighbouring texts with them, so one text
        // from each area of the page is looked up by its accessible name.
        for (const QString &text :
             {QStringLiteral("How Vellumcraft Works"), QStringLiteral("Variables & Snippets"),
              QStringLiteral("Need more complex workflows?"), QStringLiteral("PDF Summary Generator"),
              HelpPages::launcherDetail})
            QVERIFY2(read.contains(text), qPrintable(text));
        // Workflow steps are drawn as tiles only: their words are neither shown nor read.
        QVERIFY(!read.contains(QStringLiteral("Summarize the PDF")));
        QVERIFY(!labelTexts(page(view)).contains(QStringLiteral("Summarize the PDF")));
    }

    void theLinksOpenTheirPagesAndChangeNothingElse()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(800, 600)));
        select(view, HelpTopic::safetyAndLegal);
        // Remembered before the links are used, to show afterwards that opening them didn't
        // rebuild the page.
        QScrollArea *area = view.pageArea();
        QTest::mouseClick(page(view)->findChild<HelpLinkButton *>(QStringLiteral("privacyPolicyLink")),
                          Qt::LeftButton);
        // One link is used with the mouse and the other with the Space key, so both ways of
        // pressing are covered. The expected addresses are written out here instead of being taken
        // from `HelpLinks`.
        QTest::keyClick(page(view)->findChild<HelpLinkButton *>(QStringLiteral("termsLink")), Qt::Key_Space);
        QCOMPARE(f.opener.opened, (QList<QUrl>{QUrl(QStringLiteral("https://vellumcraft.app/privacy")),
                                               QUrl(QStringLiteral("https://vellumcraft.app/terms"))}));
        QCOMPARE(view.model().selectedTopic(), HelpTopic::safetyAndLegal);
        QCOMPARE(view.pageArea(), area);
        QVERIFY(f.guidedDemo.starts.isEmpty());
    }

    // Tab reaches the grid at the selected chip, arrows move among chips, Enter shows a topic and
    // Tab then walks the page's controls in reading order and leaves it again.
    void theScreenWorksFromTheKeyboard()
    {
        HelpScreenFixture f;
        QWidget window;
        // A focusable stop outside the help screen. It shows when Tab has left the screen, and as
        // the window's only other stop it is also where the next Tab enters from.
        auto *before = new QLabel(QStringLiteral("before"), &window);
        before->setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(before);
        auto *view = new HelpView(&f.guidedDemo, &f.opener, false, 52, &window);
        layout->addWidget(view, 1);
        window.resize(900, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        // The window has to be active before any key is sent: without an active window there is no
        // focus widget, and the key clicks would have no target.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        before->setFocus(Qt::OtherFocusReason);

        // Sends Tab to whatever has the focus and returns the widget that has it afterwards, so
        // each step of the chain reads as one comparison.
        const auto tab = [&] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            return QApplication::focusWidget();
        };
        HelpTopicGrid *grid = view->topicGrid();
        // The grid is a single Tab stop. Tab goes to the selected chip and the next Tab leaves the
        // grid; the arrow keys reach the other chips.
        QCOMPARE(tab(), grid->chip(HelpTopic::overview));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), grid->chip(HelpTopic::guidedDemos));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        const int columns = grid->columnCount();
        // Down moves by one full row, from index 1 to 1 + columns. Taking the column count from
        // the grid keeps this independent of the font.
        QCOMPARE(QApplication::focusWidget(), grid->chips().at(1 + columns));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        // Up returns to index 1 and the first Left to index 0. The second Left has nowhere to go
        // and must stay there instead of wrapping round to the last chip.
        QCOMPARE(QApplication::focusWidget(), grid->chip(HelpTopic::overview));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Moving the focus with the arrows doesn't change the topic; it changes only when Return
        // is pressed.
        QCOMPARE(view->model().selectedTopic(), HelpTopic::guidedDemos);

        // Guided Demos: the one enabled card button, then out of the screen.
        const QList<GuidedDemoCard *> cards = page(*view)->findChildren<GuidedDemoCard *>();
        // The new page shows at once, not on a later turn of the event loop.
        QVERIFY(page(*view)->isVisible());
        // The buttons of the two announced demos are disabled and so are skipped: one Tab reaches
        // the first card and the next leaves the screen.
        QCOMPARE(tab(), cards.first()->button());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.guidedDemo.starts.size(), 1);
        QCOMPARE(tab(), before);

        // Back into the grid at the selected chip; Space on the next chips shows Chaining.
        QCOMPARE(tab(), grid->chip(HelpTopic::guidedDemos));
        // Guided Demos has index 1, so six steps to the right end at index 7, Chaining. The steps
        // run on from one row into the next.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), grid->chip(HelpTopic::chaining));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(view->model().selectedTopic(), HelpTopic::chaining);
        QWidget *example = page(*view)->findChild<HelpTokenExample *>()->label();
        // The selectable example is the only stop on this page, so the following Tab already
        // leaves it.
        QCOMPARE(tab(), example);
        QCOMPARE(tab(), before);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QCOMPARE(QApplication::focusWidget(), grid->chip(HelpTopic::safetyAndLegal));
        // Key_Enter is the key on the number pad, a different code from the Key_Return used
        // before; both must select the chip.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        auto *privacy = page(*view)->findChild<HelpLinkButton *>(QStringLiteral("privacyPolicyLink"));
        auto *terms = page(*view)->findChild<HelpLinkButton *>(QStringLiteral("termsLink"));
        QCOMPARE(tab(), privacy);
        QCOMPARE(tab(), terms);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(f.opener.opened, QList<QUrl>{HelpLinks::terms()});
        QCOMPARE(tab(), before);

        // The mnemonics: Alt+P and Alt+T open the links, Alt+S starts the overview's demo.
        // (A mnemonic presses its button the way a click animates, on the button's own timer.)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
        QTRY_COMPARE(f.opener.opened.size(), 2);
        QCOMPARE(f.opener.opened.last(), HelpLinks::privacyPolicy());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_T, Qt::AltModifier);
        QTRY_COMPARE(f.opener.opened.size(), 3);
        QCOMPARE(f.opener.opened.last(), HelpLinks::terms());
        // Sent to a chip directly, so the step doesn't depend on where the focus is after the
        // mnemonics. Home then moves it to the first chip, and Return on that chip brings back
        // Overview with its launcher.
        QTest::keyClick(grid->chip(HelpTopic::overview), Qt::Key_Home);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(view->model().selectedTopic(), HelpTopic::overview);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        // The first start came from the card on Guided Demos, so the launcher's must be the
        // second.
        QTRY_COMPARE(f.guidedDemo.starts.size(), 2);
    }

    void everyControlOfEveryPageHasAnAccessibleName()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(900, 800)));
        for (const HelpTopic topic : allCases<HelpTopic>()) {
            select(view, topic);
            // The whole view is examined for each topic, so the grid and the page in its current
            // state are checked together. The topic is put into the message because one loop
            // covers all pages.
            QVERIFY2(AccessibleTree::faults(&view).isEmpty(),
                     qPrintable(rawValue(topic) + QStringLiteral(": ") +
                                AccessibleTree::faults(&view).join(", ")));
            for (QAbstractButton *button : view.findChildren<QAbstractButton *>())
                QVERIFY2(!accessible(button)->text(QAccessible::Name).isEmpty(),
                         qPrintable(button->objectName()));
        }
        QCOMPARE(accessible(view.topicGrid())->role(), QAccessible::Grouping);
    }

    void switchingTheSchemeKeepsTheTopicAndTheSelection()
    {
        HelpScreenFixture f;
        HelpView view(&f.guidedDemo, &f.opener, false, 52);
        QVERIFY(showAt(view, QSize(800, 600)));
        select(view, HelpTopic::chaining);
        QLabel *example = page(view)->findChild<HelpTokenExample *>()->label();
        // Selects ten characters from index 2. The selection serves as a marker: it would be lost
        // if the label were rebuilt or given its text again when the colours change.
        example->setSelection(2, 10);
        const QString selected = example->selectedText();
        QVERIFY(!selected.isEmpty());
        QWidget *shown = page(view);
        // Ends in the dark scheme, the one the palette is compared with below. Grabbing the view
        // each time makes it paint in each scheme and not just receive the change.
        for (const ColorScheme scheme : {ColorScheme::dark, ColorScheme::light, ColorScheme::dark}) {
            theme.setScheme(scheme);
            QCoreApplication::processEvents();
            view.grab();
        }
        QCOMPARE(view.model().selectedTopic(), HelpTopic::chaining);
        // The same page object must still be there, so a change of scheme recolours the widgets
        // and doesn't build them again.
        QCOMPARE(page(view), shown);
        QCOMPARE(example->selectedText(), selected);
        const QColor label = example->palette().color(QPalette::WindowText);
        QCOMPARE(label, Theme::color(ColorScheme::dark, ThemeColor::label));
    }

    void theFactoryBuildsTheScreenWithTheWindowsPadding_data()
    {
        QTest::addColumn<bool>("minified");
        QTest::addColumn<int>("left");
        QTest::newRow("full") << false << 28;
        // 80 is the usual 28 plus the 52 of the minified layout, as in the padding test above, but
        // this time the value comes from the factory.
        QTest::newRow("minified") << true << 80;
    }
    void theFactoryBuildsTheScreenWithTheWindowsPadding()
    {
        QFETCH(bool, minified);
        QFETCH(int, left);
        HelpScreenFixture f;
        SeededLibrary library;
        ScreenParts parts(library);
        // The recording manager and opener take the place of the real ones, so what the finished
        // screen does can be read from the fixture.
        parts.use.guidedDemo = &f.guidedDemo;
        parts.use.urlOpener = &f.opener;
        const ScreenFactory factory = parts.screens();
        // `help()` returns a plain pointer to a screen without a parent, which the unique_ptr then
        // owns. The screen has to work on after the temporary minified factory is gone.
        std::unique_ptr<QWidget> screen((minified ? factory.minified() : factory).help());
        auto *view = qobject_cast<HelpView *>(screen.get());
        QVERIFY(view);
        QCOMPARE(view->objectName(), QStringLiteral("HelpView"));
        QCOMPARE(view->topicGrid()->contentsMargins().left(), left);
        // A second screen starts afresh at Overview.
        view->model().selectTopic(HelpTopic::history);
        // The first screen has been moved to History, and the second must not notice: each screen
        // has its own model, while manager and opener are shared.
        std::unique_ptr<QWidget> again(factory.help());
        QCOMPARE(qobject_cast<HelpView *>(again.get())->model().selectedTopic(), HelpTopic::overview);
        view->model().startDemo(GuidedDemoID::gettingStarted);
        view->model().openTerms();
        // One call each has to arrive at the fixture, which shows that the factory passed both
        // collaborators on to the screen.
        QCOMPARE(f.guidedDemo.starts.size(), 1);
        QCOMPARE(f.opener.opened.size(), 1);
    }

    void rendersEveryPageInBothSchemes_data()
    {
        QTest::addColumn<HelpTopic>("topic");
        QTest::addColumn<QSize>("size");
        // One row per topic, high enough to show long pages in one picture, followed by Overview
        // at 420 to show the wrapped layout.
        for (const HelpTopic topic : allCases<HelpTopic>())
            QTest::newRow(qPrintable(rawValue(topic))) << topic << QSize(900, 1500);
        QTest::newRow("narrow") << HelpTopic::overview << QSize(420, 1900);
    }
    void rendersEveryPageInBothSchemes()
    {
        QFETCH(HelpTopic, topic);
        QFETCH(QSize, size);
        HelpScreenFixture f;
        // A width under 500 stands for the narrow row, which is also rendered with the minified
        // padding.
        HelpView view(&f.guidedDemo, &f.opener, size.width() < 500, 52);
        // Set through the model because the view isn't shown yet, so there is no laid-out chip to
        // click as `select` does.
        view.model().selectTopic(topic);
        // The narrow row shows Overview as well, so it gets the name "help-narrow"; under its
        // topic's name it would clash with "help-overview".
        const QString name =
            QStringLiteral("help-") + (size.width() < 500 ? QStringLiteral("narrow") : rawValue(topic));
        const ScreenshotRenderer::Shots shots = ScreenshotRenderer::render(view, name, size, theme);
        QVERIFY(!shots.light.isNull());
        QVERIFY(!shots.dark.isNull());
        // Equal pictures would mean that the change of scheme never reached the painted page.
        QVERIFY(shots.light != shots.dark);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(view).isEmpty());
    }
};

// These tests need a full QApplication for their widgets, focus and clipboard. The moc output
// included below belongs to the Q_OBJECT class defined in this source file.
QTEST_MAIN(tst_HelpView)
#include "tst_HelpView.moc"
