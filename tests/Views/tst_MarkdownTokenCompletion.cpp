// What the editor offers while a token is typed, the pickers' entries and search, the popup's rows
// and size, and which texts count as tokens: all without a window.
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"
#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Only the code and the name are set, since the completion rows are built and searched by these
// two here. An empty name is allowed and gives the row the detail "Prompt" in its place.
Prompt prompt(const QString &code, const QString &name)
{
    Prompt p;
    p.chainCode = code;
    p.name = name;
    return p;
}

Snippet snippet(const QString &identifier, const QString &title)
{
    Snippet s;
    s.identifier = identifier;
    s.title = title;
    return s;
}

// Deliberately out of order: the offered lists sort them.
const QList<Prompt> prompts{prompt(QStringLiteral("summary"), QStringLiteral("Sum up")),
                            prompt(QStringLiteral("report"), QStringLiteral("Summary of the week")),
                            prompt(QStringLiteral("intro"), QString())};
// The mixed case matters: by plain character codes "Header" would come before "footer", so the
// expected order footer, Header, sig holds only for a sort that ignores case. The snippet without
// a title covers the fallback detail "Snippet".
const QList<Snippet> snippets{snippet(QStringLiteral("sig"), QStringLiteral("Signature")),
                              snippet(QStringLiteral("Header"), QStringLiteral("Top matter")),
                              snippet(QStringLiteral("footer"), QString())};

// Kept in the order the lists are offered, because it is compared whole. A built-in variable added
// to the editor needs its place here too, or the rows for an empty query and an unfiltered picker
// fail.
const QStringList allVariables{"date",
                               "day",
                               "day-of-week",
                               "input-file-basename",
                               "input-file-count",
                               "input-file-extension",
                               "input-file-name",
                               "input-file-path",
                               "month",
                               "month-name",
                               "output-file-basename",
                               "output-file-extension",
                               "output-file-name",
                               "output-file-path",
                               "project-name",
                               "prompt-name",
                               "time",
                               "year"};

// Reduces rows to their titles so that one comparison covers both which rows are there and their
// order. The tests have a local of the same name and reach this one as ::titles.
QStringList titles(const QList<MarkdownCompletionItem> &items)
{
    QStringList result;
    for (const auto &item : items)
        result.append(item.title);
    return result;
}

} // namespace

