// The snippets screen's widgets offscreen over a real library, list and editor side by side as
// the window shows them: the list's header, search, rows and new-snippet row; the editor's texts,
// copy button, messages and usage rows; one confirmation per request; the content kept byte for
// byte; keyboard use, names for assistive technology, a live scheme switch, and renders.
#include "AccessibleTree.h"
#include "ScreenParts.h"
#include "SnippetLibraryFixture.h"
#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/EditableNameField.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ListScreenHeader.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Editing/HeaderButtons.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Snippets/NewSnippetGhostRow.h"
#include "Views/Snippets/SnippetDetailView.h"
#include "Views/Snippets/SnippetEditorModel.h"
#include "Views/Snippets/SnippetListView.h"
#include "Views/Snippets/SnippetPromptUsageRow.h"
#include "Views/Snippets/SnippetRow.h"
#include "Views/Snippets/SnippetUsageSection.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/PaintedTexts.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QShortcut>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QList<QMessageBox *> openDialogs()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    return boxes;
}

} // namespace

class tst_SnippetScreen : public QObject {
    Q_OBJECT

    Theme theme;
    Motion motion;
    RecordingAnnouncer announcer;
    std::unique_ptr<SnippetLibraryFixture> f;

    struct Screen {
        QWidget window;
        SnippetListView *list = nullptr;
        SnippetDetailView *detail = nullptr;
    };
    // The two columns side by side, the editor holding the selected snippet.
    std::unique_ptr<Screen> openScreen(const std::optional<Snippet> &selected = std::nullopt)
    {
        auto screen = std::make_unique<Screen>();
        auto *row = new QHBoxLayout(&screen->window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        screen->list = new SnippetListView(f->snippets, false, &screen->window);
        screen->list->setFixedWidth(300);
        auto *model = new SnippetEditorModel(f->snippets, f->clock, f->hub, f->appState, motion);
        screen->detail = new SnippetDetailView(model, f->prompts, announcer, motion, &screen->window);
        row->addWidget(screen->list);
        row->addWidget(screen->detail, 1);
        if (selected)
            screen->detail->setSnippet(f->select(*selected));
        QObject::connect(&f->snippets, &SnippetsViewModel::selectedIDChanged, screen->detail,
                         [this, screen = screen.get()] {
                             if (auto snippet = f->snippets.selectedSnippet())
                                 screen->detail->setSnippet(*snippet);
                         });
        screen->window.resize(1100, 760);
        screen->window.show();
        QCoreApplication::processEvents();
        return screen;
    }
    void autosave()
    {
        QCoreApplication::processEvents();
        f->clock.advance(SnippetEditorModel::saveDelay.count());
    }

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    void init() { f = std::make_unique<SnippetLibraryFixture>(); }
    void cleanup()
    {
        for (QMessageBox *box : openDialogs())
            box->close();
        f.reset();
        QCoreApplication::processEvents();
    }

    // The count is all snippets while a search narrows the rows; one space shows the clear button
    // and every row; a search that keeps nothing shows its line after the new-snippet row.
    void theListHeaderSearchAndRows()
    {
        auto screen = openScreen();
        SnippetListView *list = screen->list;
        const int all = int(f->snippets.snippets().size());
        QCOMPARE(list->countText()->text(), QString::number(all));
        QCOMPARE(list->snippetRows().size(), all);
        QCOMPARE(list->header()->searchField()->placeholderText(), u"Search snippets..."_s);
        QVERIFY(!list->header()->clearButton()->isVisible());

        QTest::keyClicks(list->header()->searchField(), u" "_s);
        QVERIFY(list->header()->clearButton()->isVisible());
        QCOMPARE(list->snippetRows().size(), all);
        QVERIFY(!list->noMatchLabel());
        QTest::mouseClick(list->header()->clearButton(), Qt::LeftButton);
        QVERIFY(f->snippets.searchQuery().isEmpty());
        QVERIFY(!list->header()->clearButton()->isVisible());

        QTest::keyClicks(list->header()->searchField(), u"tone guide"_s);
        QCOMPARE(list->countText()->text(), QString::number(all));
        QCOMPARE(list->snippetRows().size(), 1);
        QTest::keyClicks(list->header()->searchField(), u"zzz"_s);
        QCOMPARE(list->snippetRows().size(), 0);
        QVERIFY(list->noMatchLabel());
        QCOMPARE(list->noMatchLabel()->text(), u"No snippets match your search."_s);
        // The new-snippet row stays first and is never selected.
        const QModelIndex first = list->listView()->model()->index(0, 0);
        QCOMPARE(list->listView()->indexWidget(first), list->newSnippetRow());
        list->listView()->setFocus();
        QTest::keyClick(list->listView(), Qt::Key_Home);
        QCOMPARE(list->listView()->currentIndex().row(), 0);
        QVERIFY(!list->listView()->selectionModel()->isSelected(first));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(screen->window).isEmpty());
    }

