/*
 * Drives the global shortcut path from stored settings to simulated key presses, with fakes in
 * place of the windowing system and the key grabs. A shortcut written to the settings is turned by
 * the registrar into a hot key under a numeric id, which the fake backend records in its held map.
 * Pressing a held combination then has to change the application state or the settings.
 * Registration happens either by direct call or, once observing has started, by itself after the
 * shortcut map changes.
 */
#include "App/GlobalShortcutRegistrar.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Utilities/GlobalHotKey.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/FlagOnlyPromptSidebar.h"
#include "support/InMemorySettingsStore.h"
#include "support/LogRecorder.h"

#include <QTest>

namespace {

const HotKeyCombination ctrlShiftSpace{0x20, Qt::ControlModifier | Qt::ShiftModifier};
const HotKeyCombination altSuperSpace{0x20, Qt::AltModifier | Qt::MetaModifier};
// The grab expected for key code 40 with modifier mask 256: the command bit of a stored shortcut
// becomes Control here.
const HotKeyCombination ctrlK{'k', Qt::ControlModifier};

// Members are built in declaration order and later ones hold on to earlier ones, so reordering
// them would hand out objects that do not exist yet.
struct Fixture {
    InMemorySettingsStore store;
    SettingsService settings{store};
    FlagOnlyPromptSidebar sidebar{settings};
    FakeCommandBarPanelFactory panels;
    FakeWindowSystem windows;
    AppState state{settings, sidebar, panels, windows};
    // Ownership passes to hotKeys on the next line; this raw pointer stays only so tests can press
    // keys and inspect grabs, and must not be deleted here.
    FakeHotKeyGrabBackend *backend = new FakeHotKeyGrabBackend;
    GlobalHotKey hotKeys{std::unique_ptr<HotKeyGrabBackend>(backend)};
    GlobalShortcutRegistrar registrar{settings, hotKeys, state};

    // Works on a copy of all settings and replaces one map entry, so the other shortcuts keep
    // their values when the copy is stored.
    void setShortcut(AppShortcutID id, const AppKeyboardShortcut &shortcut)
    {
        AppSettings changed = settings.settings();
        changed.keyboardShortcuts.insert(rawValue(id), shortcut);
        settings.setSettings(changed);
    }
};

} // namespace