// Qt Test runs each private slot as a test; where a slot has a twin ending in _data, that twin
// fills the table first and the test runs once per row. As the class is declared in a .cpp file,
// the .moc include at the end is required for it to link.
class tst_MarkdownTokenCompletion : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a marked text and the range the popup would replace. The range starts right
    // after the braces, or after the last bar of a chain, and ends at the caret, so its length
    // counts the typed fragment with any blanks in it.
    void completionContext_data()
    {
        // "‸" marks the caret, "«…»" a selection.
        QTest::addColumn<QString>("marked");
        QTest::addColumn<bool>("snippetsAllowed");
        QTest::addColumn<int>("location"); // -1: no popup
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("titles");
        // Checked for the first row alone. It carries the closing braces when the text after the
        // caret lacks them, and is empty for a hint row that inserts nothing.
        QTest::addColumn<QString>("firstReplacement");
        QTest::addColumn<bool>("insertable");

        // A row that expects no popup. The -1 makes the test return early, so the values after it
        // are fillers that are never compared.
        const auto none = [](const char *name, const QString &marked, bool snippetsAllowed = true) {
            QTest::newRow(name) << marked << snippetsAllowed << -1 << 0 << QStringList() << QString()
                                << false;
        };
        none("caret at the start", "‸{{VAR:x");
        none("no braces before the caret", "plain text‸ {{");
        // Becomes the text "{{VA" with a start of 2 and a selection of 2. With a bare caret at
        // that place the commands would be offered; the selection alone rules them out.
        none("a selection right after the braces", "{{«VA»");
        none("a finished token", "{{VAR:date}} and ‸");
        none("braces closed inside the fragment", "{{VAR}}‸");
        none("a line feed in the fragment", "{{VAR:da\nx‸");
        none("an unknown word", "{{FOO:x‸");
        // Completion is stricter here than token matching, which accepts blanks between the braces
        // and the word, as in "{{ var:x }}".
        none("a blank before the word", "{{ VAR:x‸");
        none("a blank before a command's letters", "{{ v‸");
        none("letters no command holds", "{{xyz‸");
        none("snippets while they are not offered", "{{snippet:‸", false);

        // The commands keep this fixed order and are not sorted. Nothing is typed after the
        // braces, so the range is empty at position 2.
        QTest::newRow("the commands")
            << "{{‸" << true << 2 << 0 << QStringList{"VAR:", "SNIPPET:", "PROMPT:", "CHAIN:"}
            << "VAR:" << true;
        QTest::newRow("three commands without snippets")
            << "{{‸" << false << 2 << 0 << QStringList{"VAR:", "PROMPT:", "CHAIN:"} << "VAR:" << true;
        // The fragment may stand anywhere in a command, not just at its start: "p" is inside
        // SNIPPET and begins PROMPT, while VAR and CHAIN have none.
        QTest::newRow("commands holding the fragment")
            << "x {{p‸" << true << 4 << 1 << QStringList{"SNIPPET:", "PROMPT:"} << "SNIPPET:" << true;
        // The finished token takes positions 0 to 8 and the blank 9, so the second braces are at
        // 10 and 11 and the fragment "ch" starts at 12.
        QTest::newRow("only the last braces count")
            << "{{VAR:x}} {{ch‸" << true << 12 << 2 << QStringList{"CHAIN:"} << "CHAIN:" << true;
        // The range covers "var: da", seven characters, although the query is just "da". Replacing
        // all of it is what drops the blank and puts the word in upper case.
        QTest::newRow("variables by the trimmed query, word in upper case")
            << "{{var: da‸" << true << 2 << 7 << QStringList{"date", "day", "day-of-week"} << "VAR:date}}"
            << true;
        // The text right after the caret is "}}", so the replacement leaves the braces out; adding
        // them would double them.
        QTest::newRow("closing braces already there")
            << "{{VAR:‸}}" << true << 2 << 4 << allVariables << "VAR:date" << true;
        QTest::newRow("inside a finished token the braces are added")
            << "{{VAR:da‸te}}" << true << 2 << 6 << QStringList{"date", "day", "day-of-week"} << "VAR:date}}"
            << true;
        // Positions count UTF-16 units, as QString does. The emoji takes 0 and 1, the braces 2 and
        // 3, so the range starts at 4.
        QTest::newRow("a surrogate pair before the braces counts two")
            << u"\U0001F600{{VAR:ye‸"_qs << true << 4 << 6 << QStringList{"year"} << "VAR:year}}" << true;
        // With no match the list is not empty: it holds one hint row that has no replacement and
        // cannot be inserted.
        QTest::newRow("no variable matches")
            << "{{VAR:zzz‸" << true << 2 << 7 << QStringList{"No variables found"} << "" << false;
        QTest::newRow("snippets sorted, every one for an empty query")
            << "{{snippet:‸" << true << 2 << 8 << QStringList{"footer", "Header", "sig"} << "SNIPPET:footer}}"
            << true;
        // "matter" occurs only in the title "Top matter", but the token is written with the
        // identifier, as that is what a reference names.
        QTest::newRow("a snippet found by its title")
            << "{{SNIPPET:matter‸" << true << 2 << 14 << QStringList{"Header"} << "SNIPPET:Header}}" << true;
        QTest::newRow("no snippet matches")
            << "{{SNIPPET:zzz‸" << true << 2 << 11 << QStringList{"No snippets found"} << "" << false;
        // "report" is found by its name and "summary" by its code, yet report comes first: the
        // rows are sorted by code, whichever field matched.
        QTest::newRow("prompts by code, then name")
            << "{{prompt: sum \t‸" << true << 2 << 13 << QStringList{"report", "summary"} << "PROMPT:report}}"
            << true;
        QTest::newRow("a chain's word rewritten in upper case")
            << "{{chain:rep‸" << true << 2 << 9 << QStringList{"report"} << "CHAIN:report}}" << true;
        // The range starts after the bar, at 2 + 6 + 5 + 1 = 14, so a pick leaves "CHAIN:intro|"
        // alone and the replacement carries no word.
        QTest::newRow("a chain after its bar") << "{{CHAIN:intro|sum‸" << true << 14 << 3
                                               << QStringList{"report", "summary"} << "report}}" << true;
        // The codes before the last bar are not checked against the prompts: neither a nor b
        // exists, and the full list is still offered.
        QTest::newRow("an empty code after the last bar")
            << "{{CHAIN:a|b|‸" << true << 12 << 0 << QStringList{"intro", "report", "summary"} << "intro}}"
            << true;
        QTest::newRow("no prompt matches")
            << "{{prompt:xyz‸" << true << 2 << 10 << QStringList{"No prompts found"} << "" << false;
    }

    // Turns the marked text into a plain one plus a caret or selection, asks for the context and
    // compares it with the row.
    void completionContext()
    {
        QFETCH(QString, marked);
        QFETCH(bool, snippetsAllowed);
        QFETCH(int, location);
        QFETCH(int, length);
        QFETCH(QStringList, titles);
        QFETCH(QString, firstReplacement);
        QFETCH(bool, insertable);

        QString text = marked;
        qsizetype start = text.indexOf(u'‸');
        qsizetype selected = 0;
        if (start >= 0) {
            text.remove(start, 1);
        } else {
            // Taking out the opening mark first moves the closing one a place left, so its new
            // index minus the start is the selection's length. For "{{«VA»" the start is 2, the
            // closing mark is then at 4, and the length is 2.
            start = text.indexOf(u'«');
            text.remove(start, 1);
            selected = text.indexOf(u'»') - start;
            text.remove(start + selected, 1);
        }
        const auto context =
            computeCompletionContext(text, start, selected, prompts, snippets, snippetsAllowed);
        if (location < 0) {
            QVERIFY(!context);
            return;
        }
        QVERIFY(context);
        QCOMPARE(context->location, location);
        QCOMPARE(context->length, length);
        QCOMPARE(context->location + context->length, start); // ends at the caret
        QCOMPARE(::titles(context->items), titles);
        // first() needs a list that is not empty. The comparison of titles above ensures it, since
        // a failed QCOMPARE leaves the test and every row with a popup expects at least one title.
        QCOMPARE(context->items.first().replacement, firstReplacement);
        for (const auto &item : context->items)
            QCOMPARE(item.isInsertable, insertable);
    }

    // Covers the second text of a row, which the table leaves out, and carets outside the text.
    // The carets are given by hand and equal the length of the typed text, such as 9 for
    // "{{PROMPT:".
    void completionContextDetails()
    {
        const auto commands = computeCompletionContext(QStringLiteral("{{"), 2, 0, {}, {}, true);
        QVERIFY(commands);
        QStringList details;
        for (const auto &item : commands->items)
            details.append(item.detail);
        // The extra parentheses are needed: without them the preprocessor would take the commas in
        // the braces as separators of macro arguments.
        QCOMPARE(details,
                 (QStringList{"Insert a variable reference", "Insert a reusable snippet reference",
                              "Insert a chained prompt reference", "Insert a sequential prompt chain"}));

        const auto named =
            computeCompletionContext(QStringLiteral("{{PROMPT:"), 9, 0, prompts, snippets, true);
        QCOMPARE(named->items.at(0).detail, QStringLiteral("Prompt")); // intro has no name
        QCOMPARE(named->items.at(1).detail, QStringLiteral("Summary of the week"));
        const auto snippetRows =
            computeCompletionContext(QStringLiteral("{{SNIPPET:"), 10, 0, prompts, snippets, true);
        QCOMPARE(snippetRows->items.at(0).detail, QStringLiteral("Snippet"));
        QCOMPARE(snippetRows->items.at(1).detail, QStringLiteral("Top matter"));
        const auto variables =
            computeCompletionContext(QStringLiteral("{{VAR:ti"), 8, 0, prompts, snippets, true);
        QCOMPARE(variables->items.at(0).detail, QStringLiteral("Automatic variable"));
        // "q" is in none of the built-in names, so the hint row comes back. The hint says typing
        // on is fine, as a custom name is allowed.
        const auto hint = computeCompletionContext(QStringLiteral("{{VAR:q"), 7, 0, prompts, snippets, true);
        QCOMPARE(hint->items.at(0).detail, QStringLiteral("Keep typing to use a custom variable name"));
        QCOMPARE(
            computeCompletionContext(QStringLiteral("{{SNIPPET:q"), 11, 0, {}, {}, true)->items.at(0).detail,
            QStringLiteral("Keep typing to reference it anyway"));
        QCOMPARE(
            computeCompletionContext(QStringLiteral("{{PROMPT:q"), 10, 0, {}, {}, true)->items.at(0).detail,
            QStringLiteral("Keep typing to reference a prompt code"));

        // A caret past the text, or before it, offers nothing.
        QVERIFY(!computeCompletionContext(QStringLiteral("{{"), 3, 0, {}, {}, true));
        QVERIFY(!computeCompletionContext(QStringLiteral("{{"), -1, 0, {}, {}, true));
    }

    // The search ignores case and blanks around it and looks at the title and the detail.
    // "automatic" therefore keeps all variables, whose common detail is "Automatic variable",
    // while "DATE" leaves one.
    void pickerEntriesAndSearch_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("every variable, sorted") << "variables"
                                                << "" << allVariables;
        QTest::newRow("a blank search keeps everything") << "variables"
                                                         << " \t " << allVariables;
        QTest::newRow("a padded search is trimmed") << "variables"
                                                    << "  DATE " << QStringList{"date"};
        QTest::newRow("variables by their detail") << "variables"
                                                   << "automatic" << allVariables;
        QTest::newRow("snippets sorted") << "snippets"
                                         << "" << QStringList{"footer", "Header", "sig"};
        QTest::newRow("a snippet found by its title") << "snippets"
                                                      << "matter" << QStringList{"Header"};
        QTest::newRow("prompts sorted") << "prompts"
                                        << "" << QStringList{"intro", "report", "summary"};
        QTest::newRow("prompts by code or name") << "prompts"
                                                 << "sum" << QStringList{"report", "summary"};
        QTest::newRow("nothing passes") << "prompts"
                                        << "zzz" << QStringList();
    }

    // The first column chooses which list is built; any name other than variables or snippets
    // means prompts. The entries are then filtered as the picker does while its search field is
    // typed in.
    void pickerEntriesAndSearch()
    {
        QFETCH(QString, picker);
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        const QList<MarkdownCompletionItem> entries =
            picker == QLatin1String("variables")  ? variablePickerEntries()
            : picker == QLatin1String("snippets") ? snippetPickerEntries(snippets)
                                                  : promptPickerEntries(prompts);
        const auto shown = filterPickerEntries(entries, search);
        QCOMPARE(::titles(shown), titles);
        for (const auto &entry : shown) {
            QVERIFY(entry.isInsertable);
            // Unlike the popup's rows, a picker's entries bring no replacement text. What a pick
            // writes is checked in tst_MarkdownTokenEditing.
            QVERIFY(entry.replacement.isEmpty());
        }
    }

    // The indexes follow the sorted order, not the order of the fixtures: for prompts 0 is intro,
    // without a name, and 2 is summary.
    void pickerDetails()
    {
        const auto snippetEntries = snippetPickerEntries(snippets);
        QCOMPARE(snippetEntries.at(0).detail, QStringLiteral("Snippet"));
        QCOMPARE(snippetEntries.at(1).detail, QStringLiteral("Top matter"));
        const auto promptEntries = promptPickerEntries(prompts);
        QCOMPARE(promptEntries.at(0).detail, QStringLiteral("Prompt"));
        QCOMPARE(promptEntries.at(2).detail, QStringLiteral("Sum up"));
        QCOMPARE(variablePickerEntries().at(0).detail, QStringLiteral("Automatic variable"));
    }

    // The model is built with true for the popup, whose current row is highlighted, and with false
    // for a picker. New items reset the selection, and moves stop at both ends.
    void popupRowsStartAtTheFirstOnEveryList()
    {
        // The title is the row's own number, so the title of the selected item tells which row it
        // is.
        const auto rows = [](int count) {
            QList<MarkdownCompletionItem> items;
            for (int i = 0; i < count; ++i)
                items.append({QString::number(i), QString(), QString::number(i), true});
            return items;
        };
        MarkdownCompletionListModel model(true);
        // An empty list still reports index 0, so the index alone does not say that a row exists;
        // the missing selected item does.
        QVERIFY(!model.selectedItem());
        model.moveSelectionDown(); // nothing to move over
        QCOMPARE(model.selectedIndex(), 0);

        model.updateItems(rows(5));
        model.moveSelectionDown();
        model.moveSelectionDown();
        model.moveSelectionDown();
        QCOMPARE(model.selectedIndex(), 3);
        model.updateItems(rows(9));
        QCOMPARE(model.selectedIndex(), 0); // a new list starts at its first row
        model.updateItems(rows(2));
        model.moveSelectionDown();
        model.moveSelectionDown();
        QCOMPARE(model.selectedIndex(), 1); // no wrap at the end
        model.moveSelectionUp();
        model.moveSelectionUp();
        QCOMPARE(model.selectedIndex(), 0); // nor at the start
        // With two rows the valid ones are 0 and 1; a row past the end is refused and reported as
        // false.
        QVERIFY(!model.selectRow(2));
        QVERIFY(model.selectRow(1));
        QCOMPARE(model.selectedItem()->title, QStringLiteral("1"));
        QVERIFY(model.index(1).data(MarkdownCompletionListModel::highlightedRole).toBool());
        QVERIFY(!model.index(0).data(MarkdownCompletionListModel::highlightedRole).toBool());

        // Rows describe themselves; a picker's rows never look selected.
        MarkdownCompletionListModel picker(false);
        picker.updateItems({{QStringLiteral("date"), QStringLiteral("Automatic variable"), QString(), true}});
        QCOMPARE(picker.index(0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("date"));
        QCOMPARE(picker.index(0).data(Qt::AccessibleDescriptionRole).toString(),
                 QStringLiteral("Automatic variable"));
        QVERIFY(!picker.index(0).data(MarkdownCompletionListModel::highlightedRole).toBool());
    }

    // The popup is 280 px wide with rows of 36 px, at least one and at most six in view, and
    // stands 2 px off the caret's rectangle. It moves left, opens above or shrinks to stay within
    // the bounds.
    void popupGeometry_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<int>("count");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QRect>("frame");
        // The bounds start above the origin, at -34, and end at 300, so code that takes zero as
        // the top edge would go wrong near the top.
        const QRect editor(0, -34, 500, 334);
        QTest::newRow("one row under the caret")
            << QRect(40, 10, 1, 18) << 1 << editor << QRect(40, 30, 280, 36);
        QTest::newRow("an empty list still has a row")
            << QRect(40, 10, 1, 18) << 0 << editor << QRect(40, 30, 280, 36);
        QTest::newRow("six rows") << QRect(0, 0, 1, 16) << 6 << editor << QRect(0, 18, 280, 216);
        QTest::newRow("nine rows scroll in six")
            << QRect(5, 60, 1, 16) << 9 << editor << QRect(5, 78, 280, 216);
        QTest::newRow("never left of the editor")
            << QRect(-30, 50, 1, 18) << 2 << editor << QRect(0, 70, 280, 72);
        QTest::newRow("right edge moves left")
            << QRect(450, 10, 1, 18) << 2 << editor << QRect(220, 30, 280, 72);
        // Below the caret the popup would start at 250 + 18 + 2 = 270 with 30 px left, too few for
        // 108. Above, its top is 250 - 2 - 108 = 140.
        QTest::newRow("bottom opens above")
            << QRect(40, 250, 1, 18) << 3 << editor << QRect(40, 140, 280, 108);
        QTest::newRow("bottom right corner, many rows")
            << QRect(490, 270, 1, 18) << 9 << editor << QRect(220, 52, 280, 216);
        QTest::newRow("narrow editor")
            << QRect(150, 10, 1, 18) << 1 << QRect(0, -34, 200, 334) << QRect(0, 30, 200, 36);
        // Six rows need 216 px and fit on neither side. There are 40 px below and 88 above, so it
        // opens above, cut to 88.
        QTest::newRow("short editor, more room above")
            << QRect(40, 90, 1, 18) << 6 << QRect(0, 0, 500, 150) << QRect(40, 0, 280, 88);
        // Here the side below has 150 - 40 = 110 px against 18 above, so it stays below with that
        // height.
        QTest::newRow("short editor, more room below")
            << QRect(40, 20, 1, 18) << 6 << QRect(0, 0, 500, 150) << QRect(40, 40, 280, 110);
    }

    void popupGeometry()
    {
        QFETCH(QRect, anchor);
        QFETCH(int, count);
        QFETCH(QRect, bounds);
        QFETCH(QRect, frame);
        const QRect placed = CompletionPopupGeometry::frame(anchor, count, bounds);
        QCOMPARE(placed, frame);
        QVERIFY(bounds.contains(placed));
        // It touches the caret's line, below or above, and never covers it.
        const int gap = CompletionPopupGeometry::gap;
        // QRect::bottom() is the last row of pixels inside the rectangle, one less than top plus
        // height; hence the added 1 on both sides of the test.
        QVERIFY(placed.top() == anchor.bottom() + 1 + gap || placed.bottom() + 1 == anchor.top() - gap);
    }

    // Each range is a start and a length, braces included. Blanks, even line feeds, may follow the
    // opening braces, but the word, the colon and the name allow no such break between them.
    void tokenMatches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<TextRange>>("ranges");
        QTest::newRow("blanks and any letter case") << "a {{ var:x }} b" << QList<TextRange>{{2, 11}};
        // The first two tokens touch, and the second starts at 9, where the first ends. The line
        // feed at 35 counts as a character, so the last one starts at 36.
        QTest::newRow("every kind") << "{{VAR:a}}{{SNIPPET:b}} {{Prompt:c}}\n{{CHAIN:d|e}}"
                                    << QList<TextRange>{{0, 9}, {9, 13}, {23, 12}, {36, 13}};
        QTest::newRow("nothing after the colon") << "{{VAR:}}" << QList<TextRange>();
        QTest::newRow("a blank before the colon") << "{{VAR :x}}" << QList<TextRange>();
        QTest::newRow("an unknown kind") << "{{FOO:x}}" << QList<TextRange>();
        QTest::newRow("a brace inside") << "{{VAR:a}b}}" << QList<TextRange>();
        QTest::newRow("a line feed inside the name") << "{{VAR:a\nb}}" << QList<TextRange>();
        QTest::newRow("leading blanks across a line break") << "x{{\n  VAR:a}}" << QList<TextRange>{{1, 12}};
        QTest::newRow("a no-break space counts as blank")
            << u"{{\u00A0VAR:a}}"_qs << QList<TextRange>{{0, 10}};
        QTest::newRow("after a surrogate pair") << u"\U0001F600{{VAR:a}}"_qs << QList<TextRange>{{2, 9}};
    }

    void tokenMatches()
    {
        QFETCH(QString, text);
        QFETCH(QList<TextRange>, ranges);
        QCOMPARE(findTokenRanges(text), ranges);
    }
};

// Creates a QCoreApplication without a GUI, so nothing tested here may create a widget; tests that
// need one belong in tst_MarkdownTokenEditing.
QTEST_GUILESS_MAIN(tst_MarkdownTokenCompletion)
#include "tst_MarkdownTokenCompletion.moc"
