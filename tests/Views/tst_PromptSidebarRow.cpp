/*
 * Puts real sidebar rows into a host widget and checks what a user sees, presses, drops on or
 * hears from them. `Rows` gives the rows one clipboard, one announcer and one history choice, and
 * its callbacks write started and stopped runs into lists that the tests read afterwards. Input
 * arrives as key clicks, mouse moves and hand-built drag events, or by setting state on a row's
 * model. The look is passed on while a row is being built, so tests fill it in before they add
 * one. One theme and one temporary folder serve the whole class, so tests that switch the scheme
 * put it back to light.
 */
#include "Views/PromptSidebar/PromptSidebarRow.h"

#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include "support/DragFromMovingSource.h"
#include "support/ManualClock.h"
#include "support/PaintedTexts.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Holds the parts of a started run that these tests compare. The variable values and the profile
// choice, which the run callback also receives, are dropped when the record is made.
struct RunCall {
    QList<InputAsset> inputs;
    QString text;
    bool openHistory = false;
};

// Stands in for the system clipboard, so a paste test neither depends on nor changes what the
// desktop holds. The returned pointer aims at the member, so a test changes what gets pasted by
// writing to `data`, even after the rows are built.
class FixedClipboard : public ClipboardReader {
public:
    const QMimeData *contents() const override { return &data; }
    QMimeData data;
};

// The three ways a prompt can ask for something are set here: `requiresInput` asks for text or
// files, a `{{VAR:name}}` marker in the text asks for a variable, and the mode may ask for a
// profile.
Prompt makePrompt(const QString &name, bool requiresInput, const QString &text, AIProfileMode mode)
{
    Prompt prompt;
    prompt.id = QUuid::createUuid();
    prompt.name = name;
    prompt.promptText = text;
    prompt.requiresInput = requiresInput;
    prompt.aiProfileMode = mode;
    return prompt;
}

// Asks the accessibility interface, as a screen reader does, and not the widget's own property, so
// a name that Qt derives from a button's text counts too. A widget without an interface gives an
// empty string, which then fails the comparisons made with it.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// Rows in a column, as the sidebar stacks them; the runs each row starts are recorded.
struct Rows {
    // The callbacks capture `this`. That stays valid because the struct holds a QWidget and so can
    // be neither copied nor moved. Adding the row to the layout makes it a child of `host`, which
    // deletes it at the end of the test.
    PromptSidebarRow *add(PromptSidebarRowModel::Content content)
    {
        auto *model = new PromptSidebarRowModel(std::move(content),
                                                [this](const QList<InputAsset> &inputs, const QString &text,
                                                       const PromptVariableResolver::Values &,
                                                       const std::optional<QUuid> &, bool openHistory) {
                                                    calls.append({inputs, text, openHistory});
                                                });
        PromptSidebarRow::Actions actions;
        // Getter and setter work on the one flag in this struct, so a tick made in one row's panel
        // is what the other rows read next.
        actions.openHistoryAfterRun = [this] { return openHistory; };
        actions.setOpenHistoryAfterRun = [this](bool on) { openHistory = on; };
        actions.stopRun = [this](const QUuid &runID) { stopped.append(runID); };
        auto *row = new PromptSidebarRow(model, actions, announcer, &clipboard, nullptr, look, &host);
        layout->addWidget(row);
        return row;
    }
    // Sets neither a run state nor a latest run, so a row added this way starts without a Stop
    // button and without a last-run button.
    PromptSidebarRow *add(const Prompt &prompt)
    {
        PromptSidebarRowModel::Content content;
        content.prompt = prompt;
        content.projectName = QStringLiteral("Research");
        return add(content);
    }

    // Declared before the layout because members are built in this order, and the layout's
    // initialiser needs a finished host.
    QWidget host;
    QVBoxLayout *layout = new QVBoxLayout(&host);
    RecordingAnnouncer announcer;
    FixedClipboard clipboard;
    QList<RunCall> calls;
    QList<QUuid> stopped;
    bool openHistory = false;
    PromptSidebarRow::Look look;
};

// The caller owns the result. Drag events keep only a pointer to it, so it has to live until the
// last event of the drag has been sent.
QMimeData *fileDrag(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    data->setUrls(urls);
    return data;
}

