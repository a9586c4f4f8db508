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
// text at each size; main prints every ratio. The list command has two bare cases: numbers typed
// into the markdown source, and the change the command makes, made on the same styled text. The
// targets are read from the cases that run the editor's edit and the bare one in turns.
#include "MarkdownSampleText.h"
#include "RecordingReporter.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"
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

#include <chrono>
#include <cstdio>
#include <functional>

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

// The bare QTextEdit the editor's commands are set against, holding the same text: as markdown
// source in one format, or styled as the editor shows it.
struct PlainEdit {
    QTextEdit edit;
    QString markdown;

    enum class Holding { source, styledText };

    explicit PlainEdit(qsizetype size, Holding holding = Holding::source) : markdown(prompt(size))
    {
        edit.resize(640, 420);
        if (holding == Holding::source)
            edit.setPlainText(markdown);
        else
            parseMarkdownToAttributed(markdown, *edit.document());
        edit.show();
        QApplication::processEvents();
    }
};

// Lays the whole text out now, as the text engine otherwise does in steps while the application
// idles. A round of the list command then starts from a laid-out text, as the command does in the
// application, and its timed part holds all of its own layout and none left over from the untimed
// undo before it (which text is still waiting for layout depends on how it was loaded).
void settleLayout(QTextEdit &edit)
{
    (void)edit.document()->size();
}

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
    settleLayout(*editor.text());
    for (auto _ : state) {
        editor.text()->selectAll();
        editor.editor.toggleNumberedList();
        state.PauseTiming();
        editor.editor.undoEditorChange();
        settleLayout(*editor.text());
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

// The editor's edit and the bare one in turns, in one benchmark, so that both meet the machine as
// it is at that moment. Measured apart, minutes between them, a change of this virtual machine's
// speed moved their ratio from 1.0 to 2.0 from one run to the next. Only the two edits are timed;
// `undo` takes both back untimed. The ratio of their times is the counter "ratio_to_bare".
void timeInTurns(benchmark::State &state, const std::function<void()> &ours,
                 const std::function<void()> &bare, const std::function<void()> &undo)
{
    using Clock = std::chrono::steady_clock;
    Clock::duration oursTime{};
    Clock::duration bareTime{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ours();
        const Clock::time_point middle = Clock::now();
        bare();
        const Clock::time_point end = Clock::now();
        oursTime += middle - start;
        bareTime += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        undo();
    }
    state.counters["ratio_to_bare"] = bench::ratio(double(oursTime.count()), double(bareTime.count()));
}

void pasteBesideBare(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    PlainEdit plain(usualSize * state.range(0));
    QApplication::clipboard()->setText(pastedText(editor.markdown));
    timeInTurns(
        state,
        [&] {
            editor.text()->selectAll();
            editor.text()->paste();
        },
        [&] {
            plain.edit.selectAll();
            plain.edit.paste();
        },
        [&] {
            editor.editor.undoEditorChange();
            plain.edit.undo();
        });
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
// command, then a number and a blank typed at the start of every line, in one edit. It does less than the
// command must: the text is the markdown source in one format, nothing is restyled, no old marker is taken
// out, and a blank stands where the command puts a tab.
void numberedListInPlainTextEdit(benchmark::State &state)
{
    PlainEdit plain(usualSize * state.range(0));
    QTextEdit &edit = plain.edit;
    settleLayout(edit);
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
        settleLayout(edit);
        state.ResumeTiming();
    }
    setBytes(state, plain.markdown);
}

// The change the editor's list command makes, made in a bare QTextEdit on the same styled text: from
// the last line up, the rest of every non-empty line takes the item format (inline code keeping its
// mark) and its list marker, if any, gives way to "N.\t" in that format, in one edit. The text and
// the markdown come out as the command's; the command leaves alone what already has its new form,
// here every line is changed.
class SameListChange {
public:
    explicit SameListChange(QTextEdit &edit) : m_edit(edit)
    {
        m_code.setProperty(MarkdownAttribute::inlineCode, true);
        for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
            m_lines += block.length() > 1 ? 1 : 0;
    }

    void make()
    {
        m_edit.selectAll();
        QTextCursor cursor(m_edit.document());
        cursor.beginEditBlock();
        int number = m_lines;
        for (QTextBlock block = m_edit.document()->lastBlock(); block.isValid(); block = block.previous()) {
            if (block.length() <= 1)
                continue;
            const int start = block.position();
            const auto marker = detectListMarker(block.text());
            const int markerEnd = start + (marker ? int(marker->length) : 0);
            m_codeRuns.clear();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().property(MarkdownAttribute::inlineCode).toBool())
                    m_codeRuns.append({it.fragment().position(), it.fragment().length()});
            }
            cursor.setPosition(markerEnd);
            cursor.setPosition(start + block.length() - 1, QTextCursor::KeepAnchor);
            cursor.setCharFormat(m_item);
            for (const auto &[from, length] : std::as_const(m_codeRuns)) {
                cursor.setPosition(from);
                cursor.setPosition(from + length, QTextCursor::KeepAnchor);
                cursor.setCharFormat(m_code);
            }
            cursor.setPosition(start);
            cursor.setPosition(markerEnd, QTextCursor::KeepAnchor);
            cursor.insertText(QString::number(number--) + QStringLiteral(".\t"), m_item);
        }
        cursor.endEditBlock();
    }

