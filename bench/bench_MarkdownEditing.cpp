// The editor's text paths at the usual size of a long prompt (50,000 characters) and at 100 times
// it (5 MB): a keystroke with its write-back, a list command over every line, a paste, Return on a
// list item, and one repaint of the text. Time per byte should stay flat from the first size to
// the second (the repaint, which draws only what is visible, should stay flat in time).
//
// Tokens: a keystroke into a prompt of 1,000,000 characters with 10,000 tokens, against the same
// keystroke into the same text view with the editor's handlers (its own and its highlighter's)
// disconnected: what the editor adds to typing. The usual keystroke is set against the same with the
// handlers disconnected at both sizes too: the text engine's layout walks every line after an edit,
// so its own cost grows with the text.
//
// The list command and the paste are set against a bare QTextEdit doing the same edit to the same
// text at each size; main prints every ratio.
#include "MarkdownSampleText.h"
#include "RecordingReporter.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextEdit>

#include <cstdio>

namespace {

constexpr qsizetype usualSize = 50000;

QString prompt(qsizetype size)
{
    return markdownSampleText(size);
}

void press(QWidget *target, int key, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &event);
}

struct Editor {
    MarkdownRichTextEditor editor;
    QString markdown;

    explicit Editor(qsizetype size) : Editor(prompt(size)) {}
    explicit Editor(QString text) : markdown(std::move(text))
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

// Leaves the text view as a bare QTextEdit: neither the editor nor its highlighter hears a change.
void disconnectHandlers(Editor &editor)
{
    QObject::disconnect(editor.text(), nullptr, &editor.editor, nullptr);
    QTextDocument *document = editor.text()->document();
    for (QSyntaxHighlighter *highlighter : document->findChildren<QSyntaxHighlighter *>())
        QObject::disconnect(document, nullptr, highlighter, nullptr);
}

// The bare QTextEdit the editor's commands are set against, holding the same text.
struct PlainEdit {
    QTextEdit edit;
    QString markdown;

    explicit PlainEdit(qsizetype size) : markdown(prompt(size))
    {
        edit.resize(640, 420);
        edit.setPlainText(markdown);
        edit.show();
        QApplication::processEvents();
    }
};

void setBytes(benchmark::State &state, const QString &text)
{
    state.SetBytesProcessed(state.iterations() * text.size() * qsizetype(sizeof(QChar)));
}

// A key typed in the middle of the text and taken back. With the handlers disconnected, the same
// keys into the same text view show how the text engine's own cost grows with the size (its layout
// walks the lines after the edit).
void typeInTheMiddle(benchmark::State &state, bool handlersDisconnected)
{
    Editor editor(usualSize * state.range(0));
    if (handlersDisconnected)
        disconnectHandlers(editor);
    editor.caretAt(editor.text()->document()->characterCount() / 2);
    for (auto _ : state) {
        press(editor.text(), Qt::Key_X, QStringLiteral("x"));
        press(editor.text(), Qt::Key_Backspace);
    }
    setBytes(state, editor.markdown);
}

void keystroke(benchmark::State &state)
{
    typeInTheMiddle(state, false);
}

void keystrokeHandlersDisconnected(benchmark::State &state)
{
    typeInTheMiddle(state, true);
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
    PlainEdit plain(usualSize * state.range(0));
    QApplication::clipboard()->setText(pastedText(plain.markdown));
    for (auto _ : state) {
        plain.edit.selectAll();
        plain.edit.paste();
        state.PauseTiming();
        plain.edit.undo();
        state.ResumeTiming();
    }
    setBytes(state, plain.markdown);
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

// The same numbered list made in a bare QTextEdit: everything selected first, as for the editor's
// command (which lays the whole text out), then a number and a blank typed at the start of every
// line, in one edit.
void numberedListInPlainTextEdit(benchmark::State &state)
{
    PlainEdit plain(usualSize * state.range(0));
    QTextEdit &edit = plain.edit;
    for (auto _ : state) {
        edit.selectAll();
        QTextCursor cursor(edit.document());
        cursor.beginEditBlock();
        int number = 0;
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
            cursor.setPosition(block.position());
            cursor.insertText(QString::number(++number) + QStringLiteral(". "));
        }
        cursor.endEditBlock();
        state.PauseTiming();
        edit.undo();
        state.ResumeTiming();
    }
    setBytes(state, plain.markdown);
}

// 10,000 lines of 100 characters, each with one token: 1,000,000 characters.
QString tokenPrompt()
{
    QString text;
    constexpr int lines = 10000;
    text.reserve(lines * 100);
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("Line %1 takes {{VAR:name}} and then some ordinary words, enough to fill "
                               "one line of it.\n")
                    .arg(i, 5, 10, QLatin1Char('0'));
    return text;
}

// A key typed inside a token in the middle of the text and taken back: each breaks or mends it.
void typeIntoToken(Editor &editor, int caret)
{
    editor.caretAt(caret);
    press(editor.text(), Qt::Key_Space, QStringLiteral(" "));
    press(editor.text(), Qt::Key_Backspace);
}

int tokenCaret(const Editor &editor)
{
    return int(editor.markdown.indexOf(QLatin1String("{{VAR"), editor.markdown.size() / 2)) + 3;
}

void typeIntoTokens(benchmark::State &state, bool handlersDisconnected)
{
    Editor editor(tokenPrompt());
    if (handlersDisconnected)
        disconnectHandlers(editor);
    const int caret = tokenCaret(editor);
    for (auto _ : state)
        typeIntoToken(editor, caret);
    setBytes(state, editor.markdown);
}

void tokenKeystroke(benchmark::State &state)
{
    typeIntoTokens(state, false);
}

void tokenKeystrokeHandlersDisconnected(benchmark::State &state)
{
    typeIntoTokens(state, true);
}

} // namespace

BENCHMARK(tokenKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(tokenKeystrokeHandlersDisconnected)->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeHandlersDisconnected)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListOverEverything)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListInPlainTextEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteEverything)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteIntoPlainTextEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(returnOnAListItem)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(repaint)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    using bench::ratio;
    std::printf("keystroke, 1 MB with 10,000 tokens / the same with the handlers disconnected: %.2f "
                "(target at most 2)\n",
                reporter.ratio("tokenKeystroke", "tokenKeystrokeHandlersDisconnected"));
    std::printf("keystroke, 100 times the size / the usual size: %.2f (target at most 1.5)\n",
                ratio(reporter.realTime("keystroke", 100), reporter.realTime("keystroke", 1)));
    std::printf("  the same with the handlers disconnected (the text engine alone): %.2f\n",
                ratio(reporter.realTime("keystrokeHandlersDisconnected", 100),
                      reporter.realTime("keystrokeHandlersDisconnected", 1)));
    std::printf(
        "keystroke at 100x / the same with the handlers disconnected: %.2f\n",
        ratio(reporter.realTime("keystroke", 100), reporter.realTime("keystrokeHandlersDisconnected", 100)));
    for (const int size : {1, 10, 100}) {
        std::printf("numbered list over everything at %dx / bare QTextEdit: %.2f (target at most 1.3)\n",
                    size,
                    ratio(reporter.realTime("numberedListOverEverything", size),
                          reporter.realTime("numberedListInPlainTextEdit", size)));
        std::printf("paste over everything at %dx / bare QTextEdit: %.2f (target at most 1.3)\n", size,
                    ratio(reporter.realTime("pasteEverything", size),
                          reporter.realTime("pasteIntoPlainTextEdit", size)));
    }
    return 0;
}