class tst_GlobalShortcutRegistrar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultShortcutsToggleTheCommandBarAndTheSidebar()
    {
        Fixture f;
        f.registrar.registerAll();
        QCOMPARE(f.backend->held.value(1), ctrlShiftSpace);
        QCOMPARE(f.backend->held.value(2), altSuperSpace);

        QVERIFY(f.backend->press(ctrlShiftSpace));
        QTRY_VERIFY(f.state.isCommandBarPresented());
        QVERIFY(f.backend->press(ctrlShiftSpace));
        QTRY_VERIFY(!f.state.isCommandBarPresented());

        // The sidebar's stand-in keeps the flag that decides the next toggle and the next launch.
        QVERIFY(f.backend->press(altSuperSpace));
        QTRY_VERIFY(f.settings.settings().isPromptSidebarOpen);
        QVERIFY(f.backend->press(altSuperSpace));
        QTRY_VERIFY(!f.settings.settings().isPromptSidebarOpen);
    }

    void withoutCommandOptionOrControlThereIsNoHotKey_data()
    {
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<bool>("registered");
        QTest::newRow("none") << quint64(0) << false;
        QTest::newRow("shift alone") << quint64(512) << false;
        QTest::newRow("command") << quint64(256) << true;
        QTest::newRow("option") << quint64(2048) << true;
        QTest::newRow("control") << quint64(4096) << true;
        // 4608 is 4096 + 512: shift is accepted once control is present, though 512 alone is not.
        QTest::newRow("shift and control") << quint64(4608) << true;
    }
    void withoutCommandOptionOrControlThereIsNoHotKey()
    {
        QFETCH(quint64, modifiers);
        QFETCH(bool, registered);
        Fixture f;
        // Id 1 starts out held with its default, so the rows expecting false also prove that an
        // unusable shortcut releases the earlier grab.
        f.registrar.registerAll();
        f.setShortcut(AppShortcutID::showCommandBar, {40, QStringLiteral("k"), modifiers});
        f.registrar.registerGlobalShortcut(AppShortcutID::showCommandBar);
        QCOMPARE(f.hotKeys.isRegistered(1), registered);
        QCOMPARE(f.backend->held.contains(1), registered);
        QVERIFY(f.hotKeys.isRegistered(2));
    }

    void outOfRangeShortcutsAreNotRegisteredAndLogged_data()
    {
        QTest::addColumn<qint64>("keyCode");
        QTest::addColumn<quint64>("modifiers");
        // Cut to 32 bits, 0x100000028 would become 0x28, which is 40, the valid key used in the
        // other tests.
        QTest::newRow("key code beyond 32 bits") << qint64(0x100000028LL) << quint64(256);
        QTest::newRow("negative key code") << qint64(-1) << quint64(256);
        // Cut to 32 bits, this mask would become 0x100, which is 256, and pass as plain command.
        QTest::newRow("mask beyond 32 bits") << qint64(40) << quint64(0x100000100ULL);
    }
    void outOfRangeShortcutsAreNotRegisteredAndLogged()
    {
        QFETCH(qint64, keyCode);
        QFETCH(quint64, modifiers);
        Fixture f;
        f.registrar.registerAll();
        LogRecorder log;
        f.setShortcut(AppShortcutID::showCommandBar, {keyCode, QStringLiteral("k"), modifiers});
        f.registrar.registerGlobalShortcut(AppShortcutID::showCommandBar);
        QVERIFY(!f.hotKeys.isRegistered(1));
        QVERIFY(!f.backend->held.contains(1)); // not cut down to another key
        QVERIFY(log.contains(QStringLiteral("The shortcut \"Show Command Bar\" was not registered")));
    }

    void onlyChangedShortcutMapsRegisterAgain()
    {
        Fixture f;
        f.registrar.registerAll();
        f.registrar.observeShortcutSettings();
        // Taken after observing starts, so the comparison below counts only attempts made from
        // here on, including any that subscribing left queued.
        const qsizetype attempts = f.backend->attempts.size();

        // Subscribing, other fields and the same map again register nothing.
        f.settings.set(&AppSettings::globalConcurrency, 4);
        f.settings.setSettings(f.settings.settings());
        // Registration follows a change one event loop turn later; without this turn the count
        // would match even if a needless attempt were pending.
        QCoreApplication::processEvents();
        QCOMPARE(f.backend->attempts.size(), attempts);

        // A shift-only shortcut: the hot key goes; setting it to command and a key brings it back.
        f.setShortcut(AppShortcutID::showCommandBar, {40, QStringLiteral("k"), 512});
        QVERIFY(f.hotKeys.isRegistered(1)); // one turn later, not at once
        QTRY_VERIFY(!f.hotKeys.isRegistered(1));
        f.setShortcut(AppShortcutID::showCommandBar, {40, QStringLiteral("k"), 256});
        QTRY_VERIFY(f.hotKeys.isRegistered(1));
        QCOMPARE(f.backend->held.value(1), ctrlK);

        f.registrar.stopObserving();
        f.setShortcut(AppShortcutID::showCommandBar, {40, QStringLiteral("k"), 512});
        // Gives a leftover notification its chance to run. The shift-only shortcut would drop id 1
        // if it were still observed, so the surviving hot key shows that observing ended.
        QCoreApplication::processEvents();
        QVERIFY(f.hotKeys.isRegistered(1));
    }
};

// Supplies the application object whose event loop the QTRY checks and processEvents rely on.
QTEST_MAIN(tst_GlobalShortcutRegistrar)
#include "tst_GlobalShortcutRegistrar.moc"