private:
    QTextEdit &m_edit;
    const QTextCharFormat m_item = blockAttributes(2, true);
    QTextCharFormat m_code = m_item; // inline code keeps its mark, as the command keeps it
    QList<TextRange> m_codeRuns;
    int m_lines = 0;
};

void numberedListSameChangeInPlainTextEdit(benchmark::State &state)
{
    PlainEdit plain(usualSize * state.range(0), PlainEdit::Holding::styledText);
    SameListChange change(plain.edit);
    settleLayout(plain.edit);
    for (auto _ : state) {
        change.make();
        state.PauseTiming();
        plain.edit.undo();
        settleLayout(plain.edit);
        state.ResumeTiming();
    }
    setBytes(state, plain.markdown);
}

// The editor's list command and the same change in a bare QTextEdit in turns, each from a laid-out
// text.
void numberedListBesideBare(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    PlainEdit plain(usualSize * state.range(0), PlainEdit::Holding::styledText);
    SameListChange change(plain.edit);
    settleLayout(*editor.text());
    settleLayout(plain.edit);
    timeInTurns(
        state,
        [&] {
            editor.text()->selectAll();
            editor.editor.toggleNumberedList();
        },
        [&] { change.make(); },
        [&] {
            editor.editor.undoEditorChange();
            plain.edit.undo();
            settleLayout(*editor.text());
            settleLayout(plain.edit);
        });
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
BENCHMARK(numberedListSameChangeInPlainTextEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
// The larger sizes take longer than the usual minimum time in one round; the ratio gets several.
BENCHMARK(numberedListBesideBare)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListBesideBare)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListBesideBare)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pasteEverything)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteIntoPlainTextEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(pasteBesideBare)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pasteBesideBare)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pasteBesideBare)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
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
    // A counter of a run, or 0 when the run or the counter is missing.
    const auto counter = [&reporter](const std::string &name, const char *key) {
        const benchmark::BenchmarkReporter::Run *run = reporter.run(name);
        if (!run)
            return 0.0;
        const auto found = run->counters.find(key);
        return found == run->counters.end() ? 0.0 : double(found->second);
    };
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
        const double list = reporter.realTime("numberedListOverEverything", size);
        std::printf("numbered list over everything at %dx / the same change in a bare QTextEdit, in turns: "
                    "%.2f (target at most 1.3)\n",
                    size, counter("numberedListBesideBare/" + std::to_string(size), "ratio_to_bare"));
        std::printf("  the same measured apart: %.2f; / numbers typed into the markdown source in a bare "
                    "QTextEdit (less work): %.2f; / the bare paste: %.2f\n",
                    ratio(list, reporter.realTime("numberedListSameChangeInPlainTextEdit", size)),
                    ratio(list, reporter.realTime("numberedListInPlainTextEdit", size)),
                    ratio(list, reporter.realTime("pasteIntoPlainTextEdit", size)));
        std::printf("paste over everything at %dx / bare QTextEdit, in turns: %.2f (target at most 1.3)\n",
                    size, counter("pasteBesideBare/" + std::to_string(size), "ratio_to_bare"));
        std::printf("  the same measured apart: %.2f\n",
                    ratio(reporter.realTime("pasteEverything", size),
                          reporter.realTime("pasteIntoPlainTextEdit", size)));
    }
    return 0;
}
