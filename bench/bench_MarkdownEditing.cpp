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
// The list command and the paste are set against a bare QTextEdit at each size: the paste against
// the same paste, the list command against the toolkit's own whole-text edit of the same reach
// (a number typed at the start of every line of the markdown source in one edit block); main prints
// every ratio. The targets are read from the cases that run the editor's edit and the bare one in
// turns.
//
// Typing and opening, as the user gets them: the application's main window over an encrypted library
// holding the 1 MB prompt with 10,000 tokens, showing All Prompts with the prompt open in its editor,
// the one the window builds, with the event loop running. Real key events are posted to the editor's
// text view at a fixed pace; each key's time is from when it was due to the text view's next paint,
// a 2 ms heartbeat timer records the longest time the GUI thread gave no turn to the event loop (a
// stall), and the GUI thread's CPU time over the keys, their autosaves and the saves' echoes through
// the window is taken per key; the autosave fires from its real timer on the system clock. The same
// keys go to a bare QTextEdit holding the same text as plain text, in turns. Opening is the prompt
// selected as the list selects it until the text view's first paint, against the same text set into
// the bare QTextEdit until its first paint.
#include "App/OwnDisplay.h"
#include "EventLoopWatches.h"
#include "MarkdownSampleText.h"
#include "RecordingReporter.h"
#include "Services/Shell/AppState.h"
#include "ShownApplication.h"
#include "Storage/AppDatabase.h"
#include "Storage/ProjectRecord.h"
#include "Storage/PromptRecord.h"
#include "Storage/Sql/DatabasePool.h"
#include "Storage/Sql/RecordOperations.h"
#include "Views/LibraryModels/PromptsViewModel.h"
#include "Views/MarkdownEditor/MarkdownConversion.h"
#include "Views/MarkdownEditor/MarkdownRichTextEditor.h"
#include "Views/MarkdownEditor/MarkdownTextView.h"
#include "Views/PromptEditor/PromptDetailView.h"
#include "Views/PromptEditor/PromptEditorController.h"
#include "Views/PromptEditor/PromptTextBlock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QSyntaxHighlighter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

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

// Numbers typed at the start of every line of the markdown source in a bare QTextEdit, in one edit
// block: the toolkit's own edit of every line, which the list command makes with more per line.
void numberEveryLine(QTextEdit &edit)
{
    edit.selectAll();
    QTextCursor cursor(edit.document());
    cursor.beginEditBlock();
    int number = 0;
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next()) {
        cursor.setPosition(block.position());
        cursor.insertText(QString::number(++number) + QStringLiteral(". "));
    }
    cursor.endEditBlock();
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
        numberEveryLine(edit);
        state.PauseTiming();
        edit.undo();
        settleLayout(edit);
        state.ResumeTiming();
    }
    setBytes(state, plain.markdown);
}

