// The Shortcuts settings page over a real settings service: its model's operations (one write
// each), the rows, conflicts and restores as the page shows them, the line for a hot key the
// desktop would not give us, the keyboard, names for assistive technology, a live scheme switch
// while recording, and renders in both schemes.
#include "AccessibleTree.h"
#include "Models/AppShortcutID.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/GlobalHotKey.h"
#include "Utilities/HotKeyModifiers.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Settings/ShortcutRecorderButton.h"
#include "Views/Settings/ShortcutSettingsPage.h"
#include "Views/Settings/ShortcutSettingsViewModel.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using Shortcuts = QMap<QString, AppKeyboardShortcut>;

namespace {

// Row 0 on the page is the command bar and row 1 the sidebar. These two strings are the keys under
// which their entries sit in the stored map.
const QString commandBar = u"showCommandBar"_s;
const QString sidebar = u"togglePromptSidebar"_s;
// The last number is a sum of modifier flags: 256 is Ctrl, 512 Shift, 2048 Alt and 4096 Super. So
// 768 = 256 + 512 shows as Ctrl+Shift+Space, and 6144 = 4096 + 2048 below shows as
// Super+Alt+Space. Both defaults use key code 49, so only the modifiers keep them from
// conflicting.
const AppKeyboardShortcut commandBarDefault{49, u"space"_s, 768};
const AppKeyboardShortcut sidebarDefault{49, u"space"_s, 6144};
const QString notRegistered =
    u"This shortcut could not be registered. Another application may be using it."_s;
const QString noX11 = u"Global shortcuts need an X11 session."_s;

// A widget without an accessible interface gives an empty name, so a comparison with the expected
// text fails instead of crashing.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// A settings service over stored shortcuts, the registry over a fake grab backend with the app
// shell's rule (both hot keys registered again from every new shortcut map), and the page in a
// window as wide as the settings window's page.
struct Fixture {
    // The order of the members matters, as they are destroyed from the last to the first: the
    // window with its page goes before the announcer, model, registry, settings and store that
    // were handed to it or to one another.
    InMemorySettingsStore store;
    std::unique_ptr<SettingsService> settings;
    // The registry owns the backend through a unique_ptr; this plain pointer is kept to steer and
    // inspect the fake, and is valid only as long as hotKeys is.
    FakeHotKeyGrabBackend *backend = nullptr;
    std::unique_ptr<GlobalHotKey> hotKeys;
    std::unique_ptr<ShortcutSettingsViewModel> model;
    int beeps = 0;
    int baseWrites = 0;
    RecordingAnnouncer announcer;
    std::unique_ptr<QWidget> window;
    // Owned by the window as its child widget, so it dangles once the window is reset.
    ShortcutSettingsPage *page = nullptr;

    // No value for stored leaves the settings as the service loaded them from the empty store,
    // while an empty map is set as it is and leaves both entries missing. The refused combinations
    // are those the fake backend will not grant.
    explicit Fixture(std::optional<Shortcuts> stored = std::nullopt, bool available = true,
                     QList<HotKeyCombination> refused = {})
    {
        settings = std::make_unique<SettingsService>(store);
        // Set in memory: a stored record gains the missing defaults and loses unknown keys on
        // loading, but a map set at run time (by another version's window, say) keeps them.
        if (stored)
            settings->set(&AppSettings::keyboardShortcuts, *stored);
        // Taken after the map above is set, so that the fixture's own write is not counted as one
        // of the test's.
        baseWrites = store.writeCount(SettingsService::key());
        backend = new FakeHotKeyGrabBackend(available);
        // This must come before the first registration, or the refused combinations would already
        // be held by the time the page is shown.
        backend->refused = refused;
        hotKeys = std::make_unique<GlobalHotKey>(std::unique_ptr<HotKeyGrabBackend>(backend));
        registerAll();
        // The registry is the context object, so the connection ends with it. Qt calls slots in
        // the order they were connected, so the hot keys are registered again before the model or
        // page, built later, could react to the same signal. The lambda keeps this fixture's
        // address, so the fixture must stay where it was built.
        QObject::connect(settings.get(), &SettingsService::settingsChanged, hotKeys.get(),
                         [this] { registerAll(); });
        model = std::make_unique<ShortcutSettingsViewModel>(*settings, *hotKeys);
    }