// Enter, move and drop, as a drag reaches a widget.
bool dropOn(QWidget *widget, QMimeData *data)
{
    // The events go straight to the widget, so the point is in the widget's own coordinates.
    const QPoint inside(10, 10);
    QDragEnterEvent enter(inside, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &enter);
    QDragMoveEvent move(inside, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QDropEvent dropped(QPointF(inside), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &dropped);
    // Only the drop's own answer is returned. A refused enter or move does not stop the sequence
    // here, whereas in a real drag the drop would then not arrive.
    return dropped.isAccepted();
}

} // namespace

class tst_PromptSidebarRow : public QObject {
    Q_OBJECT

    Theme theme;
    // Created with the test object and removed with it, so files written by one test are still
    // there for the next.
    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        // Qt turns accessibility on when an assistive tool asks for it. A test run cannot count on
        // one, so it is switched on here before any name is read.
        QAccessible::setActive(true);
    }

    // Stop takes two things: a state that is in progress, which means running or queued, and the
    // id of a latest run. In the "no state" row the status column is only a filler, since the test
    // puts it into the content only when `hasState` is true.
    void stopNeedsAProgressStateAndALatestRun_data()
    {
        QTest::addColumn<bool>("hasState");
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<bool>("hasLatest");
        QTest::addColumn<bool>("stop");
        QTest::newRow("running with a run") << true << RunStatus::running << true << true;
        QTest::newRow("queued with a run") << true << RunStatus::queued << true << true;
        QTest::newRow("running without a run") << true << RunStatus::running << false << false;
        QTest::newRow("failed with a run") << true << RunStatus::failed << true << false;
        QTest::newRow("no state") << false << RunStatus::running << true << false;
    }
    // Stop takes the place of Run and Paste, so those two must be hidden exactly when it shows,
    // while the last-run button follows the run id alone. For "failed with a run" that means Run,
    // Paste and last run are visible and Stop is not.
    void stopNeedsAProgressStateAndALatestRun()
    {
        QFETCH(bool, hasState);
        QFETCH(RunStatus, status);
        QFETCH(bool, hasLatest);
        QFETCH(bool, stop);
        Rows rows;
        PromptSidebarRowModel::Content content;
        content.prompt =
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed);
        if (hasState)
            content.runState = SidebarRunState{status, {}};
        const QUuid runID = QUuid::createUuid();
        if (hasLatest)
            content.latestRunID = runID;
        PromptSidebarRow *row = rows.add(content);
        // A child counts as visible only once its window is shown, so the `isVisible` checks would
        // all give false without this.
        rows.host.show();
        QCOMPARE(row->stopButton()->isVisible(), stop);
        QCOMPARE(row->runButton()->isVisible(), !stop);
        QCOMPARE(row->pasteButton()->isVisible(), !stop);
        QCOMPARE(row->lastRunButton()->isVisible(), hasLatest);
        if (stop) {
            // Pressed from the keyboard, which shows that the button can be used without a mouse.
            // Comparing the whole list also catches a press that reports the run twice.
            QTest::keyClick(row->stopButton(), Qt::Key_Space);
            QCOMPARE(rows.stopped, QList<QUuid>{runID});
        }
    }

    // At rest the buttons carry an empty text, and hovering fills it in. The hover is set on the
    // model, so the result does not depend on where the real pointer is.
    void titlesShowWhileHoveredAndRunNowOnlyWithoutNeededInput()
    {
        Rows rows;
        PromptSidebarRow *plain = rows.add(
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed));
        PromptSidebarRow *asking =
            rows.add(makePrompt(QStringLiteral("Ask"), true, QStringLiteral("Plain"), AIProfileMode::fixed));
        rows.host.show();
        QCOMPARE(plain->runButton()->text(), QString());
        plain->model().setHovered(true);
        QCOMPARE(plain->runButton()->text(), QStringLiteral("Run"));
        QCOMPARE(plain->pasteButton()->text(), QStringLiteral("Paste and run"));
        plain->model().setHovered(false);
        QCOMPARE(plain->pasteButton()->text(), QString());

        // Collects visible entries only, so it does not matter whether the menu hides an entry or
        // leaves it out. The plain prompt gives three titles. The one that requires input gives
        // two, because "Run now" would start it without that input.
        const auto titles = [](PromptSidebarRow *row) {
            QStringList shown;
            for (QAction *action : row->optionsButton()->menu()->actions()) {
                if (action->isVisible())
                    shown << action->text();
            }
            return shown;
        };
        QCOMPARE(titles(plain), (QStringList{"Go to prompt", "Run now", "Run with file..."}));
        QCOMPARE(titles(asking), (QStringList{"Go to prompt", "Run with file..."}));
    }

    // The hover eases in over 0.15 s and the titles cross-fade in; with reduce motion both are
    // there at once.
    void hoverAnimatesThroughMotionUnlessMotionIsReduced_data()
    {
        QTest::addColumn<bool>("reduce");
        QTest::newRow("motion") << false;
        QTest::newRow("reduce motion") << true;
    }
    void hoverAnimatesThroughMotionUnlessMotionIsReduced()
    {
        QFETCH(bool, reduce);
        // The look keeps a pointer to this object, so it is declared before `rows` and thus
        // destroyed after them.
        Motion motion;
        motion.setReduceMotion(reduce);
        Rows rows;
        rows.look.motion = &motion;
        PromptSidebarRow *row = rows.add(
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed));
        rows.host.show();
        row->model().setHovered(true);
        // The title is in the button at once in both cases. The cross-fade shows itself only as an
        // extra label laid on the button, which is looked up by its object name.
        QCOMPARE(row->runButton()->text(), QStringLiteral("Run"));
        const auto *fade =
            row->runButton()->findChild<QLabel *>(QString::fromLatin1(Motion::crossFadeOverlayName));
        // Searches the row's direct children only, so an animation that belongs to one of its
        // buttons is not taken for the hover animation.
        auto *ease = row->findChild<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly);
        if (reduce) {
            QCOMPARE(row->hoverProgress(), 1.0);
            QVERIFY(!fade && !ease);
            return;
        }
        QVERIFY(fade && ease);
        QCOMPARE(ease->duration(), 150);
        QCOMPARE(ease->easingCurve().type(), QEasingCurve::OutCubic);
        // The animation moves on through the event loop, which has not run since the hover began,
        // so the progress is still short of 1. Setting the current time to 150 ms then takes it to
        // the end without waiting.
        QVERIFY(row->hoverProgress() < 1.0);
        ease->setCurrentTime(ease->duration());
        QCOMPARE(row->hoverProgress(), 1.0);
        // Leaving midway turns the one animation around from where it got to.
        row->model().setHovered(false);
        // A count of one shows that leaving reuses the existing animation and does not stack a
        // second one on it. The way back runs in real time, so the next check polls until the
        // progress reaches 0.
        QCOMPARE(row->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        QTRY_COMPARE(row->hoverProgress(), 0.0);
    }

    // With states that must not be told by colour alone, a run in progress also shows a mark
    // beside the name.
    void aRunInProgressIsMarkedWithoutColour_data()
    {
        QTest::addColumn<bool>("differentiate");
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<bool>("marked");
        QTest::newRow("running") << true << RunStatus::running << true;
        QTest::newRow("queued") << true << RunStatus::queued << true;
        QTest::newRow("failed") << true << RunStatus::failed << false;
        // Same status as the first row but with the setting off, which shows that a running status
        // alone does not bring up the mark.
        QTest::newRow("colour alone") << false << RunStatus::running << false;
    }
    // The row is already on screen when the setting changes, so this also checks that it follows
    // the theme live and does not just read it while being built.
    void aRunInProgressIsMarkedWithoutColour()
    {
        QFETCH(bool, differentiate);
        QFETCH(RunStatus, status);
        QFETCH(bool, marked);
        Rows rows;
        rows.look.theme = &theme;
        PromptSidebarRowModel::Content content;
        content.prompt =
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed);
        content.runState = SidebarRunState{status, {}};
        PromptSidebarRow *row = rows.add(content);
        rows.host.show();
        QVERIFY(!row->runningMark()->isVisible());
        theme.setDifferentiateWithoutColor(differentiate);
        QCOMPARE(row->runningMark()->isVisible(), marked);
        // The theme is shared with the other tests, so the setting has to be put back. The check
        // after it shows that the mark goes away again as well.
        theme.setDifferentiateWithoutColor(false);
        QVERIFY(!row->runningMark()->isVisible());
    }

    // The row and the sidebar share this work: the row reports that it has become the target, and
    // the sidebar answers by telling its rows that a drag is under way. No sidebar exists here, so
    // the test gives that answer itself.
    void dragFadesTheRowAndTheTargetedOneAsksToRelease()
    {
        Rows rows;
        PromptSidebarRow *row = rows.add(
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed));
        rows.host.show();
        QSignalSpy targeted(&row->model(), &PromptSidebarRowModel::dropTargetChanged);
        // This test never writes a file at the path, so the row has to accept the drag on the
        // strength of the url alone.
        std::unique_ptr<QMimeData> data(fileDrag({dir.filePath(QStringLiteral("a.txt"))}));
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(row, &enter);
        QVERIFY(enter.isAccepted());
        row->model().setSidebarDragActive(true); // the sidebar answers the target change
        QCOMPARE(targeted.size(), 1);
        QCOMPARE(row->dropHint()->text(), QStringLiteral("Release to run here"));
        QVERIFY(row->dropHint()->isVisible());
        // The faded parts are disabled as well as transparent, so a button nobody can see cannot
        // be pressed or reached by Tab. The row itself has to stay enabled, because Qt does not
        // deliver drags to a disabled widget.
        for (QWidget *faded :
             {row->actionBar(), row->avatar(), static_cast<QWidget *>(row->optionsButton())}) {
            QCOMPARE(PromptSidebarRow::fadedOpacity(faded), 0.0);
            QVERIFY(!faded->isEnabled());
        }
        QVERIFY(row->isEnabled());

        QDragLeaveEvent leave;
        QApplication::sendEvent(row, &leave);
        QVERIFY(!row->model().isDropTargeted());
        // The sidebar's drag is still marked as active at this point, so the hint goes back to its
        // general wording: a drop is possible here, but this row is no longer the target.
        QCOMPARE(row->dropHint()->text(), QStringLiteral("Drop items here"));

        // Hidden mid-drag, the row reports itself no longer targeted.
        QApplication::sendEvent(row, &enter);
        QVERIFY(row->model().isDropTargeted());
        // No leave event is sent for the second enter, so hiding is the only thing that can clear
        // the target here.
        row->hide();
        QVERIFY(!row->model().isDropTargeted());
    }

    // The first prompt requires input, yet it runs at once because the dropped files are that
    // input. The second cannot know its topic, so the files wait in its panel until one has been
    // typed.
    void droppedFilesRunAtOnceOrOpenThePanel()
    {
        Rows rows;
        PromptSidebarRow *fixed = rows.add(
            makePrompt(QStringLiteral("Digest"), true, QStringLiteral("Plain"), AIProfileMode::fixed));
        PromptSidebarRow *variable = rows.add(makePrompt(
            QStringLiteral("Topic"), false, QStringLiteral("On {{VAR:topic}}"), AIProfileMode::fixed));
        rows.host.show();
        rows.openHistory = true;
        const QStringList paths{dir.filePath(QStringLiteral("a.txt")), dir.filePath(QStringLiteral("b.txt"))};
        for (const QString &path : paths) {
            QFile file(path);
            // The files are left empty, and each is closed when its `QFile` goes out of scope at
            // the end of the pass.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        std::unique_ptr<QMimeData> data(fileDrag(paths));
        QVERIFY(dropOn(fixed, data.get()));
        QVERIFY(!fixed->model().isDropTargeted());
        // Polled, so the run may also start after the drop event has returned.
        QTRY_COMPARE(rows.calls.size(), 1);
        QCOMPARE(rows.calls[0].inputs.size(), 2);
        QVERIFY(!rows.calls[0].openHistory); // drops never open the history

        QVERIFY(dropOn(variable, data.get()));
        QTRY_VERIFY2(variable->model().isExpanded(), qPrintable(variable->model().variableNames().join(',')));
        QVERIFY(variable->optionsPanel());
        // Still the one call from the first row: the second drop opened the panel and started
        // nothing.
        QCOMPARE(rows.calls.size(), 1);
        QVERIFY(!variable->panelRunButton()->isEnabled());
        // `findChild` returns the first editor it meets. The pending files stand in for the input
        // text, so this has to be the variable's editor, which the accessible name then confirms.
        auto *editor = variable->optionsPanel()->findChild<QPlainTextEdit *>();
        QVERIFY(editor);
        QCOMPARE(accessibleName(editor), QStringLiteral("topic"));
        QVERIFY(variable->historyCheckBox()->isChecked()); // the shared choice
        editor->setFocus();
        // The spaces around the word are there on purpose: they must not keep Run disabled, and
        // the editor must still hold them after Tab.
        QTest::keyClicks(editor, QStringLiteral(" cats "));
        QVERIFY(variable->panelRunButton()->isEnabled());
        QTest::keyClick(editor, Qt::Key_Tab);
        QVERIFY(!editor->hasFocus()); // Tab moves on, not into the text
        QCOMPARE(editor->toPlainText(), QStringLiteral(" cats "));
        // The two files kept by the panel go out with this run. It also carries the history choice
        // made at the top of the test, which the direct drop ignored: `calls[0].openHistory` is
        // false and `calls[1].openHistory` is true.
        variable->panelRunButton()->click();
        QCOMPARE(rows.calls.size(), 2);
        QCOMPARE(rows.calls[1].inputs.size(), 2);
        QVERIFY(rows.calls[1].openHistory);
        QVERIFY(!variable->model().isExpanded());
    }

    // A drag whose source offers a move (a text editor's selection) is taken as a copy: a move
    // would have the editor delete the text. A source offering nothing but a move is refused.
    void dropsAreTakenAsCopies_data()
    {
        QTest::addColumn<QString>("payload");
        // The offered actions travel as a plain int and are turned back into `Qt::DropActions`
        // when the drag is sent.
        QTest::addColumn<int>("offered");
        QTest::addColumn<bool>("taken");
        const int copyOrMove = int(Qt::CopyAction | Qt::MoveAction);
        QTest::newRow("text, copy or move") << QStringLiteral("text") << copyOrMove << true;
        QTest::newRow("file, copy or move") << QStringLiteral("file") << copyOrMove << true;
        QTest::newRow("image, copy or move") << QStringLiteral("image") << copyOrMove << true;
        QTest::newRow("text, copy") << QStringLiteral("text") << int(Qt::CopyAction) << true;
        QTest::newRow("text, move only") << QStringLiteral("text") << int(Qt::MoveAction) << false;
    }
    // Checks the answer given to the drag source as well as the run that follows, since a row
    // could start the run and still tell the source that its data was moved.
    void dropsAreTakenAsCopies()
    {
        QFETCH(QString, payload);
        QFETCH(int, offered);
        QFETCH(bool, taken);
        Rows rows;
        PromptSidebarRow *row = rows.add(
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed));
        rows.host.show();
        const QString path = dir.filePath(QStringLiteral("dragged.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QMimeData data;
        if (payload == QLatin1String("text"))
            data.setText(QStringLiteral("selected words"));
        else if (payload == QLatin1String("file"))
            data.setUrls({QUrl::fromLocalFile(path)});
        else
            data.setImageData(QImage(4, 4, QImage::Format_ARGB32));
        const auto answers =
            DragFromMovingSource::send(row, row->rect().center(), &data, Qt::DropActions(offered));
        // Guards the set-up: when a move is on offer it must also be the proposed action.
        // Otherwise the row could pass by accepting a copy that was proposed anyway.
        if (offered & Qt::MoveAction)
            QCOMPARE(answers.proposed, Qt::MoveAction);
        QCOMPARE(answers.takenAsCopy(), taken);
        QCOMPARE(answers.refused(), !taken);
        // Waits only where a run is expected. The comparison after it then covers both outcomes,
        // one run for a drag that was taken and none for one that was refused.
        if (taken)
            QTRY_COMPARE(rows.calls.size(), 1);
        QCOMPARE(rows.calls.size(), taken ? 1 : 0);
        QVERIFY(!row->model().isDropTargeted());
    }

    void escapeCancelsAndPasteRunsTheClipboard()
    {
        Rows rows;
        PromptSidebarRow *row =
            rows.add(makePrompt(QStringLiteral("Ask"), true, QStringLiteral("Plain"), AIProfileMode::fixed));
        rows.host.show();
        // A widget has keyboard focus only while its window is active, so the host is activated
        // before the editor is given the focus.
        rows.host.activateWindow();
        QTest::keyClick(row->runButton(), Qt::Key_Space);
        QVERIFY(row->optionsPanel());
        auto *editor = row->optionsPanel()->findChild<QPlainTextEdit *>();
        QCOMPARE(accessibleName(editor), QStringLiteral("Input"));
        QVERIFY(!row->panelRunButton()->isEnabled());
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("kept"));
        // Escape closes the panel like Cancel: no run starts, and the typed text stays in the
        // model for the next time the panel opens.
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!row->model().isExpanded());
        QCOMPARE(row->model().inputText(), QStringLiteral("kept"));

        rows.clipboard.data.setText(QStringLiteral("pasted words"));
        // "kept" is still in the model when the clipboard is run. The call must hold the pasted
        // words as its one input and an empty text, so what was typed in the panel does not slip
        // into a paste.
        QTest::keyClick(row->pasteButton(), Qt::Key_Return);
        QCOMPARE(rows.calls.size(), 1);
        QCOMPARE(rows.calls[0].inputs.size(), 1);
        QCOMPARE(rows.calls[0].inputs[0].content, std::optional<QString>(QStringLiteral("pasted words")));
        QCOMPARE(rows.calls[0].text, QString());
    }

    // The row reads out its name, pin, project and state in that order. Run, paste and last run
    // name the prompt too, because their visible titles may be empty and several rows would
    // otherwise sound the same.
    void accessibleNamesOnEveryControl()
    {
        Rows rows;
        PromptSidebarRowModel::Content content;
        content.prompt =
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed);
        content.prompt.isPinned = true;
        content.projectName = QStringLiteral("Research");
        content.latestRunID = QUuid::createUuid();
        content.runState = SidebarRunState{RunStatus::failed, {}};
        PromptSidebarRow *row = rows.add(content);
        rows.host.show();
        QCOMPARE(accessibleName(row), QStringLiteral("Digest, pinned, Research, Failed"));
        QCOMPARE(accessibleName(row->runButton()), QStringLiteral("Run Digest"));
        QCOMPARE(accessibleName(row->pasteButton()), QStringLiteral("Paste clipboard and run Digest"));
        QCOMPARE(accessibleName(row->optionsButton()), QStringLiteral("Prompt options"));
        QCOMPARE(accessibleName(row->lastRunButton()), QStringLiteral("View last run for Digest"));
        // Sweeps up the buttons not named above, so a new one without an accessible name fails
        // here. The message gives its object name.
        for (QAbstractButton *button : row->findChildren<QAbstractButton *>()) {
            if (button->isVisible())
                QVERIFY2(!accessibleName(button).isEmpty(), qPrintable(button->objectName()));
        }
    }

    // The project's capsule keeps its padding and round corners in both schemes: its corner shows
    // the card, its top edge the capsule's fill, and no ink of the name lies in the side padding.
    void theProjectPillKeepsPaddingAndCornersInEveryScheme_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void theProjectPillKeepsPaddingAndCornersInEveryScheme()
    {
        QFETCH(bool, dark);
        Rows rows;
        rows.look.theme = &theme;
        PromptSidebarRow *row = rows.add(
            makePrompt(QStringLiteral("Summarise"), false, QStringLiteral("Plain"), AIProfileMode::fixed));
        rows.host.resize(332, 200);
        rows.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows.host));
        theme.setScheme(dark ? ColorScheme::dark : ColorScheme::light);
        // Lets the work queued by the scheme change finish, so that the geometry and the picture
        // both belong to the new scheme.
        QCoreApplication::processEvents();
        auto *pill = row->findChild<QWidget *>(QStringLiteral("projectPill"));
        QVERIFY(pill && pill->isVisible());
        // RGB32 makes each pixel opaque, so the comparisons below depend on colour alone.
        const QImage image = row->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // Put back before the checks, because a failed check returns from the function and would
        // leave the shared theme dark. The picture is already taken, so this cannot change it.
        theme.setScheme(ColorScheme::light);
        const QRect box(pill->mapTo(row, QPoint(0, 0)), pill->size());
        const int middle = box.center().y();
        // Both reference colours come from the picture itself, so the test holds whatever the
        // theme's values are. The card is sampled 3 px to the left of the capsule, the fill in the
        // middle just below the top edge, where the name does not reach.
        const QRgb card = image.pixel(box.left() - 3, middle);
        const QRgb fill = image.pixel(box.center().x(), box.top() + 1);
        QVERIFY2(fill != card, "the capsule has no fill of its own");
        QCOMPARE(image.pixel(box.topLeft()), card);
        QCOMPARE(image.pixel(box.bottomRight()), card);
        // Looks down two columns near each side and leaves out three rows at the top and bottom,
        // where the round ends curve in. For a box from x = 100 to x = 159 the columns are 103,
        // 106, 153 and 156. A pixel there that is not the fill means the name runs into the
        // padding.
        for (int y = box.top() + 3; y <= box.bottom() - 3; ++y) {
            for (const int x : {box.left() + 3, box.left() + 6, box.right() - 6, box.right() - 3})
                QVERIFY2(image.pixel(x, y) == fill, qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
        }
        // Leaves room for 3 px above and below the text: a font 14 px high needs a capsule of at
        // least 20 px.
        QVERIFY(box.height() >= QFontMetrics(pill->font()).height() + 6);
    }

    // Every text of a row reads, at rest and hovered, in both schemes: the project pills in their
    // project's colour, the last run's time, the Stop button; and a time is painted whole or not
    // at all, at every width the sidebar may have.
    void rowTextsReadAndTimesShowWholeOrNotAtAll_data()
    {
        QTest::addColumn<ColorScheme>("scheme");
        QTest::newRow("light") << ColorScheme::light;
        QTest::newRow("dark") << ColorScheme::dark;
    }
    void rowTextsReadAndTimesShowWholeOrNotAtAll()
    {
        QFETCH(ColorScheme, scheme);
        theme.setScheme(scheme);
        // Time stands still unless the test moves it, so a text worked out for a comparison
        // matches the one painted earlier. It is declared before `rows` because the look points to
        // it.
        ManualClock clock;
        Rows rows;
        rows.look.theme = &theme;
        rows.look.clock = &clock;
        // The ages fall into different units, which gives times of different lengths: 47 minutes,
        // 5 hours, a day and half an hour (1470 minutes), and 3 days (4320 minutes).
        const struct {
            const char *project;
            PromptColorToken color;
            qint64 minutesAgo;
        } kinds[] = {{"Research", PromptColorToken::gold, 47},
                     {"Customer Support", PromptColorToken::teal, 5 * 60},
                     {"Default", PromptColorToken::green, 24 * 60 + 30},
                     {"Launch", PromptColorToken::pink, 3 * 24 * 60}};
        QList<PromptSidebarRow *> added;
        for (const auto &kind : kinds) {
            PromptSidebarRowModel::Content content;
            content.prompt = makePrompt(QStringLiteral("Summarise the week's notes"), false,
                                        QStringLiteral("Plain"), AIProfileMode::fixed);
            Project project;
            project.id = QUuid::createUuid();
            project.name = QString::fromLatin1(kind.project);
            project.colorToken = kind.color;
            content.project = project;
            content.projectName = project.name;
            content.latestRunID = QUuid::createUuid();
            // The date is set back from the manual clock and not from the real one. For the first
            // kind that is 47 × 60 = 2820 seconds.
            content.latestRunDate = clock.now().addSecs(-60 * kind.minutesAgo);
            added.append(rows.add(content));
        }
        PromptSidebarRowModel::Content running;
        running.prompt =
            makePrompt(QStringLiteral("Digest"), false, QStringLiteral("Plain"), AIProfileMode::fixed);
        running.runState = SidebarRunState{RunStatus::running, {}};
        running.latestRunID = QUuid::createUuid();
        PromptSidebarRow *stopping = rows.add(running);
        // The stretch takes the spare height, so the rows keep their own. It also leaves an empty
        // area at the bottom, where the pointer is parked later on.
        rows.layout->addStretch(1);
        rows.host.resize(332, 700);
        rows.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rows.host));
        QVERIFY(stopping->stopButton()->isVisible());
        QStringList findings = lowContrastTexts(rows.host);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QStringLiteral("\n"))));
        // Moves a real pointer, so the hover comes in through the row's own event handling. The
        // whole host is examined each time, which covers the hovered row together with those at
        // rest.
        for (PromptSidebarRow *row : added) {
            QTest::mouseMove(row, row->rect().center());
            QCoreApplication::processEvents();
            findings = lowContrastTexts(rows.host);
            QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QStringLiteral("\n"))));
        }
        // Parks the pointer over the empty area so that no row stays hovered: titles on the
        // buttons would take up width and change what the loop below measures.
        QTest::mouseMove(&rows.host, QPoint(1, rows.host.height() - 2));
        QCoreApplication::processEvents();

        // Tries 31 widths, from 240 to 420 px in steps of 6.
        for (int width = 240; width <= 420; width += 6) {
            rows.host.resize(width, 700);
            QCoreApplication::processEvents();
            for (PromptSidebarRow *row : added) {
                const QString whole = row->model().lastRunText(clock.now());
                const QString shortened = row->model().lastRunShortText(clock.now());
                const QStringList painted = paintedTexts(*row->lastRunButton());
                // A text may be painted in several pieces, so they are joined before comparing.
                // Nothing at all, the full text and the short text pass, while a time that was cut
                // off or elided matches none of these.
                const QString shown = painted.join(QString());
                QVERIFY2(shown.isEmpty() || shown == whole || shown == shortened,
                         qPrintable(QStringLiteral("at %1 px: \"%2\"").arg(width).arg(shown)));
            }
        }
        theme.setScheme(ColorScheme::light);
    }

    void screenshotsAndLiveSchemeSwitch()
    {
        Rows rows;
        rows.host.setObjectName(QStringLiteral("rows"));
        PromptSidebarRowModel::Content running;
        running.prompt = makePrompt(QStringLiteral("Summarise meeting notes into action items"), false,
                                    QStringLiteral("Plain"), AIProfileMode::fixed);
        running.prompt.isPinned = true;
        running.projectName = QStringLiteral("Research");
        running.runState = SidebarRunState{RunStatus::running, {}};
        running.latestRunID = QUuid::createUuid();
        rows.add(running);
        // Starts as a copy of the running row, so it keeps the project and the latest run id. The
        // prompt, the state and the date are then replaced.
        PromptSidebarRowModel::Content failed = running;
        failed.prompt =
            makePrompt(QStringLiteral("Draft reply"), false, QStringLiteral("Plain"), AIProfileMode::fixed);
        failed.prompt.isPinned = true;
        failed.runState = SidebarRunState{RunStatus::failed, {}};
        failed.latestRunDate = QDateTime::currentDateTimeUtc().addSecs(-300);
        rows.add(failed);
        PromptSidebarRowModel::Content asking;
        // Asks for everything at once, text, two variables and a profile, so the open panel in the
        // pictures shows each of its parts.
        asking.prompt =
            makePrompt(QStringLiteral("Translate"), true,
                       QStringLiteral("To {{VAR:language}} in {{VAR:tone}}"), AIProfileMode::chooseAtRuntime);
        asking.projectName = QStringLiteral("Writing");
        AIProfile first;
        first.id = QUuid::createUuid();
        first.name = QStringLiteral("Claude");
        first.isDefault = true;
        AIProfile second;
        second.id = QUuid::createUuid();
        second.name = QStringLiteral("Local model");
        asking.profiles = {first, second};
        PromptSidebarRow *open = rows.add(asking);
        rows.layout->addStretch(1);
        // Typed earlier and kept by a Cancel; the panel opens with them.
        open->model().setInputText(QStringLiteral("Hello there\n"));
        open->model().setVariableValue(QStringLiteral("language"), QStringLiteral("German"));
        // Opens the panel and does not start a run, since this prompt needs input. The "tone"
        // variable is left blank.
        open->model().runAction();
        const auto shots = ScreenshotRenderer::render(rows.host, QStringLiteral("PromptSidebarRows"),
                                                      QSize(332, 900), theme);
        QVERIFY(!shots.light.isNull());
        QVERIFY(!shots.dark.isNull());
        QCOMPARE(ScreenshotRenderer::unresolvedSymbols(rows.host), QStringList());

        // Switching while shown keeps the open panel and what was typed.
        rows.host.show();
        // The scheme goes to dark and back while the panel is open. If the panel were rebuilt on
        // the way, it would have to restore the typed text and the chosen profile from the model.
        theme.setScheme(ColorScheme::dark);
        theme.setScheme(ColorScheme::light);
        QVERIFY(open->model().isExpanded());
        QCOMPARE(open->optionsPanel()->findChild<QPlainTextEdit *>()->toPlainText(),
                 QStringLiteral("Hello there\n"));
        // The test never picks a profile, so the picker must have settled on the first one by
        // itself.
        QCOMPARE(open->profilePicker()->currentText(), first.choiceLabel());
    }
};

// The rows are widgets and need a `QApplication`, which this macro creates. The moc output is
// included below because the `Q_OBJECT` class is declared in a .cpp file.
QTEST_MAIN(tst_PromptSidebarRow)
#include "tst_PromptSidebarRow.moc"
