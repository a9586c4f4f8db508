// The command bar in its floating window on an X server of the test's own, without a window manager
// and under openbox: the window takes the bar's size on the next turn, keeping its top edge and
// centre, and the keyboard: the first typed character and keys typed right after the hot key (from
// xdotool, another X client) reach the search field, whichever window was active, and the keyboard
// goes back to that window when the bar closes; the window's accessible role and name.
#include "App/CommandBarPanelWindow.h"
#include "App/DesktopCommandBarPanelFactory.h"
#include "App/DesktopWindowSystem.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/linux/KeyboardKeeperProcess.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarView.h"

#include "Views/CommandBarFixture.h"
#include "Views/Presenters/DialogFileSelectionPanel.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/LogRecorder.h"

#include "OtherXClient.h"
#include "OwnDisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

// Waits for a condition as QTRY_VERIFY2 does, looking at it every turn rather than in 50 ms steps,
// so that a hundred rounds stay quick.
#define WAIT_UNTIL(condition, context)                                                                       \
    QVERIFY2(QTest::qWaitFor([&] { return bool(condition); }, 10000), qPrintable(context))

namespace {

struct Shell {
    Shell()
    {
        // Rows change at once.
        motion.setReduceMotion(true);
        panels.setContentMaker([this](AppState &state, QWidget *parent) {
            CommandBarModel::Collaborators parts = f.collaborators();
            parts.appState = state;
            parts.fileSelection = files;
            return new CommandBarView(new CommandBarModel(parts), theme, motion, parent);
        });
    }

    // The application's keyboard helper, which holds the keys typed as the bar shows.
    std::shared_ptr<KeyboardKeeperProcess> keeper =
        KeyboardKeeperProcess::start(QStringLiteral(VC_KEYBOARD_KEEPER));
    CommandBarFixture f;
    DialogFileSelectionPanel files;
    Theme theme;
    Motion motion;
    DesktopCommandBarPanelFactory panels;
    DesktopWindowSystem windows;
    AppState state{f.settings, f.sidebar, panels, windows};
};

// Whether the X server gave `window` the input focus.
bool hasInputFocus(QWidget *window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    xcb_get_input_focus_reply_t *focus =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool has = window && focus && focus->focus == xcb_window_t(window->winId());
    std::free(focus);
    xcb_disconnect(connection);
    return has;
}

CommandBarPanelWindow *shownCommandBar()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *bar = qobject_cast<CommandBarPanelWindow *>(widget); bar && bar->isVisible())
            return bar;
    }
    return nullptr;
}

QFileDialog *shownFileDialog()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

// Every core busy at the test's own priority while it lives, as a build or a burst of runs keeps them.
class BusyCores {
public:
    BusyCores()
    {
        for (int i = 0; i < QThread::idealThreadCount(); ++i) {
            m_threads.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }
    BusyCores(const BusyCores &) = delete;
    BusyCores &operator=(const BusyCores &) = delete;

private:
    std::atomic<bool> m_stop = false;
    std::vector<std::thread> m_threads;
};

// Watches the root window's focus changes from a connection of its own: whether the input focus
// passed through the root window, where typed keys reach no application.
class RootFocusWatch {
public:
    RootFocusWatch() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const quint32 events = XCB_EVENT_MASK_FOCUS_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &events);
        xcb_flush(m_connection);
    }
    ~RootFocusWatch() { xcb_disconnect(m_connection); }
    RootFocusWatch(const RootFocusWatch &) = delete;
    RootFocusWatch &operator=(const RootFocusWatch &) = delete;

    // Since the last call: the focus went from a window to the root window, or to none.
    bool passedRoot()
    {
        // A round trip first: every event sent before is read.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        bool passed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            const auto *focus = reinterpret_cast<const xcb_focus_in_event_t *>(event);
            // Into the root itself, or to none or the pointer's root: keys typed then are lost.
            if ((event->response_type & 0x7f) == XCB_FOCUS_IN && focus->event == m_root &&
                (focus->detail == XCB_NOTIFY_DETAIL_INFERIOR || focus->detail == XCB_NOTIFY_DETAIL_NONE ||
                 focus->detail == XCB_NOTIFY_DETAIL_POINTER_ROOT))
                passed = true;
            std::free(event);
        }
        return passed;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

// Keys from another X client, as a keyboard would send them; every one has reached the X server when
// this returns.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForFinished(10000), "xdotool did not finish");
    QCOMPARE(process.exitCode(), 0);
}

} // namespace

