// The editor's text paths at the usual size of a long prompt (50,000 characters) and at 100 times
// it (5 MB): a keystroke with its write-back, a list command over every line, a paste, Return on a
// list item, and one repaint of the text. Time per byte should stay flat from the first size to
// the second (the repaint, which draws only what is visible, should stay flat in time).
//
// Tokens: what a keystroke adds for the token colours and the completion popup (one pass over the
// whole text, the blocks whose tokens changed drawn again, the popup's context) in a 100,000
// character prompt with 2,000 tokens, against a bare match of the token pattern over the same text.
// The first should stay within three times the second; the 100-times size shows it stays linear.
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/MarkdownEditor/MarkdownTokenCandidates.h"
#include "Views/MarkdownEditor/MarkdownTokenHighlighting.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextEdit>

namespace {

constexpr qsizetype usualSize = 50000;

QString prompt(qsizetype size)
{
    QString text;
    text.reserve(size + 100);
    for (int i = 0; text.size() < size; ++i) {
        switch (i % 5) {
        case 0:
            text += QStringLiteral("## Step %1 of the plan\n").arg(i);
            break;
        case 1:
            text += QStringLiteral("- read **all** the files in folder %1 before you start\n").arg(i);
            break;
        case 2:
            text +=
                QStringLiteral("%1. check `value_%1` and *note* what changed since the last run\n").arg(i);
            break;
        case 3:
            text += QStringLiteral("Plain paragraph %1 with a {{VAR:name}} token and some ordinary words.\n")
                        .arg(i);
            break;
        default:
            text += QStringLiteral("\n");
            break;
        }
    }
    return text;
}

void press(QWidget *target, int key, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

struct Editor {
    MarkdownRichTextEditor editor;
    QString markdown;

    explicit Editor(qsizetype size) : markdown(prompt(size))
    {
        editor.resize(640, 420);
        editor.setMarkdown(markdown);
        editor.show();
        QApplication::processEvents();
    }

    MarkdownTextView *text() { return editor.textView(); }
    void caretAt(int position)
    {
        QTextCursor cursor = text()->textCursor();
        cursor.setPosition(position);
        text()->setTextCursor(cursor);
    }
};

void setBytes(benchmark::State &state, const QString &text)
{
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

void keystroke(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    editor.caretAt(editor.text()->document()->characterCount() / 2);
    for (auto _ : state) {
        press(editor.text(), Qt::Key_X, QStringLiteral("x"));
        press(editor.text(), Qt::Key_Backspace);
    }
    setBytes(state, editor.markdown);
}

void numberedListOverEverything(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    for (auto _ : state) {
        editor.text()->selectAll();
        editor.editor.toggleNumberedList();
        state.PauseTiming();
        editor.editor.undoEditorChange();
        state.ResumeTiming();
    }
    setBytes(state, editor.markdown);
}

QString pastedText(const QString &markdown)
{
    QString pasted = markdown;
    pasted.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return pasted;
}

void pasteEverything(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    QApplication::clipboard()->setText(pastedText(editor.markdown));
    for (auto _ : state) {
        editor.text()->selectAll();
        editor.text()->paste();
        state.PauseTiming();
        editor.editor.undoEditorChange();
        state.ResumeTiming();
    }
    setBytes(state, editor.markdown);
}

// The same paste into a bare QTextEdit: what the text engine itself costs at each size.
void pasteIntoPlainTextEdit(benchmark::State &state)
{
    const QString markdown = prompt(usualSize * state.range(0));
    QTextEdit edit;
    edit.resize(640, 420);
    edit.setPlainText(markdown);
    edit.show();
    QApplication::processEvents();
    QApplication::clipboard()->setText(pastedText(markdown));
    for (auto _ : state) {
        edit.selectAll();
        edit.paste();
        state.PauseTiming();
        edit.undo();
        state.ResumeTiming();
    }
    setBytes(state, markdown);
}

void returnOnAListItem(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    const QTextBlock item = editor.text()->document()->findBlockByNumber(1);
    for (auto _ : state) {
        editor.caretAt(item.position() + item.length() - 1);
        press(editor.text(), Qt::Key_Return, QStringLiteral("\r"));
        editor.editor.undoEditorChange();
    }
    setBytes(state, editor.markdown);
}

void repaint(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    editor.caretAt(editor.text()->document()->characterCount() / 2);
    editor.text()->ensureCursorVisible();
    for (auto _ : state)
        editor.text()->viewport()->repaint();
}

// 2,000 lines of 50 characters, each with one token: 100,000 characters at the first size.
QString tokenPrompt(int scale)
{
    QString text;
    const int lines = 2000 * scale;
    text.reserve(lines * 50);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Line %1 takes {{VAR:name}} and then some words.\n")
                    .arg(i % 10000, 5, 10, QLatin1Char('0'));
    return text;
}

struct TokenEditor {
    QTextEdit edit;
    MarkdownTokenHighlighter *highlighter = nullptr;
    QString text;
    int caret = 0;

    explicit TokenEditor(int scale) : text(tokenPrompt(scale))
    {
        edit.resize(640, 420);
        highlighter = new MarkdownTokenHighlighter(edit.document());
        edit.setPlainText(text);
        highlighter->setTokenRanges(findTokenRanges(editorText(*edit.document())));
        edit.show();
        QApplication::processEvents();
        // Inside a token in the middle: each keystroke breaks or mends it.
        caret = int(text.size() / 2);
        caret = int(text.indexOf(QLatin1String("{{VAR"), caret)) + 3;
    }

    void type(bool breaksToken)
    {
        QTextCursor cursor(edit.document());
        cursor.setPosition(caret);
        if (breaksToken) {
            cursor.insertText(QStringLiteral(" "));
        } else {
            cursor.setPosition(caret + 1, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
    }

    void highlightAndComplete()
    {
        const QString current = editorText(*edit.document());
        highlighter->setTokenRanges(findTokenRanges(current));
        benchmark::DoNotOptimize(computeCompletionContext(current, caret + 1, 0, {}, {}, true));
    }
};

void tokenKeystroke(benchmark::State &state)
{
    TokenEditor editor(int(state.range(0)));
    bool breaks = true;
    for (auto _ : state) {
        state.PauseTiming();
        editor.type(breaks);
        breaks = !breaks;
        state.ResumeTiming();
        editor.highlightAndComplete();
    }
    setBytes(state, editor.text);
}

void tokenPatternBaseline(benchmark::State &state)
{
    const QString text = tokenPrompt(int(state.range(0)));
    const QRegularExpression &pattern = tokenPattern();
    for (auto _ : state) {
        int matches = 0;
        for (auto it = pattern.globalMatch(text); it.hasNext(); it.next())
            ++matches;
        benchmark::DoNotOptimize(matches);
    }
    setBytes(state, text);
}

} // namespace

BENCHMARK(tokenKeystroke)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(tokenPatternBaseline)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListOverEverything)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteEverything)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteIntoPlainTextEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(returnOnAListItem)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(repaint)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
