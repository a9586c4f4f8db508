// The command bar's state without a display, on the seeded encrypted library: sizes, selection,
// search, Return, the run flow with its refusals and run ends, the trackers that outlive the bar,
// and the clipboard and preview rules.
#include "Views/CommandBar/CommandBarOutputPreview.h"
#include "Views/CommandBar/CommandBarRunTracker.h"

#include "CommandBarFixture.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Pane = CommandBarModel::Pane;
using Direction = CommandBarModel::Direction;

// The trackers are children of the run service and not of the model, which is why they can outlive
// the bar. An empty list means that no run is being followed any more.
QList<CommandBarRunTracker *> trackers(ScriptedPromptRunService &runs)
{
    return runs.findChildren<CommandBarRunTracker *>();
}

} // namespace

// Every test builds its model as a local on the shared fixture, scripts the fake service's answer,
// calls the model and then reads its state and the recorded calls and announcements. The local
// model is gone before cleanup() drops the fixture it works on.
class tst_CommandBarModel : public QObject {
    Q_OBJECT

    std::unique_ptr<CommandBarFixture> f;

    // Eight prompts that the query "Zephyr" finds, and one that "Zephyr 3" finds alone.
    void addZephyrs()
    {
        // Eight rows are more than the list grows to show, so the same prompts serve the scrolling
        // case, and the last row has index 7.
        for (int i = 1; i <= 8; ++i)
            f->addPrompt(QStringLiteral("Zephyr %1").arg(i));
    }

private Q_SLOTS:
    // Runs before each test and each data row, so pins, clipboard content and recorded calls never
    // carry over.
    void init() { f = std::make_unique<CommandBarFixture>(); }
    void cleanup() { f.reset(); }