    void registerAll()
    {
        // A missing entry still gets a hot key, because shortcut(id) falls back to the default.
        // Keys of the map that belong to no row, such as a retired one, are never registered.
        for (AppShortcutID id : ShortcutSettingsViewModel::rows()) {
            const AppKeyboardShortcut s = settings->settings().shortcut(id);
            // The handler does nothing, as the tests ask only whether a combination is held and
            // never fire it.
            hotKeys->registerHotKey(hotKeyID(id), {quint32(s.keyCode), s.keyEquivalent, s.carbonModifiers()},
                                    [] {});
        }
    }

    // Needed before any helper that reads a row, since page is null until then. Tests that type or
    // click to record also wait for the window to become active, because activateWindow only asks
    // for that.
    void showPage()
    {
        window = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(window.get());
        // With 28 on either side, a window 620 wide leaves the page 564.
        layout->setContentsMargins(28, 24, 28, 24);
        page = new ShortcutSettingsPage(
            *model, *hotKeys, announcer, [this] { ++beeps; }, window.get());
        layout->addWidget(page);
        window->resize(620, 400);
        window->show();
        window->activateWindow();
    }

    // The raw map: missing entries stay missing and unknown keys are included, unlike what
    // shortcut(id) or the model reports.
    Shortcuts stored() const { return settings->settings().keyboardShortcuts; }
    int writes() const { return store.writeCount(SettingsService::key()) - baseWrites; }
    const ShortcutSettingsPage::Row &row(int index) const { return page->rows().at(index); }
    // Qt calls a widget visible only when its ancestors are shown too, so this reads as empty
    // before the window is shown. A hidden line also counts as empty, whatever text it still
    // holds.
    QString shownConflict(int index) const
    {
        return row(index).conflictLine->isVisible() ? row(index).conflictLine->text() : QString();
    }
    QString shownProblem(int index) const
    {
        return row(index).problemLine->isVisible() ? row(index).problemLine->text() : QString();
    }
};

} // namespace

Q_DECLARE_METATYPE(AppKeyboardShortcut)