// The editor's list command and the bare numbering in turns, each from a laid-out text.
void numberedListBesideBare(benchmark::State &state)
{
    Editor editor(usualSize * state.range(0));
    PlainEdit plain(usualSize * state.range(0));
    settleLayout(*editor.text());
    settleLayout(plain.edit);
    timeInTurns(
        state,
        [&] {
            editor.text()->selectAll();
            editor.editor.toggleNumberedList();
        },
        [&] { numberEveryLine(plain.edit); },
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

// ---- Typing and opening with the event loop ----------------------------------------------------

using bench::Clock;
using bench::millisecondsSince;
using bench::PaintWatch;
using bench::StallWatch;

// Runs the event loop until `done` or `limit` milliseconds have passed. The thread sleeps while no
// event comes (a timer of the caller's wakes it), so that the GUI thread's CPU time is the work the
// events bring.
void runLoopUntil(const std::function<bool()> &done, double limit = 5000)
{
    const Clock::time_point start = Clock::now();
    QTimer wake;
    wake.start(5);
    while (!done() && millisecondsSince(start) < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Runs the event loop for `milliseconds`.
void runLoopFor(double milliseconds)
{
    const Clock::time_point start = Clock::now();
    runLoopUntil([&] { return millisecondsSince(start) >= milliseconds; }, milliseconds + 1000);
}

struct TypingFigures {
    std::vector<double> keys; // posted to painted, per key
    double worstStall = 0;
    double cpuMs = 0; // the GUI thread's CPU time over the keys and what they started

    double cpuPerKey() const { return keys.empty() ? 0 : cpuMs / double(keys.size()); }

    double median() const
    {
        std::vector<double> sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double worst() const { return keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end()); }
};

// `count` keys posted to `view`, one due every `pace` milliseconds, with the event loop running
// between them; after the last one the loop runs for another `pace` (and what `settled` waits for).
TypingFigures typeAtPace(QTextEdit *view, int pace, int count, const std::function<bool()> &settled = {})
{
    TypingFigures figures;
    StallWatch stalls;
    const double cpuBefore = bench::threadCpuMilliseconds();
    const Clock::time_point first = Clock::now();
    for (int i = 0; i < count; ++i) {
        // A user's key comes at its time whatever the GUI thread is doing: the key's time runs from
        // then, so that a key due while the thread is busy counts the wait. Posted at the first turn
        // of the loop after it is due.
        const Clock::time_point due = first + std::chrono::milliseconds(qint64(i) * pace);
        runLoopUntil([&] { return Clock::now() >= due; }, pace + 1000);
        PaintWatch watch(view->viewport());
        QCoreApplication::postEvent(
            view, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        QCoreApplication::postEvent(
            view, new QKeyEvent(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        runLoopUntil([&] { return watch.painted.has_value(); });
        if (!watch.painted)
            qFatal("a key was not painted");
        figures.keys.push_back(millisecondsSince(due, *watch.painted));
    }
    runLoopFor(pace);
    if (settled)
        runLoopUntil(settled, 10000);
    figures.worstStall = stalls.worst();
    figures.cpuMs = bench::threadCpuMilliseconds() - cpuBefore;
    return figures;
}

// The GUI thread's CPU time over a block's time (`count` keys at `pace`, and the pace after them) with
// no key: what the loop and the heartbeat cost by themselves, taken off each block's figure.
double idleCpu(int pace, int count)
{
    StallWatch stalls;
    const double before = bench::threadCpuMilliseconds();
    runLoopFor(double(pace) * (count + 1));
    return bench::threadCpuMilliseconds() - before;
}

void caretInTheMiddle(QTextEdit *view)
{
    QTextCursor cursor = view->textCursor();
    const QTextBlock middle = view->document()->findBlockByNumber(view->document()->blockCount() / 2);
    cursor.setPosition(middle.position() + 20); // in the line's ordinary words
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

// The application over an encrypted library holding the 1 MB prompt, its main window shown on All
// Prompts: the prompt editor is the one the window builds, and a prompt is opened as a click in the
// list opens it, by selecting it in the prompts model. A save's echo comes back through the window.
struct PromptEditorInWindow {
    bench::ShownApplication application;
    Prompt longPrompt;
    Prompt shortPrompt;

    PromptEditorInWindow()
    {
        const bool opened = application.open([this](const std::shared_ptr<DatabasePool> &pool) {
            const QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
            auto filled = pool->write([&](DatabaseConnection &db) -> Expected<void, DatabaseError> {
                Project project;
                project.id = QUuid::createUuid();
                project.name = QStringLiteral("Research");
                project.isDefault = true;
                project.createdAt = project.updatedAt = start;
                if (auto stored = RecordOperations::insert(db, ProjectRecord(project)); !stored)
                    return stored;
                for (int i = 0; i < 100; ++i) {
                    Prompt prompt;
                    prompt.id = QUuid::createUuid();
                    prompt.projectID = project.id;
                    prompt.name = QStringLiteral("Prompt %1").arg(i);
                    prompt.chainCode = QStringLiteral("prompt-%1").arg(i);
                    prompt.promptText = i == 0 ? tokenPrompt() : QStringLiteral("Summarize {{VAR:topic}}.");
                    prompt.createdAt = prompt.updatedAt = start.addSecs(i);
                    if (auto stored = RecordOperations::insert(db, PromptRecord(prompt)); !stored)
                        return stored;
                    if (i == 0)
                        longPrompt = prompt;
                    if (i == 1)
                        shortPrompt = prompt;
                }
                return {};
            });
            return bool(filled);
        });
        if (!opened)
            qFatal("the application could not be set up");
        application.mainWindow()->resize(1100, 680);
        application.services().appState().setSidebarSelection(SidebarSection::Kind::allPrompts);
        bench::ShownApplication::runFor(500);
        application.view().prompts.setSelectedID(shortPrompt.id);
        runLoopUntil([this] { return detail() && detail()->findChild<PromptTextBlock *>(); });
        if (!detail())
            qFatal("the prompt editor was not shown");
        bench::ShownApplication::runFor(300);
    }

    ~PromptEditorInWindow()
    {
        runLoopUntil([this] { return saved(); });
    }

    PromptDetailView *detail() const { return application.mainWindow()->findChild<PromptDetailView *>(); }
    QTextEdit *view() const { return detail()->findChild<PromptTextBlock *>()->editor()->textView(); }

    // Selects the prompt as the list does, until the text view is painted.
    double open(const Prompt &prompt)
    {
        PaintWatch watch(view()->viewport());
        const Clock::time_point start = Clock::now();
        application.view().prompts.setSelectedID(prompt.id);
        view()->viewport()->update();
        runLoopUntil([&] { return watch.painted.has_value(); });
        return millisecondsSince(start, watch.painted.value_or(Clock::now()));
    }

    // No save waits or runs.
    bool saved() const
    {
        const PromptEditorController &controller = detail()->controller();
        return !controller.isSaving() && !controller.isSaveScheduled();
    }

    // The stored text is the one typed.
    void checkStored() const
    {
        auto stored = PromptRepository(application.services().database().pool()).fetchPrompt(longPrompt.id);
        if (!stored || !*stored ||
            (*stored)->promptText != detail()->findChild<PromptTextBlock *>()->editor()->markdown())
            qFatal("the typed text was not stored");
    }
};

// The same text, as plain text, in a bare QTextEdit in a window.
struct BareTextEdit {
    QTextEdit edit;
    QString text = tokenPrompt();

    BareTextEdit()
    {
        edit.resize(640, 420);
        edit.show();
        open(QStringLiteral("Summarize {{VAR:topic}}."));
    }

    double open(const QString &shown)
    {
        PaintWatch watch(edit.viewport());
        const Clock::time_point start = Clock::now();
        edit.setPlainText(shown);
        edit.viewport()->update();
        runLoopUntil([&] { return watch.painted.has_value(); });
        return millisecondsSince(start, watch.painted.value_or(Clock::now()));
    }
};

// Keys at `pace` ms into the prompt editor and into the bare QTextEdit, in blocks of ten, two
// blocks each, in turns.
void typingAtAPace(benchmark::State &state)
{
    const int pace = int(state.range(0));
    constexpr int keysPerBlock = 10;
    PromptEditorInWindow ours;
    BareTextEdit bare;
    ours.open(ours.longPrompt);
    bare.open(bare.text);
    caretInTheMiddle(ours.view());
    caretInTheMiddle(&bare.edit);
    TypingFigures oursFigures;
    TypingFigures bareFigures;
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round) {
            const TypingFigures o = typeAtPace(ours.view(), pace, keysPerBlock, [&] { return ours.saved(); });
            const TypingFigures b = typeAtPace(&bare.edit, pace, keysPerBlock);
            oursFigures.keys.insert(oursFigures.keys.end(), o.keys.begin(), o.keys.end());
            bareFigures.keys.insert(bareFigures.keys.end(), b.keys.begin(), b.keys.end());
            oursFigures.worstStall = std::max(oursFigures.worstStall, o.worstStall);
            const double idle = idleCpu(pace, keysPerBlock);
            oursFigures.cpuMs += std::max(0.0, o.cpuMs - idle);
            bareFigures.cpuMs += std::max(0.0, b.cpuMs - idle);
            bareFigures.worstStall = std::max(bareFigures.worstStall, b.worstStall);
        }
        state.SetIterationTime(1);
    }
    ours.checkStored();
    state.counters["cpu_per_key_ms"] = oursFigures.cpuPerKey();
    state.counters["bare_cpu_per_key_ms"] = bareFigures.cpuPerKey();
    state.counters["cpu_ratio_to_bare"] = bench::ratio(oursFigures.cpuPerKey(), bareFigures.cpuPerKey());
    state.counters["key_ms"] = oursFigures.median();
    state.counters["bare_key_ms"] = bareFigures.median();
    state.counters["ratio_to_bare"] = bench::ratio(oursFigures.median(), bareFigures.median());
    state.counters["worst_key_ms"] = oursFigures.worst();
    state.counters["bare_worst_key_ms"] = bareFigures.worst();
    state.counters["worst_stall_ms"] = oursFigures.worstStall;
    state.counters["bare_worst_stall_ms"] = bareFigures.worstStall;
}

// The 1 MB prompt handed to the editor, until painted, against the same text set into the bare
// QTextEdit, in turns; each starts from a short text shown.
void openingTheLongPrompt(benchmark::State &state)
{
    PromptEditorInWindow ours;
    BareTextEdit bare;
    std::vector<double> oursTimes;
    std::vector<double> bareTimes;
    for (auto _ : state) {
        oursTimes.push_back(ours.open(ours.longPrompt));
        bareTimes.push_back(bare.open(bare.text));
        state.SetIterationTime((oursTimes.back() + bareTimes.back()) / 1000);
        ours.open(ours.shortPrompt);
        bare.open(QStringLiteral("Summarize {{VAR:topic}}."));
    }
    std::sort(oursTimes.begin(), oursTimes.end());
    std::sort(bareTimes.begin(), bareTimes.end());
    const double oursMedian = oursTimes[oursTimes.size() / 2];
    const double bareMedian = bareTimes[bareTimes.size() / 2];
    state.counters["open_ms"] = oursMedian;
    state.counters["bare_open_ms"] = bareMedian;
    state.counters["ratio_to_bare"] = bench::ratio(oursMedian, bareMedian);
}

} // namespace

// Keys 600 ms apart (the autosave, 0.4 s after a key, runs between keys), 450 ms (a key comes while
// the save runs) and 100 ms (the save waits for a pause).
BENCHMARK(typingAtAPace)
    ->Arg(600)
    ->Arg(450)
    ->Arg(100)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(openingTheLongPrompt)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(tokenKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(tokenKeystrokeHandlersDisconnected)->Unit(benchmark::kMillisecond);
BENCHMARK(keystroke)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(keystrokeHandlersDisconnected)->Arg(1)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListOverEverything)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(numberedListInPlainTextEdit)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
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
    QStandardPaths::setTestModeEnabled(true);
    // Windows on an X server of the benchmark's own, ours and the bare ones alike, as the user's
    // windows are drawn: offscreen, a bare editor paints far cheaper than in a window.
    OwnDisplay display;
    if (!display.error().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(display.error()));
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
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
    for (const int pace : {600, 450, 100}) {
        const std::string name = "typingAtAPace/" + std::to_string(pace);
        std::printf("typing into the 1 MB prompt, keys %d ms apart, key to paint / bare QTextEdit: %.2f "
                    "(target at most 2); median %.1f ms against %.1f, worst %.1f against %.1f; worst "
                    "stall %.1f ms against %.1f (target at most 50)\n",
                    pace, counter(name, "ratio_to_bare"), counter(name, "key_ms"),
                    counter(name, "bare_key_ms"), counter(name, "worst_key_ms"),
                    counter(name, "bare_worst_key_ms"), counter(name, "worst_stall_ms"),
                    counter(name, "bare_worst_stall_ms"));
        std::printf(
            "  GUI thread CPU per key (the autosave and its echo included) / bare QTextEdit, in turns: "
            "%.2f (target at most 1.5); %.1f ms against %.1f\n",
            counter(name, "cpu_ratio_to_bare"), counter(name, "cpu_per_key_ms"),
            counter(name, "bare_cpu_per_key_ms"));
    }
    {
        const std::string name = "openingTheLongPrompt";
        std::printf("opening the 1 MB prompt to its first paint / the same text into a bare QTextEdit: %.2f "
                    "(target at most 3); %.0f ms against %.0f\n",
                    counter(name, "ratio_to_bare"), counter(name, "open_ms"), counter(name, "bare_open_ms"));
    }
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
        std::printf("numbered list over everything at %dx / numbers typed into every line in a bare "
                    "QTextEdit, in turns: "
                    "%.2f (target at most 1.3)\n",
                    size, counter("numberedListBesideBare/" + std::to_string(size), "ratio_to_bare"));
        std::printf("  the same measured apart: %.2f; / the bare paste: %.2f\n",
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