    // The heights with rows add up from fixed parts: 131 + list + 46, plus 42 when pinned prompts
    // are listed and 88 when the pane shows. Three pinned with the pane: 131 + 42 + 276 + 46 + 88
    // = 583.
    void sizeFollowsRowsQueryAndPane_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("pinned");
        QTest::addColumn<bool>("pane");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qreal>("listHeight");
        QTest::addColumn<qreal>("height");
        // Without rows the list height stays at 10 and the panel at 365, which is higher than the
        // 275 of a single result. It makes no difference whether nothing is pinned or nothing
        // matches, and the pane still adds its 88.
        QTest::newRow("no pinned prompts") << QString() << 0 << false << 0 << 10.0 << 365.0;
        QTest::newRow("no pinned prompts, pane") << QString() << 0 << true << 0 << 10.0 << 453.0;
        QTest::newRow("no match") << QStringLiteral("zzzz") << 0 << false << 0 << 10.0 << 365.0;
        QTest::newRow("one result") << QStringLiteral("Zephyr 3") << 0 << false << 1 << 98.0 << 275.0;
        QTest::newRow("one result, pane") << QStringLiteral("Zephyr 3") << 0 << true << 1 << 98.0 << 363.0;
        // One row gives 98 and three give 276, so a further row adds 89, and eight would need 9 +
        // 8 * 89 = 721. The expected 454 is 9 + 5 * 89: the list stops growing at five rows.
        QTest::newRow("eight results scroll")
            << QStringLiteral("Zephyr") << 0 << false << 8 << 454.0 << 631.0;
        QTest::newRow("eight results, pane") << QStringLiteral("Zephyr") << 0 << true << 8 << 454.0 << 719.0;
        QTest::newRow("three pinned") << QString() << 3 << false << 3 << 276.0 << 495.0;
        QTest::newRow("three pinned, pane") << QString() << 3 << true << 3 << 276.0 << 583.0;
        QTest::newRow("blanks show the pinned")
            << QStringLiteral(" \n ") << 3 << false << 3 << 276.0 << 495.0;
    }
    void sizeFollowsRowsQueryAndPane()
    {
        QFETCH(QString, query);
        QFETCH(int, pinned);
        QFETCH(bool, pane);
        QFETCH(int, rows);
        QFETCH(qreal, listHeight);
        QFETCH(qreal, height);
        // Added for every data row, yet these prompts may not show while the query is blank, since
        // they are not pinned.
        addZephyrs();
        f->pinResearch(pinned);
        auto model = f->makeModel();
        // The query goes in before the pane is brought up. The refusal on an empty clipboard is
        // used as a quick way to get a pane without scripting a run.
        model->setQuery(query);
        if (pane)
            model->pasteAndRun({f->library.marketingPrompt, QStringLiteral("Marketing")}); // empty clipboard
        QCOMPARE(model->displayedResults().size(), rows);
        QCOMPARE(model->listHeight(), listHeight);
        QCOMPARE(model->panelSize(), QSizeF(960, height));
        QCOMPARE(model->pane() != Pane::none, pane);
    }

    // The selection stops at both ends and does not wrap: Up on row 0 stays there, and four Downs
    // over three rows end on row 2.
    void selectionStaysOnTheRows()
    {
        f->pinResearch(3);
        auto model = f->makeModel();
        QCOMPARE(model->pinnedResults().size(), 3);
        model->moveSelection(Direction::up);
        QCOMPARE(model->selectedIndex(), 0);
        for (int i = 0; i < 4; ++i)
            model->moveSelection(Direction::down);
        QCOMPARE(model->selectedIndex(), 2);
        model->moveSelection(Direction::up);
        QCOMPARE(model->selectedIndex(), 1);

        // A search, a pinned reload with a blank query and a reset start at the top.
        model->setQuery(QStringLiteral("Summarize"));
        QCOMPARE(model->selectedIndex(), 0);
        model->setQuery(QString());
        model->moveSelection(Direction::down);
        model->loadPinned();
        QCOMPARE(model->selectedIndex(), 0);
        model->moveSelection(Direction::down);
        model->resetForPresentation();
        QCOMPARE(model->selectedIndex(), 0);

        // Without rows the keys do nothing.
        model->setQuery(QStringLiteral("zzzz"));
        // Made after the query was set, so a selection change caused by the search itself is not
        // counted.
        QSignalSpy moved(model.get(), &CommandBarModel::selectedIndexChanged);
        model->moveSelection(Direction::down);
        model->submitSelection();
        QCOMPARE(moved.size(), 0);
        QVERIFY(f->runs.calls.isEmpty());
        QVERIFY(f->files.asked().isEmpty());
    }

    void searchRunsOnEveryChangeAsTyped()
    {
        addZephyrs();
        f->pinResearch(2);
        auto model = f->makeModel();
        // Made after the model, so the first load of pinned prompts is left out. The two searches
        // below must then give exactly two signals, one for each change of the query and without a
        // delay.
        QSignalSpy rows(model.get(), &CommandBarModel::rowsChanged);
        model->setQuery(QStringLiteral("  Zephyr"));
        QVERIFY(model->hasQuery());
        QCOMPARE(model->results().size(), 8);
        model->setQuery(QStringLiteral("  Zephyr 3"));
        QCOMPARE(model->results().size(), 1);
        // A result carries the name of its project next to the prompt, so a row needs no second
        // lookup to show it.
        QCOMPARE(model->results().first().prompt.name, QStringLiteral("Zephyr 3"));
        QCOMPARE(model->results().first().projectName, QStringLiteral("Research"));
        QCOMPARE(rows.size(), 2);

        // Blanks count as no query: the results go and the pinned prompts show.
        model->setQuery(QStringLiteral(" \t\n"));
        QVERIFY(!model->hasQuery());
        QVERIFY(model->results().isEmpty());
        QCOMPARE(model->displayedResults().size(), 2);

        // A read error gives the empty state and says nothing.
        QVERIFY(f->library.exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_gone")));
        // With the table renamed, both the search and the pinned query fail. The two pinned
        // prompts loaded before must go as well, since keeping them would offer rows that can't be
        // read.
        model->setQuery(QStringLiteral("Zephyr"));
        QVERIFY(model->results().isEmpty());
        model->loadPinned();
        QVERIFY(model->pinnedResults().isEmpty());
        QCOMPARE(model->pane(), Pane::none);
        QVERIFY(f->announcer.announcements.isEmpty());
    }

    void returnRunsTheSelectedRowAndClampsBeyondTheRows()
    {
        addZephyrs();
        auto model = f->makeModel();
        model->setQuery(QStringLiteral("Zephyr"));
        f->runs.prepareRuns(1);
        // 20 lies far beyond the eight rows. The index is compared only after submitSelection(),
        // so what counts is that the run and the selection agree on the last row, 7, and not which
        // of the two calls corrects it.
        model->selectRow(20);
        model->submitSelection();
        QCOMPARE(model->selectedIndex(), 7);
        QCOMPARE(f->runs.calls.size(), 1);
        QCOMPARE(f->runs.calls.first().prompt.id, model->results().at(7).prompt.id);
        // A plain Return adds nothing of its own: no text, files or extra inputs, and no preset
        // profile or values. It leaves the runtime choice open to the service and marks the run as
        // started by hand.
        const RunPromptOptions &options = f->runs.calls.first().options;
        QVERIFY(options.text.isEmpty());
        QVERIFY(options.files.isEmpty());
        QVERIFY(options.extraInputs.isEmpty());
        QVERIFY(options.allowsRuntimeChoice);
        QVERIFY(!options.presetProfile);
        QVERIFY(!options.start.presetValues);
        QCOMPARE(options.start.origin, RunOrigin::manual);
        QCOMPARE(model->pane(), Pane::running);
    }

    // Return takes the detour through the file chooser when the prompt requires input. The run
    // starts from the chooser's answer, so submitSelection() comes back before the service has
    // been called.
    void returnOnAPromptThatRequiresInputAsksForAFile()
    {
        const Prompt needsInput =
            f->addPrompt(QStringLiteral("Needs file"), [](Prompt &p) { p.requiresInput = true; });
        auto model = f->makeModel();
        model->setQuery(QStringLiteral("Needs file"));
        model->submitSelection();
        QCOMPARE(f->files.openCount(), 1);
        // Fixes the whole request: a single existing file, no folders, no limit on types and no
        // starting directory.
        const FileSelectionPanel::OpenConfiguration asked = f->files.asked().first();
        QCOMPARE(asked.title, std::optional<QString>(QStringLiteral("Choose Input File")));
        QVERIFY(!asked.prompt);
        QVERIFY(!asked.allowsMultipleSelection);
        QVERIFY(asked.canChooseFiles);
        QVERIFY(!asked.canChooseDirectories);
        QVERIFY(!asked.canCreateDirectories);
        QVERIFY(!asked.allowedContentTypes);
        QVERIFY(!asked.startingDirectory);

        // Cancelled: nothing happens.
        f->files.cancel();
        QVERIFY(f->runs.calls.isEmpty());
        QCOMPARE(model->pane(), Pane::none);

        // The run has to be scripted before confirm(), because confirm() is what leads to the call
        // of the service.
        f->runs.prepareRuns(1);
        model->submitSelection();
        f->files.confirm({QStringLiteral("/tmp/notes one.md")});
        QCOMPARE(f->runs.calls.size(), 1);
        QCOMPARE(f->runs.calls.first().prompt.id, needsInput.id);
        QCOMPARE(f->runs.calls.first().options.files,
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/notes one.md"))});
        // A single announcement for the whole test: the cancelled chooser before it was silent.
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Run started")});
    }

    // The service may ask first (a large batch's confirmation, variables, a profile): the bar shows
    // no "Running" with a Stop that has nothing to stop, and takes the keyboard back once the dialog
    // closed, as it does when its file chooser closes, chosen or cancelled.
    void noStopWhileTheServiceAsksAndTheKeyboardComesBackAfterEveryDialog()
    {
        const Prompt needsInput =
            f->addPrompt(QStringLiteral("Needs file"), [](Prompt &p) { p.requiresInput = true; });
        auto model = f->makeModel();
        // Counts each time the bar asks for the keyboard: 1 after the cancelled chooser, 3 after a
        // chosen file and the run that follows, 5 after the second such round. Chooser and service
        // each give one request.
        QSignalSpy focusRequests(model.get(), &CommandBarModel::focusSearchFieldRequested);
        model->setQuery(QStringLiteral("Needs file"));

        model->submitSelection();
        f->files.cancel();
        QCOMPARE(focusRequests.count(), 1);

        // Holds the bar's state as seen from inside the service call, the one moment when a
        // question would be on screen. After the call it could no longer be told apart from the
        // normal running state.
        struct Seen {
            Pane pane;
            bool running;
        };
        QList<Seen> whileAsking;
        const QList<QUuid> ids = f->runs.prepareRuns(1, RunStatus::running);
        // Stands in for a service that asks about a batch of 150 before it queues anything.
        // confirmAnswer decides between the prepared IDs and the error of a declined batch.
        f->runs.onRun = [&](const Prompt &, const RunPromptOptions &) -> Expected<QList<QUuid>, RunError> {
            whileAsking.append({model->pane(), model->isRunning()});
            return f->runs.confirmBatch(150)
                       ? Expected<QList<QUuid>, RunError>(ids)
                       : unexpected(RunError::other(QStringLiteral("Batch run cancelled.")));
        };
        model->submitSelection();
        f->files.confirm({QStringLiteral("/tmp/notes one.md")});
        QCOMPARE(whileAsking.size(), 1);
        QCOMPARE(whileAsking.first().pane, Pane::none);
        QVERIFY(!whileAsking.first().running);
        QCOMPARE(model->pane(), Pane::running);
        QCOMPARE(model->currentRunID(), std::optional<QUuid>(ids.first()));
        QCOMPARE(focusRequests.count(), 3);

        // Cancelled at the question: an error, never "Running".
        f->runs.confirmAnswer = false;
        // The second round replaces the running pane of the first with the error, so a leftover
        // running state would show here.
        model->runRowWithFile(0);
        f->files.confirm({QStringLiteral("/tmp/notes two.md")});
        QCOMPARE(whileAsking.size(), 2);
        QCOMPARE(model->pane(), Pane::error);
        QVERIFY(!model->isRunning());
        QCOMPARE(focusRequests.count(), 5);
    }

    // runRow() opens no chooser, unlike Return. The model refuses such a prompt itself, before the
    // service is called, and the spoken text is shorter than the message on screen.
    void aDirectRunOfAPromptThatRequiresInputIsRefused()
    {
        const Prompt needsInput =
            f->addPrompt(QStringLiteral("Needs file"), [](Prompt &p) { p.requiresInput = true; });
        auto model = f->makeModel();
        model->setQuery(QStringLiteral("Needs file"));
        model->runRow(0);
        QCOMPARE(model->errorMessage(), std::optional<QString>(CommandBarModel::requiresInputMessage()));
        QCOMPARE(model->errorMessage(),
                 std::optional<QString>(QStringLiteral("This prompt requires input before it can run.")));
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Input is required")});
        QVERIFY(f->runs.calls.isEmpty());
        QVERIFY(!model->isRunning());
        QCOMPARE(model->pane(), Pane::error);

        // The same prompt runs on the clipboard; the service checks it.
        f->clipboard.setText(QStringLiteral("  pasted words \n"));
        f->runs.prepareRuns(1);
        // Pasting gets past that refusal because it brings an input. The text is trimmed at both
        // ends, and the earlier error is cleared once the run is accepted.
        model->pasteAndRunRow(0);
        QCOMPARE(f->runs.calls.size(), 1);
        QCOMPARE(f->runs.calls.first().prompt.id, needsInput.id);
        QCOMPARE(f->runs.calls.first().options.text, QStringLiteral("pasted words"));
        QVERIFY(!model->errorMessage());
    }

    // Covers both kinds of empty: a clipboard never filled and one with blanks only. The same
    // refusal twice in a row must be announced twice, as the second would otherwise seem to do
    // nothing.
    void anEmptyClipboardIsRefused()
    {
        f->pinResearch(1);
        auto model = f->makeModel();
        model->pasteAndRunRow(0);
        f->clipboard.setText(QStringLiteral(" \n\t"));
        model->pasteAndRunRow(0);
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Clipboard is empty.")));
        QCOMPARE(f->announcer.announcements,
                 (QStringList{QStringLiteral("Clipboard is empty"), QStringLiteral("Clipboard is empty")}));
        QVERIFY(f->runs.calls.isEmpty());
    }

    // An image alone on the clipboard is an input, as the sidebar's Paste takes it: a PNG file of
    // the image in the drop folder, not "Clipboard is empty".
    void anImageAloneOnTheClipboardRunsAsAPngFile()
    {
        // Declared before the guard, so the environment is put back before the folder is deleted.
        QTemporaryDir cache;
        QVERIFY(cache.isValid());
        const QByteArray previousCache = qgetenv("XDG_CACHE_HOME");
        // Sends the cache location to the temporary folder before the model exists, so the image
        // written by the run lands there and not in the user's own cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));
        // A guard is needed because a failing QVERIFY or QCOMPARE returns from the test at once,
        // and the changed variable would reach the tests after it.
        const auto restore = qScopeGuard([&] { qputenv("XDG_CACHE_HOME", previousCache); });
        f->pinResearch(1);
        auto model = f->makeModel();
        QImage image(6, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        // Holds image data and nothing else. With text or a URL beside it, the case of an image
        // alone would not be tested.
        f->clipboard.data = std::make_unique<QMimeData>();
        f->clipboard.data->setImageData(image);
        f->runs.prepareRuns(1);
        model->pasteAndRunRow(0);
        QVERIFY(!model->errorMessage());
        QCOMPARE(f->runs.calls.size(), 1);
        const QList<QUrl> files = f->runs.calls.first().options.files;
        QCOMPARE(files.size(), 1);
        QVERIFY(f->runs.calls.first().options.text.isEmpty());
        const QString path = files.first().toLocalFile();
        QVERIFY2(path.startsWith(cache.path()), qPrintable(path));
        // If the file can't be read, the image is null and its size 0 x 0, so the next comparison
        // fails. PNG is lossless, which allows the exact comparison of the pixel.
        const QImage written(path, "PNG");
        QCOMPARE(written.size(), image.size());
        QCOMPARE(written.pixelColor(0, 0), QColor(Qt::red));
    }

    void aRunThatCannotStartEndsInTheFailureStep_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << false << QStringLiteral("Choose an AI profile first.");
        QTest::newRow("batch declined") << false << QStringLiteral("Batch run cancelled.");
        // Here the service reports success with an empty list, so the message comes from the model
        // and is not passed on from an error.
        QTest::newRow("nothing queued") << true << QStringLiteral("No prompt runs were queued.");
    }
    void aRunThatCannotStartEndsInTheFailureStep()
    {
        QFETCH(bool, empty);
        QFETCH(QString, message);
        f->pinResearch(1);
        auto model = f->makeModel();
        if (empty)
            f->runs.answer = QList<QUuid>{};
        else
            f->runs.answer = unexpected(RunError::other(message));
        // The model enters the running state for the time of the call and leaves it again, so at
        // least two changes are seen even though the run never starts.
        QSignalSpy state(model.get(), &CommandBarModel::runStateChanged);
        model->runRow(0);
        QVERIFY(state.size() >= 2); // running, then failed
        QVERIFY(!model->isRunning());
        QVERIFY(!model->currentRunID());
        QVERIFY(!model->completedRunID());
        QVERIFY(model->outputPreview().isEmpty());
        QCOMPARE(model->errorMessage(), std::optional<QString>(message));
        // "Run started" must not come first: it is announced only once there is a run to follow.
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Run failed")});
        // Without a run ID there is nothing to follow, so no tracker may be left behind.
        QVERIFY(trackers(f->runs).isEmpty());
    }

    // A prompt an open editor shows runs only once the editor has stored the text on screen (the
    // service reads the stored prompt); a store that fails ends in the failure step with its reason.
    void aRunWaitsForTheEditorShowingThePrompt_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("stored") << QString();
        QTest::newRow("failed") << QStringLiteral("disk is full");
    }
    void aRunWaitsForTheEditorShowingThePrompt()
    {
        QFETCH(QString, failure);
        f->pinResearch(1);
        auto model = f->makeModel();
        const QUuid shown = f->library.researchPrompts.at(0).id;
        // Passed along with the handler as the object it belongs to, in the place of the open
        // editor.
        QObject editor;
        QList<PromptRunService::StoreOutcome> waiting;
        // Returning true means that the editor has the prompt open and will call back once it has
        // stored it; false leaves the prompt to others. The callback is kept in waiting, so the
        // test decides when the storing ends.
        f->runs.addEditStore(&editor,
                             [&](const QUuid &promptID, const PromptRunService::StoreOutcome &stored) {
                                 if (promptID != shown)
                                     return false;
                                 waiting.append(stored);
                                 return true;
                             });
        const QList<QUuid> ids = f->runs.prepareRuns(1);

        // runRow() returns with the run still held back. Nothing has reached the service and the
        // bar isn't running yet, so no Stop is offered during the wait.
        model->runRow(0);
        QCOMPARE(waiting.size(), 1);
        QVERIFY(f->runs.calls.isEmpty());
        QVERIFY(!model->isRunning());

        // An empty optional reports that the text was stored, and a string gives the reason for a
        // failure. The run goes on, or ends, inside this call.
        waiting.takeFirst()(failure.isEmpty() ? std::nullopt : std::optional<QString>(failure));
        if (failure.isEmpty()) {
            QCOMPARE(f->runs.calls.size(), 1);
            QCOMPARE(f->runs.calls.first().prompt.id, shown);
            QCOMPARE(model->currentRunID(), std::optional(ids.first()));
        } else {
            QVERIFY(f->runs.calls.isEmpty());
            QVERIFY(!model->isRunning());
            QCOMPARE(model->errorMessage(), std::optional<QString>(failure));
            QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Run failed")});
        }
    }

    // "stored" is the message kept with the run and "error" is what the bar shows. Without a
    // stored message the bar builds one from the status, which can differ from the spoken text:
    // "Run timeout." is shown and "Run timed out" is said.
    void eachRunEndGivesItsTextAndAnnouncement_data()
    {
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QString>("output");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::addColumn<QString>("announcement");
        const std::optional<QString> none;
        QTest::newRow("succeeded") << RunStatus::succeeded << none << QStringLiteral("one\ntwo") << none
                                   << QStringLiteral("Run completed");
        QTest::newRow("failed with a message")
            << RunStatus::failed << std::optional<QString>(QStringLiteral("Tool crashed")) << QString()
            << std::optional<QString>(QStringLiteral("Tool crashed")) << QStringLiteral("Run failed");
        // A message that is present but empty is taken as it is. Only a missing one is replaced by
        // "Run failed.", and the error pane shows in both cases.
        QTest::newRow("failed with an empty message")
            << RunStatus::failed << std::optional<QString>(QString()) << QString()
            << std::optional<QString>(QString()) << QStringLiteral("Run failed");
        QTest::newRow("failed") << RunStatus::failed << none << QString()
                                << std::optional<QString>(QStringLiteral("Run failed."))
                                << QStringLiteral("Run failed");
        QTest::newRow("timeout") << RunStatus::timeout << none << QString()
                                 << std::optional<QString>(QStringLiteral("Run timeout."))
                                 << QStringLiteral("Run timed out");
        QTest::newRow("skipped") << RunStatus::skipped << none << QString()
                                 << std::optional<QString>(QStringLiteral("Run skipped."))
                                 << QStringLiteral("Run skipped");
        QTest::newRow("cancelled") << RunStatus::cancelled << none << QString()
                                   << std::optional<QString>(QStringLiteral("Run cancelled."))
                                   << QStringLiteral("Run stopped");
    }
    void eachRunEndGivesItsTextAndAnnouncement()
    {
        QFETCH(RunStatus, status);
        QFETCH(std::optional<QString>, stored);
        QFETCH(QString, output);
        QFETCH(std::optional<QString>, error);
        QFETCH(QString, announcement);
        f->pinResearch(1);
        auto model = f->makeModel();
        const QUuid id = f->runs.prepareRuns(1).first();
        model->runRow(0);
        // runRow() sets the ID of the run before it returns, so the state can be read without
        // waiting.
        QCOMPARE(model->currentRunID(), std::optional<QUuid>(id));
        QVERIFY(model->isRunning());
        QCOMPARE(model->pane(), Pane::running);
        QCOMPARE(f->announcer.announcements, QStringList{QStringLiteral("Run started")});

        // The change is made in the service alone. A tracker brings it to the model later from the
        // event loop, hence the wait on the next line.
        f->runs.finish(id, status, output, stored);
        QTRY_VERIFY(!model->isRunning());
        QVERIFY(!model->currentRunID());
        QCOMPARE(model->errorMessage(), error);
        QCOMPARE(model->outputPreview(), output);
        // Only success leaves a completed ID, the one that opening the run history needs.
        QCOMPARE(model->completedRunID(),
                 status == RunStatus::succeeded ? std::optional<QUuid>(id) : std::optional<QUuid>());
        QCOMPARE(model->pane(), status == RunStatus::succeeded ? Pane::result : Pane::error);
        QCOMPARE(f->announcer.announcements, (QStringList{QStringLiteral("Run started"), announcement}));
        // The tracker goes away on its own after the end it reported, possibly a little later than
        // the model's change.
        QTRY_VERIFY(trackers(f->runs).isEmpty());
    }

    // The run already has its end when it is started, and the model must still notice it. With no
    // text to preview the pane stays away, so the height is 131 + 42 + 98 + 46 = 317, without the
    // 88 of a pane.
    void aSucceededRunWithoutOutputShowsNoPane()
    {
        f->pinResearch(1);
        auto model = f->makeModel();
        const QUuid id = f->runs.prepareRuns(1, RunStatus::succeeded).first();
        model->runRow(0);
        QTRY_VERIFY(!model->isRunning());
        QCOMPARE(model->completedRunID(), std::optional<QUuid>(id));
        QCOMPARE(model->pane(), Pane::none);
        QCOMPARE(model->panelSize().height(), 131.0 + 42 + 98 + 46);
    }

    void aSkippedRunIsTrackedAndOnlyTheFirstOfABatch()
    {
        f->pinResearch(1);
        auto model = f->makeModel();
        const QUuid skipped = f->runs.prepareRuns(1, RunStatus::skipped).first();
        // The run is skipped with a reason before the bar gets its ID. It still goes through the
        // normal start and end, so "Run started" is said ahead of "Run skipped".
        f->runs.finish(skipped, RunStatus::skipped, QString(), QStringLiteral("Folder is empty."));
        model->runRow(0);
        QTRY_COMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Folder is empty.")));
        QCOMPARE(f->announcer.announcements,
                 (QStringList{QStringLiteral("Run started"), QStringLiteral("Run skipped")}));

        // Three runs are queued but the bar follows one. The others go on in the service without a
        // tracker, and the error of the skipped run is cleared by the new start.
        const QList<QUuid> batch = f->runs.prepareRuns(3);
        model->runRow(0);
        QCOMPARE(model->currentRunID(), std::optional<QUuid>(batch.first()));
        QCOMPARE(trackers(f->runs).size(), 1);
        QCOMPARE(trackers(f->runs).first()->runID(), batch.first());
        QVERIFY(!model->errorMessage());
    }

    // Three cases of Stop share one list of cancelled runs, which must hold the same single ID at
    // the end: before any run, during a run, and after a run has ended unnoticed.
    void stopCancelsOnlyAnActiveRun()
    {
        f->pinResearch(1);
        auto model = f->makeModel();
        model->stopRun(); // nothing followed
        const QUuid id = f->runs.prepareRuns(1, RunStatus::running).first();
        model->runRow(0);
        model->stopRun();
        QCOMPARE(f->runs.cancelled, QList<QUuid>{id});
        QTRY_COMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Run stopped by user.")));
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run stopped"));

        // Followed, but ended before Stop: nothing is asked of the service.
        const QUuid ended = f->runs.prepareRuns(1, RunStatus::running).first();
        model->runRow(0);
        // Changes the status behind the model's back, with no turn of the event loop before Stop.
        // The model still takes the run for active, so Stop has to look at the service's current
        // status first.
        f->runs.runs[ended].status = RunStatus::failed;
        model->stopRun();
        QCOMPARE(f->runs.cancelled, QList<QUuid>{id});
    }

    void openInRunHistoryClosesTheBarWithoutFocusThenOpensTheRun()
    {
        // The foreign window has to be active before openCommandBar(), since it is the one that
        // would get the focus back when the bar closes.
        f->windows.activeForeign = 7;
        f->windows.existingForeignWindows.insert(7);
        f->appState.openCommandBar();
        f->pinResearch(1);
        auto model = f->makeModel();
        const QUuid id = f->runs.prepareRuns(1).first();
        model->runRow(0);
        f->runs.finish(id, RunStatus::succeeded, QStringLiteral("Done"));
        QTRY_COMPARE(model->completedRunID(), std::optional<QUuid>(id));

        model->openInRunHistory();
        QVERIFY(!f->appState.isCommandBarPresented());
        QCOMPARE(f->panels.counts.closed, 1);
        // Window 7 still exists and could be activated, but must not be: the request to open the
        // run follows, and the focus is not to go back to the other program.
        QVERIFY(f->windows.activatedForeignWindows.isEmpty());
        QVERIFY(f->appState.pendingOpenRequest());
        QCOMPARE(f->appState.pendingOpenRequest()->target, AppState::OpenRequest::Target::run);
        QCOMPARE(f->appState.pendingOpenRequest()->id, id);
        QCOMPARE(f->appState.selectedRunID(), id);
    }

    // The counterpart to opening the run history: the same window 7 is active before the bar
    // opens, and a plain dismissal activates it once.
    void escapeClosesTheBarAndRestoresFocus()
    {
        f->windows.activeForeign = 7;
        f->windows.existingForeignWindows.insert(7);
        f->appState.openCommandBar();
        auto model = f->makeModel();
        model->dismiss();
        QVERIFY(!f->appState.isCommandBarPresented());
        QCOMPARE(f->windows.activatedForeignWindows, QList<WindowSystem::ForeignWindow>{7});
    }

    // A run that can no longer be read would leave "Running…" and a Stop that does nothing.
    void aRunThatVanishedEndsAsNotFound()
    {
        f->pinResearch(1);
        auto model = f->makeModel();
        const QUuid id = f->runs.prepareRuns(1).first();
        model->runRow(0);
        // Takes the run away from the service while the bar still follows it, so the next read
        // finds nothing. That counts as a failure, with a message of its own.
        f->runs.runs.remove(id);
        QTRY_VERIFY(!model->isRunning());
        QVERIFY(!model->currentRunID());
        QCOMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Run could not be found.")));
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run failed"));
    }

    // Closing the bar (or a new opening) leaves its trackers writing to nothing, still saying the end.
    void trackersOutliveTheBarAndAReset()
    {
        f->pinResearch(1);
        auto model = f->makeModel();
        const QList<QUuid> ids = f->runs.prepareRuns(1);
        model->setQuery(QStringLiteral("Summ"));
        model->runRow(0);
        // The reset drops the query, the results and the running state, but the tracker stays, as
        // the count of 1 shows. The run itself is not cancelled.
        model->resetForPresentation();
        QVERIFY(model->query().isEmpty());
        QVERIFY(model->results().isEmpty());
        QCOMPARE(model->pinnedResults().size(), 1);
        QVERIFY(!model->isRunning());
        QVERIFY(!model->currentRunID());
        QCOMPARE(model->pane(), Pane::none);
        QCOMPARE(trackers(f->runs).size(), 1);

        // The earlier run's end still reaches the reset bar.
        f->runs.finish(ids.first(), RunStatus::failed, QString(), QStringLiteral("Late failure"));
        QTRY_COMPARE(model->errorMessage(), std::optional<QString>(QStringLiteral("Late failure")));

        const QUuid second = f->runs.prepareRuns(1).first();
        model->runRow(0);
        // Now the model itself is gone while its run goes on. The tracker must cope with having no
        // bar to write to, still announce the end and then remove itself.
        model.reset();
        f->runs.finish(second, RunStatus::succeeded, QStringLiteral("out"));
        QTRY_VERIFY(trackers(f->runs).isEmpty());
        QCOMPARE(f->announcer.announcements.last(), QStringLiteral("Run completed"));
    }

    void aNewPresentationIdResetsTheBar()
    {
        f->pinResearch(2);
        auto model = f->makeModel();
        QSignalSpy focus(model.get(), &CommandBarModel::focusSearchFieldRequested);
        model->setQuery(QStringLiteral("Zephyr"));
        model->pasteAndRunRow(0);
        // The changed ID is all it takes: the model watches the app state and resets itself, and
        // asks once for the focus in the search field.
        f->appState.setCommandBarPresentationID(QUuid::createUuid());
        QVERIFY(model->query().isEmpty());
        QVERIFY(!model->errorMessage());
        QCOMPARE(focus.size(), 1);
    }

    // A question the run asks (profile, variables, batch size) takes the keyboard: the bar stays
    // open; and a bar closed during the question is not touched after it.
    void modalQuestionsKeepTheBarAndABarGoneMeanwhileIsLeftAlone()
    {
        f->appState.openCommandBar();
        f->pinResearch(1);
        auto model = f->makeModel();
        const QList<QUuid> ids = f->runs.prepareRuns(1);
        // Plays a question in the middle of the run call: the bar loses the keyboard while a modal
        // dialog is active, which would otherwise be a reason to close it.
        f->runs.onRun = [&](const Prompt &, const RunPromptOptions &) -> Expected<QList<QUuid>, RunError> {
            f->windows.modalDialogActive = true;
            f->appState.commandBarDidResignKey();
            f->windows.modalDialogActive = false;
            return ids;
        };
        model->runRow(0);
        QVERIFY(f->appState.isCommandBarPresented());
        QCOMPARE(model->currentRunID(), std::optional<QUuid>(ids.first()));

        const QList<QUuid> later = f->runs.prepareRuns(1);
        // Destroys the model while its own runRow() is still on the stack. After the service
        // returns, that method must check that the model is still there before it touches a
        // member.
        f->runs.onRun = [&](const Prompt &, const RunPromptOptions &) -> Expected<QList<QUuid>, RunError> {
            model.reset();
            return later;
        };
        // Keeps the call apart from the unique owner, which is emptied during it. The pointer
        // dangles afterwards and may not be used again.
        CommandBarModel *raw = model.get();
        raw->runRow(0);
        QVERIFY(!model);
        f->runs.finish(later.first(), RunStatus::failed);
        f->runs.finish(ids.first(), RunStatus::failed);
        QTRY_VERIFY(trackers(f->runs).isEmpty());
        // Both ends are announced, so the second run got its tracker even though the model had
        // gone before the service returned its ID.
        QCOMPARE(f->announcer.announcements.count(QStringLiteral("Run failed")), 2);
    }

    void outputPreviewShowsThreeLines_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("preview");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("three lines") << QStringLiteral("a\nb\nc") << QStringLiteral("a\nb\nc");
        // A final line feed starts a fourth, empty line, so the ellipsis appears although no more
        // text follows.
        QTest::newRow("three lines and a line feed")
            << QStringLiteral("a\nb\nc\n") << QStringLiteral("a\nb\nc\n\u2026");
        QTest::newRow("five lines") << QStringLiteral("a\nb\nc\nd\ne") << QStringLiteral("a\nb\nc\n\u2026");
        // Empty lines count towards the three. "\n\n\nx" splits into three empty lines and "x", so
        // nothing but line feeds and the ellipsis is left.
        QTest::newRow("empty lines kept") << QStringLiteral("\n\n\nx") << QStringLiteral("\n\n\n\u2026");
        // A carriage return with a line feed is not taken as a line end here, so the text counts
        // as one line and comes back whole.
        QTest::newRow("CRLF does not split")
            << QStringLiteral("a\r\nb\r\nc\r\nd") << QStringLiteral("a\r\nb\r\nc\r\nd");
        QTest::newRow("unicode") << QStringLiteral("Grüße 👋\n- item\n  trailing  \nmore")
                                 << QStringLiteral("Grüße 👋\n- item\n  trailing  \n\u2026");
    }
    void outputPreviewShowsThreeLines()
    {
        QFETCH(QString, output);
        QFETCH(QString, preview);
        QCOMPARE(commandBarOutputPreview(output), preview);
    }

    // "hasText" tells a clipboard without text from one whose text is blank; both give an empty
    // input, but the data is built differently.
    void clipboardReadsAsRunInput_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasText");
        QTest::addColumn<QString>("inputText");
        QTest::addColumn<QList<QUrl>>("files");
        const QUrl notes = QUrl::fromLocalFile(QStringLiteral("/tmp/notes.md"));
        const QUrl image = QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png"));
        const QUrl web(QStringLiteral("https://example.com/page?q=1"));
        QTest::newRow("nothing") << QList<QUrl>{} << QString() << false << QString() << QList<QUrl>{};
        QTest::newRow("blanks") << QList<QUrl>{} << QStringLiteral(" \n\t ") << true << QString()
                                << QList<QUrl>{};
        QTest::newRow("text trimmed") << QList<QUrl>{} << QStringLiteral("\n  hello\nworld  \n") << true
                                      << QStringLiteral("hello\nworld") << QList<QUrl>{};
        // Repeated files are dropped and the first place is kept, so the order of the rest doesn't
        // change.
        QTest::newRow("a file twice") << QList<QUrl>{notes, image, notes} << QString() << false << QString()
                                      << QList<QUrl>{notes, image};
        // A web address is no file to hand over. It becomes part of the text, placed first and
        // parted from the trimmed note by a blank line.
        QTest::newRow("web link and text")
            << QList<QUrl>{web} << QStringLiteral(" note ") << true
            << QStringLiteral("https://example.com/page?q=1\n\nnote") << QList<QUrl>{};
        // File managers often put the path on the clipboard as text too. Such text isn't filtered
        // out, so the run gets both the file and its path.
        QTest::newRow("files and their names")
            << QList<QUrl>{notes} << QStringLiteral("/tmp/notes.md") << true
            << QStringLiteral("/tmp/notes.md") << QList<QUrl>{notes};
    }
    void clipboardReadsAsRunInput()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(bool, hasText);
        QFETCH(QString, inputText);
        QFETCH(QList<QUrl>, files);
        QMimeData data;
        // Each format is set only when the row asks for it. Setting an empty list or text would
        // add a format that the case is meant to lack.
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (hasText)
            data.setText(text);
        const PastedRunInput input = readPasteboardForRun(data);
        QCOMPARE(input.text, inputText);
        QCOMPARE(input.fileURLs, files);
    }
};

// Runs with a QCoreApplication, so no display is needed. QImage and QMimeData work without one,
// but a widget or a QPixmap created in these tests would not.
QTEST_GUILESS_MAIN(tst_CommandBarModel)
#include "tst_CommandBarModel.moc"
