// Recording global shortcuts on the Shortcuts page on an X server of the test's own (no other test's
// window can take the focus mid-recording), with the real registry, the app shell's registrar and X
// key grabs; keys come from xdotool (XTEST), another X client. What is recorded is what gets grabbed,
// and the grabs stand aside while recording.
#include "App/GlobalShortcutRegistrar.h"
#include "Models/AppShortcutID.h"
#include "OwnDisplay.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/linux/KeyboardKeeperProcess.h"
#include "Views/Settings/ShortcutKeys.h"
#include "Views/Settings/ShortcutRecorderButton.h"
#include "Views/Settings/ShortcutSettingsPage.h"
#include "Views/Settings/ShortcutSettingsViewModel.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemorySettingsStore.h"
#include "support/ManualClock.h"
#include "support/ProcessState.h"
#include "support/RecordingAnnouncer.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Waits until the keyboard helper has done what it was asked: keys pressed next meet the grabs the
// registry asked for last.
void settle()
{
    QTRY_COMPARE(KeyboardKeeperProcess::current()->unanswered(), 0);
}

void press(const QString &keys)
{
    QProcess process;
    process.start(u"xdotool"_s, {u"key"_s, keys});
    // The event loop runs meanwhile, as it does in the application: a press is answered while the
    // helper still holds the keys for it, not dropped as one the application answered too late.
    QTRY_VERIFY2_WITH_TIMEOUT(process.state() == QProcess::NotRunning, "xdotool did not finish", 10000);
    QCOMPARE(process.exitCode(), 0);
}

struct Fixture {
    InMemorySettingsStore store;
    SettingsService settings{store};
    FlagOnlyPromptSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState state{settings, sidebar, panels, windows};
    GlobalHotKey hotKeys;
    GlobalShortcutRegistrar registrar{settings, hotKeys, state};
    ShortcutSettingsViewModel model{settings, hotKeys};
    RecordingAnnouncer announcer;
    QSignalSpy commandBarToggles{&state, &AppState::isCommandBarPresentedChanged};
    int sidebarToggles = 0;
    int beeps = 0;
    QWidget window;
    ShortcutSettingsPage *page = nullptr;

    // The helper's answers are timed on `clock`.
    explicit Fixture(const MonotonicClock &clock = MonotonicClock::system())
        : hotKeys(HotKeyGrabBackend::createForSession(QStringLiteral(VC_KEYBOARD_KEEPER), clock))
    {
        registrar.observeShortcutSettings();
        registrar.registerAll();
        settings.subscribe(&window, [this, open = settings.settings().isPromptSidebarOpen](
                                        const AppSettings &current) mutable {
            if (current.isPromptSidebarOpen != open)
                ++sidebarToggles;
            open = current.isPromptSidebarOpen;
        });
        auto *layout = new QVBoxLayout(&window);
        page = new ShortcutSettingsPage(
            model, hotKeys, announcer, [this] { ++beeps; }, &window);
        layout->addWidget(page);
        window.show();
        window.activateWindow();
    }

    ~Fixture()
    {
        registrar.stopObserving();
        hotKeys.unregisterAll();
    }

    ShortcutRecorderButton *recorder(AppShortcutID id) const
    {
        return page->rows().at(ShortcutSettingsViewModel::rows().indexOf(id)).recorder;
    }
};

} // namespace

Q_DECLARE_METATYPE(AppKeyboardShortcut)