    // Every row's texts read on the selection and under the pointer, in both schemes.
    void everyRowReadsSelectedAndHovered_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void everyRowReadsSelectedAndHovered()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        auto screen = openScreen();
        QVERIFY(screen->list->listView()->model()->rowCount() > 2);
        const QStringList findings = lowContrastRows(*screen->list->listView());
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"\n"_s)));
        theme.setScheme(ColorScheme::light);
    }

    // "Untitled snippet", the monospaced reference, a badge only from 1, the filled braces for a
    // built-in snippet, and the spoken texts.
    void theRows()
    {
        f->addPrompt(u"One"_s, u"{{SNIPPET:signature}}"_s);
        auto screen = openScreen();
        SnippetRow *signatureRow = nullptr;
        SnippetRow *toneRow = nullptr;
        SnippetRow *builtInRow = nullptr;
        for (SnippetRow *row : screen->list->snippetRows()) {
            const QString reference = row->referenceText()->text();
            if (reference == u"{{SNIPPET:signature}}")
                signatureRow = row;
            else if (reference == u"{{SNIPPET:tone-guide}}")
                toneRow = row;
            else if (row->icon()->symbolName() == u"curlybraces.square.fill")
                builtInRow = row;
        }
        QVERIFY(signatureRow && toneRow && builtInRow);
        QCOMPARE(signatureRow->badge()->text(), u"1"_s);
        QVERIFY(!toneRow->badge());
        Snippet untitled = f->library.toneGuide;
        untitled.title.clear();
        QCOMPARE(SnippetRow(untitled, 0).titleText()->text(), u"Untitled snippet"_s);
        QCOMPARE(signatureRow->icon()->symbolName(), u"curlybraces.square"_s);
        // The selected row draws its texts and symbol in the selection's text colour, and back.
        const QColor selectedText = signatureRow->palette().color(QPalette::HighlightedText);
        const QColor symbolColor = signatureRow->icon()->currentColor();
        signatureRow->setHighlighted(true);
        QCOMPARE(signatureRow->icon()->currentColor(), selectedText);
        QCOMPARE(signatureRow->titleText()->currentColor(), selectedText);
        signatureRow->setHighlighted(false);
        QCOMPARE(signatureRow->icon()->currentColor(), symbolColor);
        QCOMPARE(signatureRow->referenceText()->font().family(),
                 Theme::monospacedFont(Theme::font(TextStyle::caption).pixelSize()).family());

        Snippet spoken = f->library.signature;
        spoken.content = u"  Best regards \n"_s;
        QCOMPARE(SnippetRow::accessibilityText(spoken, 1),
                 u"Signature, code signature, 1 prompt reference, Best regards"_s);
        spoken.title.clear();
        spoken.isBuiltIn = true;
        spoken.content.clear();
        QCOMPARE(SnippetRow::accessibilityText(spoken, 3),
                 u"Untitled snippet, code signature, built in, 3 prompt references"_s);
        QCOMPARE(SnippetRow::accessibilityText(spoken, 0), u"Untitled snippet, code signature, built in"_s);
        // A long body (a built-in's instructions) is cut to its first line.
        spoken.content = u"Summarize the text below.\n\n"_s + u"Keep every figure. "_s.repeated(200);
        QCOMPARE(SnippetRow::accessibilityText(spoken, 0),
                 u"Untitled snippet, code signature, built in, Summarize the text below.\u2026"_s);
        // The list items carry the spoken texts and the hint.
        const QAbstractItemModel *rows = screen->list->listView()->model();
        QCOMPARE(rows->index(0, 0).data(Qt::AccessibleTextRole).toString(), u"New snippet"_s);
        QCOMPARE(rows->index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 u"Creates reusable prompt text"_s);
        for (int i = 1; i < rows->rowCount(); ++i) {
            QVERIFY(!rows->index(i, 0).data(Qt::AccessibleTextRole).toString().isEmpty());
            QCOMPARE(rows->index(i, 0).data(Qt::AccessibleDescriptionRole).toString(),
                     u"Opens the snippet editor"_s);
        }
    }

    // The editor's texts; the copy button copies the reference and shows its check for 1.4 s; the
    // usage section shows only with uses and its rows open their prompt.
    void theEditor()
    {
        const Prompt research = f->addPrompt(u"Research brief"_s, u"Use {{SNIPPET:tone-guide}}"_s);
        f->addPrompt(u"Announcement"_s, u"plain"_s, u"out/{{SNIPPET:tone-guide}}.md"_s);
        auto screen = openScreen(f->library.toneGuide);
        SnippetDetailView *editor = screen->detail;
        QCOMPARE(editor->titleField()->text(), u"Tone guide"_s);
        QCOMPARE(editor->titleField()->placeholder(), u"Untitled snippet"_s);
        QCOMPARE(editor->referenceText()->text(), u"2 prompt references"_s);
        QCOMPARE(editor->codeField()->text(), u"tone-guide"_s);
        QCOMPARE(editor->codeField()->placeholderText(), u"snippet-code"_s);
        QCOMPARE(editor->codeField()->toolTip(),
                 u"Use this code in {{SNIPPET:...}} references from prompts."_s);
        QCOMPARE(editor->deleteButton()->toolTip(), u"Delete snippet"_s);
        QCOMPARE(editor->deleteButton()->width(), 30);
        QCOMPARE(editor->contentEditor()->minHeight(), 260.0);
        QCOMPARE(editor->contentEditor()->currentHeight(), 300.0);
        QVERIFY(!editor->contentEditor()->allowsSnippetCompletions());
        QVERIFY(editor->contentEditor()->snippets().isEmpty());
        QCOMPARE(editor->contentEditor()->prompts().size(), f->prompts.allPrompts().size());
        QVERIFY(!editor->codeMessage()->isVisible());
        QVERIFY(!editor->validationMessage()->isVisible());

        QTest::mouseClick(editor->copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), u"{{SNIPPET:tone-guide}}"_s);
        QVERIFY(editor->copyButton()->isCopied());
        QCOMPARE(editor->copyButton()->currentSymbolName(), u"checkmark.circle.fill"_s);
        QVERIFY(editor->copyButton()->isResetPending());
        QCOMPARE(CopyFeedbackButton::confirmationDuration.count(), 1400);
        QCOMPARE(announcer.announcements.last(), u"Copied snippet usage"_s);

        SnippetUsageSection *usage = editor->usageSection();
        QVERIFY(usage->isVisible());
        QCOMPARE(usage->countBadge()->text(), u"2"_s);
        QCOMPARE(usage->rows().size(), 2);
        QCOMPARE(usage->rows().first()->nameText()->text(), u"Announcement"_s);
        QCOMPARE(usage->rows().first()->subtitleText()->text(), u"plain"_s);
        QCOMPARE(accessibleName(usage->rows().last()), u"Research brief"_s);
        QTest::mouseClick(usage->rows().last(), Qt::LeftButton);
        QCOMPARE(f->appState.selectedPromptID(), research.id);

        // Another snippet without uses: no section.
        f->snippets.setSelectedID(f->library.signature.id);
        QVERIFY(!usage->isVisible());
    }

    // A bad code shows its message under the field, and a reader is told the error the code
    // settles on, once, not each one it passed through while typed ("signature" is taken, then
    // the blank is not allowed); a failed save shows the model's message at the bottom and hides
    // "Saved".
    void theEditorsMessages()
    {
        auto screen = openScreen(f->library.toneGuide);
        SnippetDetailView *editor = screen->detail;
        editor->codeField()->setFocus();
        editor->codeField()->selectAll();
        const qsizetype told = announcer.announcements.size();
        QTest::keyClicks(editor->codeField(), u"Signature Guide"_s);
        QCOMPARE(editor->codeField()->text(), u"signature guide"_s);
        QVERIFY(editor->codeMessage()->isVisible());
        const QString settled =
            u"Snippet code can only contain lowercase letters, numbers, dashes, and underscores."_s;
        QCOMPARE(editor->codeMessage()->text(), settled);
        QCOMPARE(announcer.announcements.size(), told);
        ScreenshotRenderer::render(screen->window, u"snippets-code-error"_s, QSize(1100, 600), theme);

        QVERIFY(f->library.exec(u"CREATE TRIGGER no_update BEFORE UPDATE ON snippets BEGIN SELECT "
                                u"RAISE(ABORT, 'read-only library'); END"_s));
        autosave();
        QCOMPARE(announcer.announcements.mid(told), QStringList{settled});
        QVERIFY(editor->validationMessage()->isVisible());
        QVERIFY(editor->validationMessage()->text().contains(u"read-only library"_s));
        QCOMPARE(editor->savedBadge()->opacity(), 0.0);
    }

    // Whatever the content holds comes back byte for byte: loading and leaving with no edit writes
    // nothing, and a title edit stores the content as it was.
    void theContentKeepsItsBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("numbered list") << u"1. First\n2. Second\n   continued\n10. Tenth\n"_s;
        QTest::newRow("markdown")
            << u"# Heading\n\n**bold**, _italic_ and `code`\n\n> quote\n\n- a\n  - b\n"_s;
        QTest::newRow("trailing spaces") << u"line with two spaces  \nnext\t \n\n\n"_s;
        QTest::newRow("unicode") << u"Grüße 👋🏽 — «quotes» 日本語 ﬁ\u00a0nbsp"_s;
        QTest::newRow("tokens") << u"Dear {{VAR:name}},\n{{PROMPT:summary}}"_s;
    }
    void theContentKeepsItsBytes()
    {
        QFETCH(QString, text);
        Snippet snippet = f->library.toneGuide;
        snippet.content = text;
        QVERIFY(f->library.snippetRepository().updateSnippet(snippet));
        auto screen = openScreen(*f->storedSnippet(snippet.id));
        QCOMPARE(screen->detail->contentEditor()->markdown(), text);
        const QDateTime storedAt = f->storedSnippet(snippet.id)->updatedAt;
        // Leaving with no edit writes nothing.
        f->snippets.setSelectedID(f->library.signature.id);
        QCoreApplication::processEvents();
        autosave();
        QCOMPARE(f->storedSnippet(snippet.id)->updatedAt, storedAt);
        // Back again, a title edit stores the content exactly as it was.
        f->snippets.setSelectedID(snippet.id);
        screen->detail->model().setTitle(u"Retitled"_s);
        autosave();
        QCOMPARE(f->storedSnippet(snippet.id)->title, u"Retitled"_s);
        QCOMPARE(f->storedSnippet(snippet.id)->content.toUtf8(), text.toUtf8());
    }

    // What is typed in the content editor is stored as the editor gives it, also when the user
    // selects another snippet before the autosave.
    void typedContentSurvivesSwitching()
    {
        auto screen = openScreen(f->library.toneGuide);
        MarkdownTextView *text = screen->detail->contentEditor()->textView();
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, u" Typed."_s);
        const QString typed = screen->detail->contentEditor()->markdown();
        QVERIFY(typed.endsWith(u"Typed."_s));
        f->snippets.setSelectedID(f->library.signature.id);
        QCoreApplication::processEvents();
        QCOMPARE(f->storedSnippet(f->library.toneGuide.id)->content, typed);
        QCOMPARE(f->snippets.selectedID(), std::optional<QUuid>(f->library.signature.id));
        // Coming back shows it and stores nothing new.
        f->snippets.setSelectedID(f->library.toneGuide.id);
        QCOMPARE(screen->detail->contentEditor()->markdown(), typed);
        const QDateTime storedAt = f->storedSnippet(f->library.toneGuide.id)->updatedAt;
        autosave();
        QCOMPARE(f->storedSnippet(f->library.toneGuide.id)->updatedAt, storedAt);
    }

    // List and editor both offer delete; each request shows exactly one dialog.
    void oneConfirmationPerRequest()
    {
        auto screen = openScreen(f->library.toneGuide);
        QTest::mouseClick(screen->detail->deleteButton(), Qt::LeftButton);
        QTRY_COMPARE(openDialogs().size(), 1);
        QCOMPARE(openDialogs().first()->text(), u"Delete tone-guide?"_s);
        DestructiveConfirmationPresenter *presenter = screen->list->confirmationPresenter();
        presenter->cancelButton()->click();
        QTRY_COMPARE(openDialogs().size(), 0);
        QVERIFY(f->storedSnippet(f->library.toneGuide.id));

        // Delete on the selected row asks again; confirming deletes and leaves nothing selected.
        screen->list->listView()->setFocus();
        QTest::keyClick(screen->list->listView(), Qt::Key_Delete);
        QTRY_COMPARE(openDialogs().size(), 1);
        presenter->destructiveButton()->click();
        QTRY_VERIFY(!f->storedSnippet(f->library.toneGuide.id));
        QVERIFY(!f->snippets.selectedID());
        QCOMPARE(openDialogs().size(), 0);
    }

    // Every control and row has a name; Tab walks search, list, then the editor from the title
    // to the usage rows, and leaves the content editor only by Ctrl+Tab; arrows move the
    // selection, Return on the new-snippet row creates one, Ctrl+Delete and Ctrl+Shift+C act.
    void theScreenWorksFromTheKeyboard()
    {
        f->addPrompt(u"Research brief"_s, u"Use {{SNIPPET:tone-guide}}"_s);
        auto screen = openScreen(f->library.toneGuide);
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        screen->window.activateWindow();
        SnippetDetailView *editor = screen->detail;
        QCOMPARE(accessibleName(screen->list->header()->searchField()), u"Search snippets"_s);
        QCOMPARE(accessibleName(screen->list->listView()), u"Snippets"_s);
        QCOMPARE(accessibleName(editor->codeField()), u"Snippet code"_s);
        QCOMPARE(accessibleName(editor->copyButton()), u"Copy snippet usage"_s);
        QCOMPARE(accessibleName(editor->deleteButton()), u"Delete snippet"_s);
        QCOMPARE(accessibleName(editor->contentEditor()->textView()), u"Snippet content"_s);
        QVERIFY2(AccessibleTree::faults(&screen->window).isEmpty(),
                 qPrintable(AccessibleTree::faults(&screen->window).join(u"\n"_s)));
        // The list's rows are named items.
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(screen->list->listView());
        QStringList rowNames;
        AccessibleTree::walk(list, [&](QAccessibleInterface *node) {
            if (node->role() == QAccessible::ListItem)
                rowNames.append(node->text(QAccessible::Name));
        });
        QVERIFY2(rowNames.contains(u"New snippet"_s), qPrintable(rowNames.join(u" | "_s)));
        QVERIFY2(std::any_of(
                     rowNames.cbegin(), rowNames.cend(),
                     [](const QString &name) { return name.startsWith(u"Tone guide, code tone-guide"_s); }),
                 qPrintable(rowNames.join(u" | "_s)));

        screen->list->header()->searchField()->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), screen->list->header()->searchField());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->list->listView());
        // Arrows move the selection.
        const std::optional<QUuid> before = f->snippets.selectedID();
        QTest::keyClick(screen->list->listView(), Qt::Key_Up);
        QVERIFY(f->snippets.selectedID() != before);
        QTest::keyClick(screen->list->listView(), Qt::Key_Down);
        QCOMPARE(f->snippets.selectedID(), before);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QStringList walked;
        QWidget *content = editor->contentEditor()->textView();
        bool passedContent = false;
        for (int stop = 0; stop < 40; ++stop) {
            QWidget *focus = QApplication::focusWidget();
            if (!editor->isAncestorOf(focus))
                break;
            const QString name = accessibleName(focus).isEmpty() ? accessibleName(focus->parentWidget())
                                                                 : accessibleName(focus);
            QVERIFY2(!name.isEmpty(), focus->metaObject()->className());
            walked.append(name);
            if (focus == content) {
                // Tab writes a tab; Ctrl+Tab leaves.
                QTest::keyClick(focus, Qt::Key_Tab, Qt::ControlModifier);
                passedContent = true;
                continue;
            }
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        QVERIFY2(passedContent, qPrintable(walked.join(u", "_s)));
        const auto at = [&](const QString &name) { return walked.indexOf(name); };
        QVERIFY2(at(u"Snippet code"_s) > 0 && at(u"Copy snippet usage"_s) > at(u"Snippet code"_s) &&
                     at(u"Snippet content"_s) > at(u"Copy snippet usage"_s) &&
                     at(u"Research brief"_s) > at(u"Snippet content"_s),
                 qPrintable(walked.join(u", "_s)));
        QVERIFY2(walked.first().contains(u"Snippet title"_s), qPrintable(walked.join(u", "_s)));

        // Shortcuts from inside the editor.
        editor->codeField()->setFocus();
        QTest::keyClick(editor->codeField(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), u"{{SNIPPET:tone-guide}}"_s);
        QTest::keyClick(editor->codeField(), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(f->snippets.pendingDeletion());
        f->snippets.setPendingDeletion(std::nullopt);

        // Return on the new-snippet row creates a snippet and selects it.
        const int count = int(f->snippets.snippets().size());
        screen->list->listView()->setFocus();
        screen->list->listView()->selectionModel()->setCurrentIndex(
            screen->list->listView()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        QTest::keyClick(screen->list->listView(), Qt::Key_Return);
        QCOMPARE(int(f->snippets.snippets().size()), count + 1);
        QCOMPARE(f->snippets.selectedSnippet()->title, u"New Snippet"_s);
        QCOMPARE(editor->model().edited().title, u"New Snippet"_s);
    }

    // Switching the scheme while the editor is shown keeps the working copy, the caret and the
    // pending autosave; renders of the list beside a snippet used by two prompts.
    void aLiveSchemeSwitchKeepsTheEdit()
    {
        f->addPrompt(u"Research brief"_s, u"Use {{SNIPPET:tone-guide}}"_s);
        f->addPrompt(u"Announcement"_s, u"Ends with {{SNIPPET:tone-guide}}"_s);
        auto screen = openScreen(f->library.toneGuide);
        SnippetDetailView *editor = screen->detail;
        MarkdownTextView *text = editor->contentEditor()->textView();
        text->setFocus();
        text->moveCursor(QTextCursor::End);
        QTest::keyClicks(text, u" pending"_s);
        const int caret = text->textCursor().position();
        QVERIFY(editor->model().isSaveScheduled());
        theme.setScheme(ColorScheme::dark);
        QCoreApplication::processEvents();
        QVERIFY(editor->model().isSaveScheduled());
        QCOMPARE(text->textCursor().position(), caret);
        QVERIFY(editor->contentEditor()->markdown().endsWith(u" pending"_s));
        theme.setScheme(ColorScheme::light);
        QCoreApplication::processEvents();
        autosave();
        QVERIFY(f->storedSnippet(f->library.toneGuide.id)->content.endsWith(u" pending"_s));
        const auto shots = ScreenshotRenderer::render(screen->window, u"snippets-list-and-editor"_s,
                                                      QSize(1100, 760), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(screen->window).isEmpty());
    }

    void theFactoryBuildsTheRealScreens()
    {
        ScreenParts parts(f->library);
        parts.use.snippets = &f->snippets;
        parts.use.announcer = &announcer;
        parts.use.hub = &f->hub;
        parts.use.appState = &f->appState;
        parts.use.prompts = &f->prompts;
        parts.use.motion = &motion;
        const ScreenFactory factory = parts.screens().minified();
        std::unique_ptr<QWidget> list(factory.snippetList());
        auto *listView = qobject_cast<SnippetListView *>(list.get());
        QVERIFY(listView);
        QCOMPARE(listView->header()->titleLeadingSpace(), 52);
        std::unique_ptr<SnippetDetailScreen> detail(
            factory.snippetDetail(*f->storedSnippet(f->library.signature.id)));
        auto *editor = qobject_cast<SnippetDetailView *>(detail.get());
        QVERIFY(editor);
        QCOMPARE(editor->model().edited().id, f->library.signature.id);
    }
};

QTEST_MAIN(tst_SnippetScreen)
#include "tst_SnippetScreen.moc"