class tst_CommandBarWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); }

    void theWindowFollowsTheBarKeepingTopAndCentre()
    {
        Shell shell;
        for (int i = 1; i <= 3; ++i)
            shell.f.addPrompt(QStringLiteral("Zephyr %1").arg(i));
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        auto *view = bar->findChild<CommandBarView *>();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        const int top = bar->y();
        const int centre = bar->x() + bar->width() / 2;

        // No pinned prompts: the empty state.
        QTRY_COMPARE(bar->size(), QSize(960, 365));
        QCOMPARE(bar->y(), top);
        QCOMPARE(bar->x() + bar->width() / 2, centre);

        // Rows come: the window grows downwards.
        view->model().setQuery(QStringLiteral("Zephyr"));
        QTRY_COMPARE(bar->size(), QSize(960, 131 + 276 + 46));
        QCOMPARE(bar->y(), top);
        QCOMPARE(bar->x() + bar->width() / 2, centre);

        // And go.
        view->model().setQuery(QStringLiteral("Zephyr 2"));
        QTRY_COMPARE(bar->size(), QSize(960, 275));
        QCOMPARE(bar->y(), top);
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }

    // Ctrl+K opens the bar, and "bravo" is typed as soon as the bar is shown (before the window
    // system has mapped and focused it), while K is still down. Every letter lands in the field, in
    // order, at every opening; then the bar has the keyboard as usual.
    void keysTypedRightAfterTheHotKeyAllReachTheField()
    {
        Shell shell;
        GlobalHotKey hotKeys{HotKeyGrabBackend::createForSession(QStringLiteral(VC_KEYBOARD_KEEPER))};
        hotKeys.registerHotKey(1, {40, QStringLiteral("k"), 256},
                               [&shell] { shell.state.toggleCommandBar(); });
        QTRY_VERIFY(hotKeys.isRegistered(1));
        for (int round = 0; round < 5; ++round) {
            xdotool({QStringLiteral("keydown"), QStringLiteral("ctrl+k"), QStringLiteral("keyup"),
                     QStringLiteral("ctrl")});
            // One pass of the event loop at a time: the bar is shown, and no later pass has run.
            QElapsedTimer waited;
            waited.start();
            while (!shownCommandBar() && waited.elapsed() < 30000)
                QCoreApplication::processEvents();
            QPointer<CommandBarPanelWindow> bar = shownCommandBar();
            QVERIFY(bar);
            xdotool({QStringLiteral("key"), QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("a"),
                     QStringLiteral("v"), QStringLiteral("o"), QStringLiteral("keyup"), QStringLiteral("k")});
            auto *view = bar->findChild<CommandBarView *>();
            QTRY_COMPARE(view->searchField()->text(), QStringLiteral("bravo"));
            QTRY_COMPARE(QApplication::activeWindow(), bar.data());
            xdotool({QStringLiteral("key"), QStringLiteral("s")});
            QTRY_COMPARE(view->searchField()->text(), QStringLiteral("bravos"));
            QCOMPARE(view->model().query(), QStringLiteral("bravos"));
            shell.state.dismissCommandBar(false);
            QTRY_VERIFY(!bar);
        }
    }

    // The hot key and "bravo" typed at once, with no gap, as a fast typist does, a hundred times with
    // every core busy, while this application's main window or another application has the keyboard:
    // the bar opens and stays open, every letter lands in its field once and in order and none in the
    // window that had the keyboard; Escape gives the keyboard back to that window, where the key typed
    // next lands. A press the application answered too late is dropped whole: the word stays where it
    // went, and no bar takes the keys typed next.
    void keysTypedAtOnceWithTheHotKeyReachTheBarAndTheKeyboardComesBack_data()
    {
        QTest::addColumn<bool>("mainWindowActive");
        QTest::newRow("main window active") << true;
        QTest::newRow("another application active") << false;
    }

    void keysTypedAtOnceWithTheHotKeyReachTheBarAndTheKeyboardComesBack()
    {
        QFETCH(bool, mainWindowActive);
        Shell shell;
        GlobalHotKey hotKeys{HotKeyGrabBackend::createForSession(QStringLiteral(VC_KEYBOARD_KEEPER))};
        hotKeys.registerHotKey(1, {40, QStringLiteral("k"), 256},
                               [&shell] { shell.state.toggleCommandBar(); });
        QTRY_VERIFY(hotKeys.isRegistered(1));
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        auto *list = new QLineEdit(&main);
        main.setCentralWidget(list);
        main.setGeometry(40, 40, 400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        std::optional<OtherXClient> other;
        if (mainWindowActive) {
            main.activateWindow();
        } else {
            other.emplace();
            other->activate();
        }

        LogRecorder log;
        const auto dropped = [&log] {
            return log.messages(AppLog::shell(), AppLog::Level::Default)
                .filter(QStringLiteral("did not answer was dropped"))
                .size();
        };
        const BusyCores busy;
        int opened = 0;
        for (int round = 0; round < 100; ++round) {
            const QString context = QStringLiteral("round %1").arg(round);
            // The keyboard is where the user left it: given at the start, given back by Escape since.
            if (mainWindowActive) {
                WAIT_UNTIL(QApplication::activeWindow() == &main && QApplication::focusWidget() == list,
                           context);
            } else {
                WAIT_UNTIL(other->hasFocus(), context);
            }
            const QString otherTyped = other ? other->typed() : QString();
            const qsizetype droppedBefore = dropped();
            xdotool({QStringLiteral("key"), QStringLiteral("x"), QStringLiteral("ctrl+k"),
                     QStringLiteral("b"), QStringLiteral("r"), QStringLiteral("a"), QStringLiteral("v"),
                     QStringLiteral("o")});
            WAIT_UNTIL(shownCommandBar() || dropped() > droppedBefore, context);
            if (!shownCommandBar()) {
                // The application answered after the helper let the keys go: the word went on, whole,
                // to the window that had the keyboard, and the late press takes nothing from it.
                if (mainWindowActive) {
                    WAIT_UNTIL(list->text() == QStringLiteral("xbravo"), context);
                    list->clear();
                } else {
                    WAIT_UNTIL(other->typed() == otherTyped + QStringLiteral("xbravo"), context);
                }
                QVERIFY2(!shownCommandBar(), qPrintable(context));
                continue;
            }
            ++opened;
            QPointer<CommandBarPanelWindow> bar = shownCommandBar();
            QPointer<QLineEdit> field = bar->findChild<CommandBarView *>()->searchField();
            QString typed = field->text();
            QObject watching;
            connect(field, &QLineEdit::textChanged, &watching,
                    [&typed](const QString &text) { typed = text; });
            WAIT_UNTIL(typed == QStringLiteral("bravo"),
                       context + QStringLiteral(": the field reads ") + typed);
            // Still open once the window manager had its say: the next key lands in the field too.
            xdotool({QStringLiteral("key"), QStringLiteral("s"), QStringLiteral("Escape")});
            WAIT_UNTIL(!bar, context);
            QCOMPARE(typed, QStringLiteral("bravos"));
            // The window that had the keyboard got the key typed before the hot key, and nothing after.
            if (mainWindowActive) {
                QCOMPARE(list->text(), QStringLiteral("x"));
                list->clear();
            } else {
                QCOMPARE(other->typed(), otherTyped + QStringLiteral("x"));
            }
        }
        // A dropped press is the exception on a busy machine, never the rule.
        QVERIFY2(opened >= 10, qPrintable(QStringLiteral("the bar opened in %1 of 100 rounds").arg(opened)));
    }

    // Without a window manager: Escape closes the bar and the keys typed right after it has gone
    // all reach the application that had the keyboard before the bar. The focus goes straight
    // back to it; it never rests on the root window, where keys are lost, in between (for as long
    // as the application takes to give it back: seconds on a busy machine). Keys typed at once with
    // Escape, every core busy, reach the bar's window before the focus has gone back; they go on
    // to that application all the same, in order.
    void keysTypedRightAfterEscapeReachTheWindowThatHadTheKeyboard_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<int>("rounds");
        QTest::newRow("once the bar has gone") << false << 10;
        QTest::newRow("at once with Escape") << true << 100;
    }
    void keysTypedRightAfterEscapeReachTheWindowThatHadTheKeyboard()
    {
        if (OwnDisplay::windowManagerWanted())
            QSKIP("a window manager gives the keyboard back itself");
        QFETCH(bool, atOnce);
        QFETCH(int, rounds);
        Shell shell;
        OtherXClient other;
        other.activate();
        QTRY_VERIFY(other.hasFocus());
        RootFocusWatch root;
        std::optional<BusyCores> busy;
        if (atOnce)
            busy.emplace();
        for (int round = 0; round < rounds; ++round) {
            const QString context = QStringLiteral("round %1").arg(round);
            shell.state.toggleCommandBar();
            QPointer<CommandBarPanelWindow> bar = shownCommandBar();
            QVERIFY(bar);
            WAIT_UNTIL(QApplication::activeWindow() == bar && !other.hasFocus(), context);
            const QString before = other.typed();
            root.passedRoot();
            if (atOnce) {
                xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("1"),
                         QStringLiteral("Escape"), QStringLiteral("a"), QStringLiteral("b"),
                         QStringLiteral("c")});
                WAIT_UNTIL(!bar || !bar->isVisible(), context);
            } else {
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                WAIT_UNTIL(!bar || !bar->isVisible(), context);
                xdotool({QStringLiteral("type"), QStringLiteral("abc")});
            }
            WAIT_UNTIL(other.typed().size() >= before.size() + 3,
                       context + QStringLiteral(": the other application got ") +
                           other.typed().mid(before.size()));
            QCOMPARE(other.typed().mid(before.size()), QStringLiteral("abc"));
            QVERIFY2(!root.passedRoot(), qPrintable(context));
            QVERIFY(other.hasFocus());
        }
    }

    // "Choose Input File" from a row, cancelled by Escape as a user would: no window manager gives the
    // keyboard back to the bar, yet what is typed next lands in its field, and Escape then closes it.
    void afterACancelledFileChooserTheBarHasTheKeyboard()
    {
        Shell shell;
        shell.f.pinResearch(1);
        // Away from the bar: with the input focus on the root window, keys would go to the window
        // under the pointer.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCursor::setPos(screen.bottomRight() - QPoint(5, 5));
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        auto *view = bar->findChild<CommandBarView *>();
        QTRY_COMPARE(QApplication::activeWindow(), bar.data());
        QTRY_COMPARE(view->model().displayedResults().size(), 1);

        view->model().runRowWithFile(0);
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose Input File"));
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QVERIFY(bar && bar->isVisible());

        xdotool({QStringLiteral("type"), QStringLiteral("zed")});
        QTRY_COMPARE(view->searchField()->text(), QStringLiteral("zed"));
        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY(!shell.state.isCommandBarPresented());
        QTRY_VERIFY(!bar);
    }

    // The bar holds the keyboard from its presentation until it has it, and never after it went:
    // closed or destroyed in the turn it was presented (before it was ever mapped), or presented
    // twice, it leaves the keyboard free. The helper is asked without waiting; what it was asked is
    // done once it answered.
    void theKeyboardIsNeverLeftHeld()
    {
        Shell shell;
        const auto answered = [&shell] { return shell.keeper->unanswered() == 0; };
        QVERIFY(keyboardIsFree());
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        QTRY_VERIFY(answered());
        // Held, unless the bar got the focus while the answer came (then nothing is).
        QVERIFY(!keyboardIsFree() || hasInputFocus(bar));
        shell.state.dismissCommandBar(false);
        QVERIFY(!bar || !bar->isVisible());
        QTRY_VERIFY(answered());
        QVERIFY(keyboardIsFree());
        QTRY_VERIFY(!bar);

        shell.state.openCommandBar();
        bar = shownCommandBar();
        QVERIFY(bar);
        delete bar.data();
        QTRY_VERIFY(answered());
        QVERIFY(keyboardIsFree());
        shell.state.dismissCommandBar(false);

        shell.state.openCommandBar();
        bar = shownCommandBar();
        bar->present();
        QTRY_VERIFY(answered());
        // Still held, unless the bar got the focus meanwhile (then nothing is).
        QVERIFY(!keyboardIsFree() || hasInputFocus(bar));
        QTRY_COMPARE(QApplication::activeWindow(), bar.data());
        QTRY_VERIFY(keyboardIsFree());
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }

    void theWindowIsANamedWindowToAScreenReader()
    {
        Shell shell;
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(bar.data());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Run a prompt"));
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }

    void theFirstTypedCharacterReachesTheSearchField()
    {
        Shell shell;
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        auto *view = bar->findChild<CommandBarView *>();
        QTRY_COMPARE(QApplication::activeWindow(), bar.data());
        QTRY_COMPARE(QApplication::focusWidget(), view->searchField());
        QTest::keyClick(bar->windowHandle(), Qt::Key_S);
        QCOMPARE(view->searchField()->text(), QStringLiteral("s"));
        QCOMPARE(view->model().query(), QStringLiteral("s"));
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }
};

VC_OWN_DISPLAY_MAIN(tst_CommandBarWindow)
#include "tst_CommandBarWindow.moc"