class tst_ShortcutHotKeys : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), u"xcb"_s); }

    void aRecordedShortcutTogglesTheCommandBarAtOnce_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<AppKeyboardShortcut>("stored");
        QTest::newRow("Ctrl+K") << u"ctrl+k"_s << AppKeyboardShortcut{40, u"k"_s, 256};
        QTest::newRow("Ctrl+Shift+K") << u"ctrl+shift+k"_s << AppKeyboardShortcut{40, u"k"_s, 768};
        QTest::newRow("Super+Return") << u"super+Return"_s << AppKeyboardShortcut{36, u"return"_s, 4096};
        QTest::newRow("Ctrl+keypad Enter") << u"ctrl+KP_Enter"_s << AppKeyboardShortcut{76, u"return"_s, 256};
        QTest::newRow("Alt+Page Down") << u"alt+Next"_s << AppKeyboardShortcut{121, u"pageDown"_s, 2048};
        QTest::newRow("Ctrl+Shift+1 is Ctrl+Shift+!")
            << u"ctrl+shift+1"_s << AppKeyboardShortcut{ShortcutKeys::characterCodeBase + '!', u"!"_s, 768};
        QTest::newRow("Alt+comma") << u"alt+comma"_s
                                   << AppKeyboardShortcut{ShortcutKeys::characterCodeBase + ',', u","_s,
                                                          2048};
    }
    void aRecordedShortcutTogglesTheCommandBarAtOnce()
    {
        QFETCH(QString, keys);
        QFETCH(AppKeyboardShortcut, stored);
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_VERIFY(f.hotKeys.isRegistered(1));

        ShortcutRecorderButton *recorder = f.recorder(AppShortcutID::showCommandBar);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isRecording());
        settle();
        press(keys);
        QTRY_VERIFY(!recorder->isRecording());
        QCOMPARE(f.beeps, 0);
        QCOMPARE(f.settings.settings().shortcut(AppShortcutID::showCommandBar), stored);
        QCOMPARE(recorder->text(), QString(stored.displayText()).replace(u'&', u"&&"_s));

        // The new combination reaches the application from another client once the helper answered:
        // the registrar asks for it in the turn after it was stored.
        QCoreApplication::sendPostedEvents();
        settle();
        QVERIFY(!f.hotKeys.isWaiting(1));
        QVERIFY(f.hotKeys.isRegistered(1));
        press(keys);
        QTRY_COMPARE(f.commandBarToggles.count(), 1);
        QVERIFY(f.state.isCommandBarPresented());
        // The old one no longer does. Presses are handled in order, so once the sidebar's keys
        // pressed last have run, the old combination's press has been handled too. The recorder
        // keeps the keyboard after recording, and the old combination, no longer grabbed, would
        // reach it as a Space that starts another recording. The window itself takes the focus: one
        // without a focused control gives it to its first one when it is active again, which it is
        // after each press (the grab that took the key moves the focus out and back in).
        f.window.setFocusPolicy(Qt::StrongFocus);
        f.window.setFocus();
        press(u"ctrl+shift+space"_s);
        press(keys);
        press(u"super+alt+space"_s);
        QTRY_COMPARE(f.sidebarToggles, 1);
        QCOMPARE(f.commandBarToggles.count(), 2);
        QVERIFY(!f.state.isCommandBarPresented());
    }

    void whileRecordingTheRegisteredKeysAreRecordedNotRun()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        ShortcutRecorderButton *commandBar = f.recorder(AppShortcutID::showCommandBar);

        // The sidebar's combination, pressed while the command bar's row records.
        QTest::mouseClick(commandBar, Qt::LeftButton);
        QVERIFY(f.hotKeys.isSuspended());
        settle();
        press(u"super+alt+space"_s);
        QTRY_VERIFY(!commandBar->isRecording());
        QCOMPARE(f.settings.settings().shortcut(AppShortcutID::showCommandBar),
                 defaultShortcut(AppShortcutID::togglePromptSidebar));
        QCOMPARE(f.sidebarToggles, 0);
        QVERIFY(!f.hotKeys.isSuspended());

        // Its own combination, then Escape: nothing runs, and the keys come back afterwards.
        f.page->rows().at(0).restoreButton->click();
        QTest::mouseClick(commandBar, Qt::LeftButton);
        settle();
        press(u"Escape"_s);
        QTRY_VERIFY(!commandBar->isRecording());
        QTRY_VERIFY(f.hotKeys.isRegistered(1) && f.hotKeys.isRegistered(2));
        settle();
        press(u"ctrl+shift+space"_s);
        QTRY_COMPARE(f.commandBarToggles.count(), 1);
        press(u"super+alt+space"_s);
        QTRY_COMPARE(f.sidebarToggles, 1);
        QCOMPARE(f.settings.settings().keyboardShortcuts, AppSettings::defaultKeyboardShortcuts());
    }

    // The helper stops while a shortcut is recorded, and the grabs asked for on the way out of the
    // recording are given up. Neither row blames another application, and once the helper answers
    // again both combinations are taken again, the new one and the untouched one.
    void shortcutsGivenUpWhileTheHelperStoodStillAreTakenOnceItAnswers()
    {
        ManualClock clock;
        Fixture f(clock);
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTRY_VERIFY(f.hotKeys.isRegistered(1) && f.hotKeys.isRegistered(2));
        settle();
        const auto helper = pid_t(KeyboardKeeperProcess::current()->processId());
        ::kill(helper, SIGSTOP);
        QTRY_COMPARE(processState(helper), 'T');

        ShortcutRecorderButton *recorder = f.recorder(AppShortcutID::showCommandBar);
        QTest::mouseClick(recorder, Qt::LeftButton);
        press(u"ctrl+k"_s);
        QTRY_VERIFY(!recorder->isRecording());
        QCoreApplication::sendPostedEvents();
        clock.advance(KeyboardKeeperProcess::answerLimitMs);
        QVERIFY(!f.hotKeys.isRegistered(1));
        QVERIFY(!f.hotKeys.isRegistered(2));
        for (AppShortcutID id : {AppShortcutID::showCommandBar, AppShortcutID::togglePromptSidebar}) {
            const QString problem = f.model.registrationProblem(id);
            QVERIFY2(problem.contains(u"keyboard helper is not responding"_s), qPrintable(problem));
        }

        ::kill(helper, SIGCONT);
        QTRY_VERIFY(f.hotKeys.isRegistered(1) && f.hotKeys.isRegistered(2));
        settle();
        QCOMPARE(f.model.registrationProblem(AppShortcutID::showCommandBar), QString());
        QCOMPARE(f.model.registrationProblem(AppShortcutID::togglePromptSidebar), QString());
        f.window.setFocusPolicy(Qt::StrongFocus);
        f.window.setFocus();
        press(u"ctrl+k"_s);
        QTRY_COMPARE(f.commandBarToggles.count(), 1);
        press(u"super+alt+space"_s);
        QTRY_COMPARE(f.sidebarToggles, 1);
    }
};

VC_OWN_DISPLAY_MAIN(tst_ShortcutHotKeys)
#include "tst_ShortcutHotKeys.moc"
