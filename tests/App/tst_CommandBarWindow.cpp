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
            // Into the root itself, or to none or the pointer's root: keys typed then are lost. A
            // keyboard grab's own focus events (the keeper holding the keys) lose none.
            if ((event->response_type & 0x7f) == XCB_FOCUS_IN && focus->event == m_root &&
                focus->mode != XCB_NOTIFY_MODE_GRAB && focus->mode != XCB_NOTIFY_MODE_UNGRAB &&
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

// Keys typed by a user at 20 ms a key, from another X client, while the test goes on: the typing is
// the input, the test waits for what it brought about.
class Typist {
public:
    // `keys` as xdotool names them.
    explicit Typist(const QStringList &keys)
    {
        m_process.start(QStringLiteral("xdotool"),
                        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")} +
                            keys);
    }
    ~Typist() { m_process.waitForFinished(10000); }
    Typist(const Typist &) = delete;
    Typist &operator=(const Typist &) = delete;

    bool done() const { return m_process.state() == QProcess::NotRunning; }

private:
    QProcess m_process;
};

// Rounds of the typing tests: a few tens here; VC_TEST_TYPING_ROUNDS asks for more.
int typingRounds(int usual)
{
    const int asked = qEnvironmentVariableIntValue("VC_TEST_TYPING_ROUNDS");
    return asked > 0 ? asked : usual;
}

// A short word for round `round`, as xdotool names its keys, and as typed: letters and digits, no
// "z" (which ends each round) and no "k" (the hot key's letter).
std::pair<QStringList, QString> wordFor(int round)
{
    const QString word = QStringLiteral("m%1x").arg(round * 37 % 1000);
    QStringList keys;
    for (QChar c : word)
        keys << QString(c);
    return {keys, word};
}

// Damaged rounds, each with what was received, as a failure message.
QString damageReport(const QStringList &damaged, int rounds)
{
    return QStringLiteral("%1 of %2 rounds damaged: %3")
        .arg(damaged.size())
        .arg(rounds)
        .arg(damaged.mid(0, 10).join(QStringLiteral("; ")));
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

    // Escape and a short word typed at 20 ms a key while the bar has the keyboard, with the keyboard
    // before in this application's main window or in another application: the bar closes and the word
    // reaches that window whole and in order, and nothing else does, in every round. The next key
    // ("z", typed once the keyboard is free) ends each round, so a lost key shows as such.
    void keysTypedThroughEscapeReachTheWindowThatHadTheKeyboard_data()
    {
        QTest::addColumn<bool>("mainWindowActive");
        QTest::newRow("main window") << true;
        QTest::newRow("another application") << false;
    }
    void keysTypedThroughEscapeReachTheWindowThatHadTheKeyboard()
    {
        QFETCH(bool, mainWindowActive);
        Shell shell;
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        auto *list = new QLineEdit(&main);
        main.setCentralWidget(list);
        main.setGeometry(40, 40, 400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        std::optional<OtherXClient> other;
        // Asked once: a window manager may answer a request late, and take the keyboard from the bar.
        if (mainWindowActive) {
            main.activateWindow();
        } else {
            other.emplace();
            other->activate();
        }
        const auto received = [&] { return mainWindowActive ? list->text() : other->typed(); };
        const auto hasKeyboard = [&] {
            return mainWindowActive ? QApplication::activeWindow() == &main && hasInputFocus(&main)
                                    : other->hasFocus();
        };

        LogRecorder log;
        const auto late = [&log] {
            return log.messages(AppLog::shell(), AppLog::Level::Default)
                .filter(QStringLiteral("did not answer went on to its window"))
                .size();
        };
        QStringList damaged;
        int lateRounds = 0;
        const int rounds = typingRounds(20);
        for (int round = 0; round < rounds; ++round) {
            const QString context = QStringLiteral("round %1").arg(round);
            WAIT_UNTIL(hasKeyboard(), context);
            const qsizetype lateBefore = late();
            if (mainWindowActive)
                list->clear();
            const QString before = received();
            shell.state.toggleCommandBar();
            QPointer<CommandBarPanelWindow> bar = shownCommandBar();
            QVERIFY(bar);
            // The bar has the keyboard, and the keeper took what it was asked for.
            WAIT_UNTIL(QApplication::activeWindow() == bar && hasInputFocus(bar) &&
                           shell.keeper->unanswered() == 0,
                       context);
            const auto [keys, word] = wordFor(round);
            {
                Typist typist(QStringList{QStringLiteral("Escape")} + keys);
                WAIT_UNTIL(typist.done() && !bar, context);
            }
            WAIT_UNTIL(keyboardIsFree() && hasKeyboard(), context);
            xdotool({QStringLiteral("key"), QStringLiteral("z")});
            WAIT_UNTIL(received().endsWith(u'z'), context + QStringLiteral(": received ") + received());
            const QString got = received().mid(before.size());
            // The application did not answer Escape within the keeper's limit (a machine kept busy):
            // Escape and the word went on to the bar, as without the keeper.
            if (late() > lateBefore)
                ++lateRounds;
            else if (got != word + u'z')
                damaged << QStringLiteral("%1 for %2z").arg(got, word);
        }
        QVERIFY2(damaged.isEmpty(), qPrintable(damageReport(damaged, rounds)));
        // Late is the exception on a busy machine, never the rule.
        QVERIFY2(lateRounds <= rounds / 2,
                 qPrintable(QStringLiteral("%1 of %2 rounds late").arg(lateRounds).arg(rounds)));
        if (lateRounds > 0)
            qInfo("%d of %d rounds answered late", lateRounds, rounds);
    }

    // The bar opened from a menu (no hot key) while the user types a word into the main window at
    // 20 ms a key: the letters typed before it opened stay in the main window, the rest reach the bar's
    // field, and together they are the word, whole and in order.
    void keysTypedAsTheBarOpensFromAMenuAreKeptInOrder()
    {
        Shell shell;
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        auto *list = new QLineEdit(&main);
        main.setCentralWidget(list);
        main.setGeometry(40, 40, 400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // Asked once: a window manager may answer a request late, and take the keyboard from the bar.
        main.activateWindow();

        QStringList damaged;
        const int rounds = typingRounds(20);
        for (int round = 0; round < rounds; ++round) {
            const QString context = QStringLiteral("round %1").arg(round);
            // Back to the main window once the bar closed.
            WAIT_UNTIL(QApplication::activeWindow() == &main && hasInputFocus(&main) &&
                           QApplication::focusWidget() == list,
                       context);
            list->clear();
            const auto [keys, word] = wordFor(round);
            QPointer<CommandBarPanelWindow> bar;
            {
                Typist typist(keys + keys);
                // Chosen from a menu once the first letter is in.
                WAIT_UNTIL(!list->text().isEmpty() || typist.done(), context);
                shell.state.openCommandBar();
                bar = shownCommandBar();
                QVERIFY(bar);
                WAIT_UNTIL(typist.done(), context);
            }
            QVERIFY2(bar, qPrintable(context + QStringLiteral(": the bar closed")));
            auto *field = bar->findChild<CommandBarView *>()->searchField();
            WAIT_UNTIL(QApplication::activeWindow() == bar && hasInputFocus(bar), context);
            xdotool({QStringLiteral("key"), QStringLiteral("z")});
            WAIT_UNTIL(field->text().endsWith(u'z'),
                       context + QStringLiteral(": the field reads ") + field->text());
            const QString got = list->text() + field->text();
            if (got != word + word + u'z')
                damaged << QStringLiteral("%1|%2 for %3%3z").arg(list->text(), field->text(), word);
            shell.state.dismissCommandBar(false);
            WAIT_UNTIL(!bar, context);
        }
        QVERIFY2(damaged.isEmpty(), qPrintable(damageReport(damaged, rounds)));
    }

    // The hot key and a word at 20 ms a key into another application, while this application is late:
    // its GUI thread is busy from the press until the word has reached that application (the keeper
    // let it go there). The bar then does not open and take the keyboard: the key typed next goes
    // where the word went.
    void aBarAnsweredTooLateDoesNotTakeTheKeyboard()
    {
        Shell shell;
        OtherXClient other;
        QTRY_VERIFY((other.activate(), other.hasFocus()));
        QString expected;
        GlobalHotKey hotKeys{HotKeyGrabBackend::createForSession(QStringLiteral(VC_KEYBOARD_KEEPER))};
        hotKeys.registerHotKey(1, {40, QStringLiteral("k"), 256}, [&] {
            // Busy: answers nothing until the keys went on without it.
            QElapsedTimer busy;
            busy.start();
            while (other.typed() != expected && busy.elapsed() < 10000) {
            }
            shell.state.toggleCommandBar();
        });
        QTRY_VERIFY(hotKeys.isRegistered(1));

        QStringList damaged;
        const int rounds = typingRounds(5);
        for (int round = 0; round < rounds; ++round) {
            const QString context = QStringLiteral("round %1").arg(round);
            WAIT_UNTIL(other.hasFocus() && !shownCommandBar() && keyboardIsFree(), context);
            const QString before = other.typed();
            const auto [keys, word] = wordFor(round);
            expected = before + word;
            {
                Typist typist(QStringList{QStringLiteral("ctrl+k")} + keys);
                WAIT_UNTIL(typist.done(), context);
            }
            WAIT_UNTIL(keyboardIsFree() && shell.keeper->unanswered() == 0, context);
            xdotool({QStringLiteral("key"), QStringLiteral("z")});
            CommandBarPanelWindow *bar = nullptr;
            WAIT_UNTIL(other.typed().endsWith(u'z') ||
                           ((bar = shownCommandBar()) &&
                            bar->findChild<CommandBarView *>()->searchField()->text().endsWith(u'z')),
                       context);
            const QString got = other.typed().mid(before.size());
            if (got != word + u'z' || shownCommandBar())
                damaged << QStringLiteral("%1 for %2z%3")
                               .arg(got, word,
                                    shownCommandBar() ? QStringLiteral(" (the bar opened)") : QString());
            shell.state.dismissCommandBar(false);
            WAIT_UNTIL(!shownCommandBar(), context);
        }
        QVERIFY2(damaged.isEmpty(), qPrintable(damageReport(damaged, rounds)));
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