class tst_ShortcutSettings : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    // One theme serves the whole class, so a test that changes the scheme has to set it back to
    // light for those that follow.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    // Each row gives the map to start from, the operation by name and the exact map expected
    // afterwards. The maps are compared whole, so an entry added or dropped on the side fails the
    // row.
    void everyOperationIsOneSavedWrite_data()
    {
        QTest::addColumn<std::optional<Shortcuts>>("stored");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<Shortcuts>("expected");
        const AppKeyboardShortcut ctrlK{40, u"k"_s, 256};
        const AppKeyboardShortcut legacy{0, u"a"_s, 4096};
        QTest::newRow("set on fresh settings")
            << std::optional<Shortcuts>() << u"set sidebar"_s
            << Shortcuts{{commandBar, commandBarDefault}, {sidebar, ctrlK}};
        QTest::newRow("set where the entry is missing")
            << std::optional<Shortcuts>(Shortcuts{{commandBar, commandBarDefault}}) << u"set sidebar"_s
            << Shortcuts{{commandBar, commandBarDefault}, {sidebar, ctrlK}};
        // The sidebar has no entry before or after: restoring one shortcut must not fill in the
        // other's default.
        QTest::newRow("restore writes an entry, never a removal")
            << std::optional<Shortcuts>(Shortcuts{{commandBar, ctrlK}}) << u"restore command bar"_s
            << Shortcuts{{commandBar, commandBarDefault}};
        QTest::newRow("restore of a default writes it again")
            << std::optional<Shortcuts>(Shortcuts{{commandBar, commandBarDefault}})
            << u"restore command bar"_s << Shortcuts{{commandBar, commandBarDefault}};
        // The retired key has to go as well, which shows that the map is replaced and not merged
        // with the defaults.
        QTest::newRow("restore all replaces the whole map")
            << std::optional<Shortcuts>(Shortcuts{{commandBar, ctrlK}, {u"retiredShortcut"_s, legacy}})
            << u"restore all"_s << AppSettings::defaultKeyboardShortcuts();
        QTest::newRow("a conflicting value is stored all the same")
            << std::optional<Shortcuts>() << u"set sidebar to the command bar's"_s
            << Shortcuts{{commandBar, commandBarDefault}, {sidebar, commandBarDefault}};
    }
    void everyOperationIsOneSavedWrite()
    {
        QFETCH(std::optional<Shortcuts>, stored);
        QFETCH(QString, operation);
        QFETCH(Shortcuts, expected);
        Fixture f(stored);
        // Confirms that building the fixture, model included, saved nothing beyond the starting
        // map.
        QCOMPARE(f.writes(), 0);
        // Any name not matched here runs the last branch, which is how the row with the
        // conflicting value reaches its call.
        if (operation == u"set sidebar")
            f.model->setShortcut({40, u"k"_s, 256}, AppShortcutID::togglePromptSidebar);
        else if (operation == u"restore command bar")
            f.model->restoreDefaultShortcut(AppShortcutID::showCommandBar);
        else if (operation == u"restore all")
            f.model->restoreAllDefaultShortcuts();
        else
            f.model->setShortcut(commandBarDefault, AppShortcutID::togglePromptSidebar);
        QCOMPARE(f.stored(), expected);
        // This holds even where the restored value equals the stored one: the operation writes
        // without first looking for a difference.
        QCOMPARE(f.writes(), 1);
        // What was written is what the next launch reads.
        SettingsService reloaded(f.store);
        // Loading fills in missing defaults, so an entry absent from the expected map must come
        // back as its default. After restoring only the command bar, for example, the reloaded
        // sidebar is key code 49 with modifiers 6144.
        for (AppShortcutID id : ShortcutSettingsViewModel::rows())
            QCOMPARE(reloaded.settings().shortcut(id), expected.value(rawValue(id), defaultShortcut(id)));
    }

    // The two texts are what the command bar's row and the sidebar's row should say; an empty one
    // means that no conflict is shown.
    void conflicts_data()
    {
        QTest::addColumn<Shortcuts>("stored");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("defaults") << Shortcuts{} << QString() << QString();
        // Only the sidebar is stored. The command bar has no entry, yet its default takes part in
        // the comparison, so both rows report the conflict and each names the other.
        QTest::newRow("the same shortcut twice")
            << Shortcuts{{sidebar, commandBarDefault}} << u"Conflicts with Toggle Prompt Sidebar"_s
            << u"Conflicts with Show Command Bar"_s;
        QTest::newRow("an explicit default against a missing entry")
            << Shortcuts{{sidebar, commandBarDefault}, {u"retiredShortcut"_s, sidebarDefault}}
            << u"Conflicts with Toggle Prompt Sidebar"_s << u"Conflicts with Show Command Bar"_s;
        // Key name and modifiers are equal here, and only 36 against 76 tells the two apart, so
        // the comparison has to include the key code.
        QTest::newRow("Return and keypad Enter differ by key code")
            << Shortcuts{{commandBar, {36, u"return"_s, 256}}, {sidebar, {76, u"return"_s, 256}}} << QString()
            << QString();
        QTest::newRow("key names compare case-sensitively")
            << Shortcuts{{sidebar, {49, u"Space"_s, 768}}} << QString() << QString();
        // Same key, but 256 is Ctrl alone while the command bar's 768 has Shift as well; sharing
        // some modifiers is not a conflict.
        QTest::newRow("modifiers differ")
            << Shortcuts{{sidebar, {49, u"space"_s, 256}}} << QString() << QString();
    }
    void conflicts()
    {
        QFETCH(Shortcuts, stored);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Fixture f(stored);
        // The model is asked before there is a page, so a failure here lies in the comparison, and
        // one further down in how the page shows it.
        QCOMPARE(f.model->conflictText(AppShortcutID::showCommandBar), first);
        QCOMPARE(f.model->conflictText(AppShortcutID::togglePromptSidebar), second);
        f.showPage();
        QCOMPARE(f.shownConflict(0), first);
        QCOMPARE(f.shownConflict(1), second);
        if (!first.isEmpty())
            QCOMPARE(accessibleName(f.row(0).conflictLine), first);
    }

    void theRowsShowEveryShortcutInOrder()
    {
        Fixture f;
        f.showPage();
        QCOMPARE(f.page->rows().size(), 2);
        QCOMPARE(f.row(0).id, AppShortcutID::showCommandBar);
        QCOMPARE(f.row(1).id, AppShortcutID::togglePromptSidebar);
        QCOMPARE(f.row(0).recorder->text(), u"Ctrl+Shift+Space"_s);
        QCOMPARE(f.row(1).recorder->text(), u"Super+Alt+Space"_s);
        // Hidden labels are left out, so a text that exists but is not shown to the user cannot
        // satisfy the check.
        QStringList texts;
        for (QLabel *label : f.page->findChildren<QLabel *>())
            if (label->isVisible())
                texts << label->text();
        for (const QString &text :
             {u"Global Shortcuts"_s, u"Use at least one of Ctrl, Alt, or Super for each shortcut."_s,
              u"Show Command Bar"_s, u"Open the command bar from anywhere."_s, u"Toggle Prompt Sidebar"_s,
              u"Show or hide the drag-to-run sidebar."_s})
            QVERIFY2(texts.contains(text), qPrintable(text));
        // One line stands between the two rows and none after the last.
        QCOMPARE(f.page->findChildren<SeparatorLine *>().size(), 1);
        // Qt's own name for the Super modifier is Meta, so a button text taken straight from a key
        // sequence would show the wrong word.
        for (QWidget *widget : f.page->findChildren<QWidget *>())
            if (auto *button = qobject_cast<QAbstractButton *>(widget))
                QVERIFY(!button->text().contains(u"Meta"_s));
    }

    void aMissingEntryLooksLikeItsDefault()
    {
        Fixture missing(Shortcuts{});
        Fixture explicitDefaults(AppSettings::defaultKeyboardShortcuts());
        missing.showPage();
        explicitDefaults.showPage();
        QVERIFY(QTest::qWaitForWindowExposed(missing.window.get()));
        // Waits for exposure and not activation, because two windows cannot both be active at
        // once.
        QVERIFY(QTest::qWaitForWindowExposed(explicitDefaults.window.get()));
        // (Only one of the two has the keyboard, and its focus ring would tell them apart.)
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        // The comparison is pixel by pixel, so any mark that set a stored default apart from a
        // missing one would fail it.
        QCOMPARE(missing.window->grab().toImage(), explicitDefaults.window->grab().toImage());
        for (AppShortcutID id : ShortcutSettingsViewModel::rows())
            QCOMPARE(missing.model->shortcut(id), explicitDefaults.model->shortcut(id));
    }

    void recordingRestoringAndResettingOnThePage()
    {
        // Neither shortcut has an entry at the start, only a retired key that a single change or
        // restore leaves alone and that "Restore Defaults" must clear.
        Fixture f(Shortcuts{{u"retiredShortcut"_s, {0, u"a"_s, 4096}}});
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));

        // Recording the command bar's shortcut on the sidebar's row: stored and saved at once.
        ShortcutRecorderButton *second = f.row(1).recorder;
        // The click starts the recording, and the first acceptable combination ends it and stores
        // the value, with no separate confirmation.
        QTest::mouseClick(second, Qt::LeftButton);
        QTest::keyClick(second, Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(f.writes(), 1);
        QCOMPARE(f.stored().value(sidebar), commandBarDefault);
        QCOMPARE(second->text(), u"Ctrl+Shift+Space"_s);
        QCOMPARE(f.shownConflict(0), u"Conflicts with Toggle Prompt Sidebar"_s);
        QCOMPARE(f.shownConflict(1), u"Conflicts with Show Command Bar"_s);
        // A conflict that appears is said, once, with the row it belongs to.
        QCOMPARE(f.announcer.announcements,
                 (QStringList{u"Show Command Bar: Conflicts with Toggle Prompt Sidebar"_s,
                              u"Toggle Prompt Sidebar: Conflicts with Show Command Bar"_s}));

        // The row's restore button writes that row's default.
        f.row(1).restoreButton->click();
        QCOMPARE(f.writes(), 2);
        QCOMPARE(f.stored().value(sidebar), sidebarDefault);
        QCOMPARE(second->text(), u"Super+Alt+Space"_s);
        // Restoring the sidebar also clears the line on the command bar's row, since a conflict
        // belongs to both rows.
        QCOMPARE(f.shownConflict(0), QString());

        // "Restore Defaults" replaces the whole map, the retired entry included.
        f.model->setShortcut({40, u"k"_s, 256}, AppShortcutID::showCommandBar);
        // This change came through the model and not the recorder, so the row must follow the
        // settings and not just its own recording.
        QCOMPARE(f.row(0).recorder->text(), u"Ctrl+K"_s);
        f.page->restoreAllButton()->click();
        QCOMPARE(f.stored(), AppSettings::defaultKeyboardShortcuts());
        QCOMPARE(f.row(0).recorder->text(), u"Ctrl+Shift+Space"_s);
        // One write each for the recording, the row's restore, the change through the model and
        // the restore of all.
        QCOMPARE(f.writes(), 4);
        QCOMPARE(f.beeps, 0);
        // Still the two from the recording: a conflict that goes away is not announced.
        QCOMPARE(f.announcer.announcements.size(), 2);
    }

    void theLineForAHotKeyThatIsNotHeld_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<QList<HotKeyCombination>>("refused");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("both held") << true << QList<HotKeyCombination>() << QString() << QString();
        // The backend describes a combination by character and Qt modifiers, not by the stored
        // numbers. 0x20 is the space character, and Ctrl with Shift is the stored 768, so this
        // refuses exactly the command bar's default.
        QTest::newRow("another program holds the command bar's")
            << true << QList<HotKeyCombination>{{0x20, Qt::ControlModifier | Qt::ShiftModifier}}
            << notRegistered << QString();
        // Without a usable session no combination can be held, so both rows give that reason
        // instead of blaming another application.
        QTest::newRow("no X11 session") << false << QList<HotKeyCombination>() << noX11 << noX11;
    }
    void theLineForAHotKeyThatIsNotHeld()
    {
        QFETCH(bool, available);
        QFETCH(QList<HotKeyCombination>, refused);
        QFETCH(QString, first);
        QFETCH(QString, second);
        Fixture f(std::nullopt, available, refused);
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QCOMPARE(f.shownProblem(0), first);
        QCOMPARE(f.shownProblem(1), second);
        if (!first.isEmpty())
            QCOMPARE(accessibleName(f.row(0).problemLine), first);

        // Not while recording, when every key is let go on purpose; back once recording ends.
        QTest::mouseClick(f.row(1).recorder, Qt::LeftButton);
        // Recording on the sidebar's row hides the line on the command bar's row too, because the
        // registry is suspended as a whole and not for one shortcut.
        QCOMPARE(f.shownProblem(0), QString());
        QCOMPARE(f.shownProblem(1), QString());
        // Escape ends the recording, and the lines must return exactly as they were.
        QTest::keyClick(f.row(1).recorder, Qt::Key_Escape);
        QCOMPARE(f.shownProblem(0), first);
        QCOMPARE(f.shownProblem(1), second);
    }

    void theLineFollowsTheRegistry()
    {
        const HotKeyCombination ctrlK{'k', Qt::ControlModifier};
        // Neither default is Ctrl+K, so both hot keys are granted at first and the refusal matters
        // only once Ctrl+K is recorded.
        Fixture f(std::nullopt, true, {ctrlK});
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QCOMPARE(f.shownProblem(0), QString());

        // A recorded combination another program holds: stored, and said to be unanswered.
        QTest::mouseClick(f.row(0).recorder, Qt::LeftButton);
        QTest::keyClick(f.row(0).recorder, Qt::Key_K, Qt::ControlModifier);
        // The value is kept although the desktop refused it; whether a hot key is held has no say
        // in what is stored.
        QCOMPARE(f.stored().value(commandBar), (AppKeyboardShortcut{40, u"k"_s, 256}));
        // Shows that the new combination was really tried, so the line below stands for a refusal
        // and not for a registration that never took place.
        QVERIFY(f.backend->attempts.contains(ctrlK));
        QCOMPARE(f.shownProblem(0), notRegistered);
        QCOMPARE(f.shownProblem(1), QString());

        // The other program lets go; the next registration takes it and the line goes.
        f.backend->refused.clear();
        // Changing the fake's list tells nobody. Only a new registration tries the combination
        // again, and the line must then go without any change to the settings.
        f.registerAll();
        QCOMPARE(f.shownProblem(0), QString());
    }

    // The helper that holds the keys ended: while another is started the rows say nothing and the
    // keys are taken again; once none is, both rows say the hot keys are off and why, never that
    // another application took them. Recording a shortcut then says the same.
    void theLineSaysWhenHotKeysWentOff()
    {
        Fixture f;
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // Without a reason the loss counts as passing, and the registry takes both combinations
        // again at once.
        f.backend->loseGrabs();
        QCOMPARE(f.backend->held.size(), 2);
        QCOMPARE(f.shownProblem(0), QString());
        QCOMPARE(f.shownProblem(1), QString());

        // A reason means that the loss is final: nothing is held afterwards, and the page puts
        // this text behind "Global shortcuts are off: ".
        f.backend->loseGrabs(u"the keyboard helper ended 4 times within a minute."_s);
        QVERIFY(f.backend->held.isEmpty());
        const QString off = u"Global shortcuts are off: the keyboard helper ended 4 times within a minute."_s;
        QCOMPARE(f.shownProblem(0), off);
        QCOMPARE(f.shownProblem(1), off);
        QCOMPARE(accessibleName(f.row(0).problemLine), off);
        QTest::mouseClick(f.row(0).recorder, Qt::LeftButton);
        // The recording stores Ctrl+K and so leads to a new registration, which must not replace
        // the reason with the message about another application.
        QTest::keyClick(f.row(0).recorder, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(f.stored().value(commandBar), (AppKeyboardShortcut{40, u"k"_s, 256}));
        QCOMPARE(f.shownProblem(0), off);
        QCOMPARE(f.shownProblem(1), off);
    }

    void theKeyboardReachesEverything()
    {
        Fixture f;
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        // The expected tab order: each row's recorder and then its restore button, from the top
        // down, with "Restore Defaults" last.
        const QList<QWidget *> order{f.row(0).recorder, f.row(0).restoreButton, f.row(1).recorder,
                                     f.row(1).restoreButton, f.page->restoreAllButton()};
        order.first()->setFocus(Qt::TabFocusReason);
        for (qsizetype i = 1; i < order.size(); ++i) {
            // The key goes to whatever has the focus at that moment, so a wrong stop fails at the
            // step where it happens.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }
        // Starts one before the last, where the focus already is: with five controls, i runs from
        // 3 down to 0.
        for (qsizetype i = order.size() - 2; i >= 0; --i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(QApplication::focusWidget(), order.at(i));
        }

        // Space on a restore button presses it.
        f.model->setShortcut({40, u"k"_s, 256}, AppShortcutID::showCommandBar);
        f.row(0).restoreButton->setFocus(Qt::TabFocusReason);
        QTest::keyClick(f.row(0).restoreButton, Qt::Key_Space);
        QCOMPARE(f.stored().value(commandBar), commandBarDefault);

        // While recording, Tab moves on and ends the recording; Backtab comes back.
        f.row(1).recorder->setFocus(Qt::TabFocusReason);
        // Return starts a recording just as a click does, so the page can be used without a mouse.
        QTest::keyClick(f.row(1).recorder, Qt::Key_Return);
        QVERIFY(f.row(1).recorder->isRecording());
        QTest::keyClick(f.row(1).recorder, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.row(1).restoreButton);
        QVERIFY(!f.row(1).recorder->isRecording());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.row(1).recorder);
        QCOMPARE(f.beeps, 0);
        // The mnemonic's combination goes to a recording recorder.
        QTest::keyClick(f.row(1).recorder, Qt::Key_Return);
        QVERIFY(f.row(1).recorder->isRecording());
        // Alt+R is also the mnemonic of "Restore Defaults". A recording recorder must get it
        // first, or the press would reset the shortcuts instead of being stored as key code 15
        // with 2048 for Alt.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        QCOMPARE(f.stored().value(sidebar), (AppKeyboardShortcut{15, u"r"_s, 2048}));

        // Idle, the mnemonic presses "Restore Defaults".
        QTest::keyClick(f.window.get(), Qt::Key_R, Qt::AltModifier);
        // A button pressed by its mnemonic clicks with a short animation, so the restore comes a
        // moment later and has to be waited for.
        QTRY_COMPARE(f.stored(), AppSettings::defaultKeyboardShortcuts());
    }

    void everyControlHasAName()
    {
        // Storing the command bar's default for the sidebar puts both rows in conflict, so the
        // conflict lines are there to be named and both recorders show the same shortcut.
        Fixture f(Shortcuts{{sidebar, commandBarDefault}});
        f.showPage();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        // The shortcut shown is in the name; the red line is read with the recorder it is about.
        const QString shown = commandBarDefault.displayText();
        QCOMPARE(accessibleName(f.row(0).recorder), u"Keyboard shortcut for Show Command Bar: "_s + shown);
        QCOMPARE(accessibleName(f.row(1).recorder),
                 u"Keyboard shortcut for Toggle Prompt Sidebar: "_s + shown);
        // The conflict comes first in the description and the usual hint after it, so someone on
        // the recorder hears the problem without having to find the line.
        QCOMPARE(QAccessible::queryAccessibleInterface(f.row(1).recorder)->text(QAccessible::Description),
                 u"Conflicts with Show Command Bar. Click to change shortcut"_s);
        QCOMPARE(accessibleName(f.row(0).restoreButton), u"Restore default shortcut for Show Command Bar"_s);
        // The tooltip can stay short because it appears beside its row; the accessible name has to
        // say which shortcut it restores.
        QCOMPARE(f.row(0).restoreButton->toolTip(), u"Restore default"_s);
        QCOMPARE(accessibleName(f.row(1).conflictLine), u"Conflicts with Show Command Bar"_s);
        QCOMPARE(accessibleName(f.page->restoreAllButton()), u"Restore Defaults"_s);
        QCOMPARE(AccessibleTree::faults(f.page), QStringList());
    }

    void aSchemeSwitchWhileRecordingKeepsRecording()
    {
        Fixture f;
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::mouseClick(f.row(0).recorder, Qt::LeftButton);
        theme.setScheme(ColorScheme::dark);
        // Lets the style and repaint events of the dark scheme arrive before switching back, so
        // that both changes really pass over the recording.
        QApplication::processEvents();
        theme.setScheme(ColorScheme::light);
        QApplication::processEvents();
        QVERIFY(f.row(0).recorder->isRecording());
        // The keys must stay released as well: if the switch resumed the registry, a combination
        // held as a hot key might not reach the recorder.
        QVERIFY(f.hotKeys->isSuspended());
        QCOMPARE(f.row(0).recorder->text(), u"Press keys"_s);
        QCOMPARE(QApplication::focusWidget(), f.row(0).recorder);
        // Proves that the recording still works and does not merely look alive: Super+J is stored
        // with 4096 for Super, and ending it resumes the registry.
        QTest::keyClick(f.row(0).recorder, Qt::Key_J, Qt::MetaModifier);
        QCOMPARE(f.stored().value(commandBar), (AppKeyboardShortcut{38, u"j"_s, 4096}));
        QVERIFY(!f.hotKeys->isSuspended());
    }

    void closingThePageWhileRecordingGivesTheKeysBack()
    {
        Fixture f;
        f.showPage();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
        QTest::mouseClick(f.row(1).recorder, Qt::LeftButton);
        QVERIFY(f.hotKeys->isSuspended());
        // Deletes the page and its recorder in the middle of a recording, with no key or loss of
        // focus to end it first. The registry outlives them, so it would stay suspended if their
        // destruction did not release it.
        f.window.reset();
        QVERIFY(!f.hotKeys->isSuspended());
        QCOMPARE(f.backend->held.size(), 2);
        // A recording that is cut off leaves the stored shortcuts as they were.
        QCOMPARE(f.writes(), 0);
    }

    void renders()
    {
        // Each render below has a fixture in its own scope, so one window and its hot keys are
        // gone before the next is built.
        const QSize size(620, 330);
        {
            Fixture f;
            f.showPage();
            QVERIFY(ScreenshotRenderer::unresolvedSymbols(*f.window).isEmpty());
            ScreenshotRenderer::render(*f.window, u"settings-shortcuts-defaults"_s, size, theme);
        }
        {
            Fixture f(Shortcuts{{sidebar, commandBarDefault}});
            f.showPage();
            ScreenshotRenderer::render(*f.window, u"settings-shortcuts-conflict"_s, size, theme);
        }
        {
            // 0x1B00 is 4096 + 2048 + 512 + 256, all four modifiers at once, which together with a
            // long key name gives a wide text for the recorder to fit.
            Fixture f(Shortcuts{{commandBar, {121, u"pageDown"_s, 0x1B00}}});
            f.showPage();
            QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
            // Recording needs the keyboard focus, which is why this render waits for an active
            // window first.
            QTest::mouseClick(f.row(1).recorder, Qt::LeftButton);
            QVERIFY(f.row(1).recorder->isRecording());
            ScreenshotRenderer::render(*f.window, u"settings-shortcuts-recording"_s, size, theme);
        }
        {
            Fixture f(std::nullopt, true, {{0x20, Qt::ControlModifier | Qt::ShiftModifier}});
            f.showPage();
            ScreenshotRenderer::render(*f.window, u"settings-shortcuts-refused"_s, size, theme);
        }
        {
            Fixture f;
            // The keys are lost before the page exists, so the page has to read the registry's
            // state when it is built and not only follow later changes.
            f.backend->loseGrabs(u"the keyboard helper ended 4 times within a minute."_s);
            f.showPage();
            ScreenshotRenderer::render(*f.window, u"settings-shortcuts-off"_s, size, theme);
        }
    }
};

QTEST_MAIN(tst_ShortcutSettings)
#include "tst_ShortcutSettings.moc"
