// The tray menu's model over a service graph on a real encrypted library (the watcher included),
// with fakes for everything that reaches the desktop; and the QMenu drawn from it.
#include "TrayGraph.h"

#include "App/AppEnvironment.h"
#include "App/Tray.h"
#include "App/TrayMenu.h"
#include "App/TrayMenuModel.h"
#include "Services/Execution/ExecutionService.h"
#include "Services/Execution/RunPrompter.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Notifications/UserNotificationCenter.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/PromptRepository.h"
#include "Storage/TriggerRepository.h"
#include "Utilities/UuidText.h"
#include "Views/Style/Theme.h"
#include "support/FakeCommandBarPanelFactory.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/FakeWindowSystem.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"
#include "support/ScriptedBackendAdapter.h"
#include "support/SeededLibrary.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

using Entry = TrayMenuModel::Entry;
using menu_bar_graph::Graph;
using menu_bar_graph::RecordingSidebar;

// The text that stands between groups of entries in the lists from Graph::texts(), so that a
// missing or doubled separator fails a comparison.
const QString dash = QStringLiteral("—");

} // namespace

// Each test but initTestCase builds its own Graph, and the data-driven ones build one for each
// row, so pins and settings made by one case are not carried into the next. The default locale
// that two of the tests set is process-wide and does carry over.
class tst_TrayMenuModel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Set before the first test, as the expected list of entries ends in "Quit Vellumcraft".
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft")); }

    // Compares the complete list of texts first, so an added, dropped or moved entry fails here.
    // With no runs and no pins there is no queue line, and a placeholder stands under the heading.
    void entriesStandInOrderWithTheirSymbolsAndKeys()
    {
        Graph g;
        const QStringList expected{QStringLiteral("Automation Enabled"),
                                   dash,
                                   QStringLiteral("Pinned prompts"),
                                   QStringLiteral("No pinned prompts yet"),
                                   dash,
                                   QStringLiteral("Show Prompt Sidebar"),
                                   QStringLiteral("Sidebar Edge"),
                                   QStringLiteral("Open Command Bar"),
                                   QStringLiteral("Open Main Window"),
                                   dash,
                                   QStringLiteral("Quit Vellumcraft")};
        QCOMPARE(g.texts(), expected);

        // entry() can be tested for presence and dereferenced. Dereferencing without a check
        // relies on the entry being there, which the list compared above has just shown.
        const Entry automation = *g.model->entry(QStringLiteral("automation"));
        QCOMPARE(automation.kind, Entry::Kind::toggle);
        QCOMPARE(automation.checked, g.settings.settings().automationEnabled);
        // The expected symbol follows from the entry's own state, so this test holds whichever way
        // the automation setting starts out. The test of the switch checks both symbols by name.
        QCOMPARE(automation.symbolName,
                 automation.checked ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"));
        QCOMPARE(g.model->entry(QStringLiteral("pinnedHeading"))->kind, Entry::Kind::heading);
        QCOMPARE(g.model->entry(QStringLiteral("noPinnedPrompts"))->kind, Entry::Kind::text);

        // The submenu lists both edges without marking the current one.
        const Entry edges = *g.model->entry(QStringLiteral("sidebarEdge"));
        QCOMPARE(edges.kind, Entry::Kind::submenu);
        QCOMPARE(edges.children.size(), 2);
        QCOMPARE(edges.children.at(0).text, QStringLiteral("Left"));
        QCOMPARE(edges.children.at(1).text, QStringLiteral("Right"));
        for (const Entry &edge : edges.children) {
            QCOMPARE(edge.kind, Entry::Kind::action);
            QVERIFY(!edge.checked);
        }

        // The key sequence is compared in Qt's portable text, where the Super key is written
        // "Meta". The text meant for display is a separate field and is checked after it.
        QCOMPARE(g.model->entry(QStringLiteral("openCommandBar"))->shortcut.toString(),
                 QStringLiteral("Ctrl+Shift+Space"));
        QCOMPARE(g.model->entry(QStringLiteral("promptSidebar"))->shortcut.toString(),
                 QStringLiteral("Meta+Alt+Space"));
        // What the menu shows names the Super key as the desktop does.
        QCOMPARE(g.model->entry(QStringLiteral("openCommandBar"))->shortcutText,
                 QStringLiteral("Ctrl+Shift+Space"));
        QCOMPARE(g.model->entry(QStringLiteral("promptSidebar"))->shortcutText,
                 QStringLiteral("Super+Alt+Space"));
    }

    // Each row gives a stored key and modifier bits, then the key sequence's portable text
    // ("shown") and the menu's own text ("text"). The first row reads 0x800 | 0x100 with "s" as
    // Ctrl+Alt+S in both.
    void keyEquivalentsFollowTheStoredShortcuts_data()
    {
        QTest::addColumn<QString>("keyEquivalent");
        QTest::addColumn<quint64>("modifiers");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("text");
        QTest::newRow("option-command-S") << QStringLiteral("s") << quint64(0x800 | 0x100)
                                          << QStringLiteral("Ctrl+Alt+S") << QStringLiteral("Ctrl+Alt+S");
        // The row where the two texts differ twice: the key sequence says Meta and Return, the
        // menu says Super and Enter.
        QTest::newRow("control-shift-return")
            << QStringLiteral("return") << quint64(0x1000 | 0x200) << QStringLiteral("Meta+Shift+Return")
            << QStringLiteral("Super+Shift+Enter");
        // A modifier bit without a meaning here is dropped and the key is kept: "k" with 0x10000
        // becomes a bare K, not an empty shortcut.
        QTest::newRow("no known bit")
            << QStringLiteral("k") << quint64(0x10000) << QStringLiteral("K") << QStringLiteral("K");
    }

    void keyEquivalentsFollowTheStoredShortcuts()
    {
        QFETCH(QString, keyEquivalent);
        QFETCH(quint64, modifiers);
        QFETCH(QString, shown);
        QFETCH(QString, text);
        Graph g;
        // Made after the graph, so that signals sent while it was being built are not counted.
        QSignalSpy changed(g.model.get(), &TrayMenuModel::changed);
        AppSettings settings = g.settings.settings();
        // The first field is 1 in every row while the expected keys differ, so the result has to
        // come from the key text and the modifiers.
        settings.keyboardShortcuts[rawValue(AppShortcutID::togglePromptSidebar)] = {1, keyEquivalent,
                                                                                    modifiers};
        settings.keyboardShortcuts[rawValue(AppShortcutID::showCommandBar)] = {1, keyEquivalent, modifiers};
        g.settings.setSettings(settings);
        // Only that a change was announced matters; how many signals one save of the settings
        // causes is left open.
        QVERIFY(changed.count() >= 1);
        QCOMPARE(g.model->entry(QStringLiteral("promptSidebar"))->shortcut.toString(), shown);
        QCOMPARE(g.model->entry(QStringLiteral("openCommandBar"))->shortcut.toString(), shown);
        QCOMPARE(g.model->entry(QStringLiteral("promptSidebar"))->shortcutText, text);
        QCOMPARE(g.model->entry(QStringLiteral("openCommandBar"))->shortcutText, text);
    }

    // An empty line in a row means that the entry must be absent, not that it is shown without
    // text.
    void theQueueLineShowsOnlyWhileRunsWaitOrRun_data()
    {
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("pending");
        QTest::addColumn<QString>("line");
        QTest::newRow("idle") << qint64(0) << qint64(0) << QString();
        QTest::newRow("one running") << qint64(1) << qint64(0) << QStringLiteral("1 running \u00B7 0 queued");
        QTest::newRow("only queued") << qint64(0) << qint64(3) << QStringLiteral("0 running \u00B7 3 queued");
        // Counts are grouped by the locale: 1200 is written as "1,200" under the United States
        // English default that the test sets.
        QTest::newRow("thousands") << qint64(2) << qint64(1200)
                                   << QStringLiteral("2 running \u00B7 1,200 queued");
    }

    void theQueueLineShowsOnlyWhileRunsWaitOrRun()
    {
        QFETCH(qint64, active);
        QFETCH(qint64, pending);
        QFETCH(QString, line);
        // Set before the graph is built, so that the grouping of digits does not depend on the
        // machine that runs the test.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Graph g;
        QSignalSpy changed(g.model.get(), &TrayMenuModel::changed);
        // As the execution service publishes a new reading of its queue.
        Q_EMIT g.environment->execution().queueSnapshotChanged(
            {pending, active, QDateTime::currentDateTimeUtc()});
        // Zero counts on a graph that has shown no queue leave the entries as they were, so no
        // signal is due. Each other row makes the line appear and must announce it exactly once.
        QCOMPARE(changed.count(), line.isEmpty() ? 0 : 1);
        const QStringList texts = g.texts();
        if (line.isEmpty()) {
            QVERIFY(!g.model->entry(QStringLiteral("queue")));
            QCOMPARE(texts.mid(0, 3), (QStringList{QStringLiteral("Automation Enabled"), dash,
                                                   QStringLiteral("Pinned prompts")}));
            return;
        }
        // The line brings a separator of its own: dash, line, dash when it is shown, and a single
        // dash between the switch and the heading when it is not.
        QCOMPARE(texts.mid(0, 5), (QStringList{QStringLiteral("Automation Enabled"), dash, line, dash,
                                               QStringLiteral("Pinned prompts")}));
        const Entry queue = *g.model->entry(QStringLiteral("queue"));
        QCOMPARE(queue.kind, Entry::Kind::text);
        QCOMPARE(queue.symbolName, QStringLiteral("tray.full"));
    }

    // The menu drawn from the model follows each new reading of the queue at once, closed too
    // (tray hosts read it over the bus): new counts alone change the line's text on the action it
    // has, the line coming or going builds the menu again.
    void theMenuFollowsTheQueueCounts_data()
    {
        // The "Before" columns are what the menu is built from; the next two are sent once it
        // exists. "rebuilt" tells whether the actions of the first build must be gone afterwards.
        QTest::addColumn<qint64>("activeBefore");
        QTest::addColumn<qint64>("pendingBefore");
        QTest::addColumn<qint64>("active");
        QTest::addColumn<qint64>("pending");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("rebuilt");
        QTest::newRow("a run queued") << qint64(1) << qint64(2) << qint64(1) << qint64(3)
                                      << QStringLiteral("1 running \u00B7 3 queued") << false;
        QTest::newRow("a queued run started") << qint64(1) << qint64(2) << qint64(2) << qint64(1)
                                              << QStringLiteral("2 running \u00B7 1 queued") << false;
        // Repeating a reading must leave both the text and the actions alone.
        QTest::newRow("the same counts read again") << qint64(1) << qint64(2) << qint64(1) << qint64(2)
                                                    << QStringLiteral("1 running \u00B7 2 queued") << false;
        // From 0 and 0 to one queued run the line comes into being, so there is no action yet
        // whose text could be changed.
        QTest::newRow("the first run queued") << qint64(0) << qint64(0) << qint64(0) << qint64(1)
                                              << QStringLiteral("0 running \u00B7 1 queued") << true;
        QTest::newRow("the last run ended")
            << qint64(1) << qint64(0) << qint64(0) << qint64(0) << QString() << true;
    }

    void theMenuFollowsTheQueueCounts()
    {
        QFETCH(qint64, activeBefore);
        QFETCH(qint64, pendingBefore);
        QFETCH(qint64, active);
        QFETCH(qint64, pending);
        QFETCH(QString, line);
        QFETCH(bool, rebuilt);
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Graph g;
        ExecutionService &execution = g.environment->execution();
        // The snapshot takes pending before active, the reverse of the columns: the row "a run
        // queued" sends {2, 1} here and {3, 1} below. This first reading comes before the menu is
        // made, so the menu starts out with the line where the row has one.
        Q_EMIT execution.queueSnapshotChanged({pendingBefore, activeBefore, QDateTime::currentDateTimeUtc()});
        TrayMenu menu(*g.model);
        // A QPointer turns null when its object is deleted. The automation entry does not depend
        // on the queue, so its action disappears only when the whole menu is built again, which
        // makes it the marker for a rebuild.
        const QPointer<QAction> automation = menu.entryAction(QStringLiteral("automation"));
        QVERIFY(automation);

        Q_EMIT execution.queueSnapshotChanged({pending, active, QDateTime::currentDateTimeUtc()});
        // No events are processed between the signal and these checks, so the new text must
        // already be set when the signal returns.
        if (!rebuilt) {
            // At once, on the same actions.
            QCOMPARE(menu.entryAction(QStringLiteral("queue"))->text(), line);
            QCOMPARE(menu.entryAction(QStringLiteral("automation")), automation.data());
        }
        // A rebuild may come a turn of the event loop later, so this waits for the old action to
        // be deleted. In the rows without a rebuild the condition holds at the first look.
        QTRY_VERIFY(rebuilt == automation.isNull());
        // Looked up again, since a rebuild leaves earlier pointers dangling. A null result counts
        // as empty text, which is what "the last run ended" expects.
        QAction *queue = menu.entryAction(QStringLiteral("queue"));
        QCOMPARE(queue ? queue->text() : QString(), line);
        // The menu shows what a menu built anew from the model shows.
        TrayMenu fresh(*g.model);
        // Object names are compared along with the texts and in order, so a line that was updated
        // in place but sits on the wrong action would still be noticed.
        QStringList shown;
        QStringList expected;
        for (const QAction *action : menu.actions())
            shown << action->objectName() + QLatin1Char('=') + action->text();
        for (const QAction *action : fresh.actions())
            expected << action->objectName() + QLatin1Char('=') + action->text();
        QCOMPARE(shown, expected);
    }

    // A pinned prompt's name may come from a package: shown as written, never as a shortcut key
    // ("a && b" is not "a & b" with a mnemonic) or reordered by a direction control.
    void aPinnedPromptsNameIsShownAsWritten()
    {
        Graph g;
        Prompt prompt = g.pinnedPrompts(1).first();
        // U+202E makes the text after it run from right to left, so written raw, "gpj.exe" would
        // be displayed as "exe.jpg".
        prompt.name = QStringLiteral("a && b \u202egpj.exe");
        // Written straight to the repository, which the model does not hear of; the reload that
        // follows brings the new name into the entries.
        QVERIFY(PromptRepository(g.library.pool()).updatePrompt(prompt));
        g.model->reloadPinnedPrompts();
        const QString id = QStringLiteral("prompt:") + UuidText::format(prompt.id);
        const auto entries = g.model->entries();
        const auto entry =
            std::find_if(entries.cbegin(), entries.cend(), [&](const Entry &e) { return e.id == id; });
        QVERIFY(entry != entries.cend());
        QCOMPARE(entry->text, QStringLiteral("a &&&& b \\u202egpj.exe"));
    }

    // Ten prompts are pinned and the menu takes eight. The pins are then removed behind the
    // model's back, so the size of its list tells which of the posts made it read again.
    void pinnedPromptsAreReadWhenTheMenuOpensAndOnPromptNotifications()
    {
        Graph g;
        const QList<Prompt> prompts = g.pinnedPrompts(10);
        // Nothing is read before the menu opens.
        QVERIFY(g.model->pinnedPrompts().isEmpty());
        g.model->reloadPinnedPrompts();
        // The limit of the menu: of ten pinned prompts, the list keeps eight.
        QCOMPARE(g.model->pinnedPrompts().size(), 8);
        const QStringList texts = g.texts();
        QVERIFY(!texts.contains(QStringLiteral("No pinned prompts yet")));
        int rows = 0;
        for (const Entry &entry : g.model->entries()) {
            if (entry.id.startsWith(QStringLiteral("prompt:"))) {
                ++rows;
                QCOMPARE(entry.symbolName, QStringLiteral("text.alignleft"));
            }
        }
        QCOMPARE(rows, 8);

        // Unpinned elsewhere: both notifications read the list again, other posts do not.
        for (const Prompt &prompt : prompts.first(9))
            g.pin(prompt, false);
        // By now nine of the ten pins are gone from the library, but the model still holds its
        // earlier eight. A post about something else must leave that outdated list in place.
        g.environment->hub().post(NotificationHub::aiProfilesDidChange);
        QCOMPARE(g.model->pinnedPrompts().size(), 8);
        // The post names just one of the nine unpinned prompts, yet the complete list is read
        // again: what remains is the tenth, the only one still pinned.
        g.environment->hub().post(NotificationHub::promptPinStatusDidChange, prompts.at(0).id);
        QCOMPARE(g.model->pinnedPrompts().size(), 1);
        QCOMPARE(g.model->pinnedPrompts().at(0).id, prompts.at(9).id);
        g.pin(prompts.at(9), false);
        g.environment->hub().post(NotificationHub::promptsDidChange);
        QVERIFY(g.model->pinnedPrompts().isEmpty());
        QVERIFY(g.texts().contains(QStringLiteral("No pinned prompts yet")));

        // A failed read shows the empty list, and nothing else happens.
        g.pinnedPrompts(1);
        // With the table renamed the next query fails. One prompt has just been pinned, so an
        // empty list is the result of the failed read and not of a library without pins.
        QVERIFY(g.library.exec(QStringLiteral("ALTER TABLE prompts RENAME TO prompts_gone")));
        g.model->reloadPinnedPrompts();
        QVERIFY(g.model->pinnedPrompts().isEmpty());
    }

    // An editor's save posts a change of its one prompt: the menu reads the list again only when
    // that prompt may be on it (one it shows, or any while the menu is full).
    void aChangeOfAPromptTheMenuCannotShowReadsNothing_data()
    {
        // The posted prompt is either one on the menu or one that is not, and "scopedToIt" says
        // whether the post limits the change to that prompt alone.
        QTest::addColumn<int>("pinnedCount");
        QTest::addColumn<bool>("ofAShownPrompt");
        QTest::addColumn<bool>("scopedToIt");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("another prompt") << 2 << false << true << false;
        QTest::newRow("a shown prompt") << 2 << true << true << true;
        // Without the limit to one prompt the post may stand for changes to others too, so the
        // named prompt being absent from the menu is no ground for skipping the read.
        QTest::newRow("another prompt, with others changed") << 2 << false << false << true;
        // Nine pins exceed the eight places, so some pinned prompt is not shown. A change to a
        // prompt off the menu could then concern one that belongs on it, and the list has to be
        // read.
        QTest::newRow("another prompt, the menu full") << 9 << false << true << true;
    }
    void aChangeOfAPromptTheMenuCannotShowReadsNothing()
    {
        QFETCH(int, pinnedCount);
        QFETCH(bool, ofAShownPrompt);
        QFETCH(bool, scopedToIt);
        QFETCH(bool, readAgain);
        Graph g;
        g.pinnedPrompts(pinnedCount);
        g.model->reloadPinnedPrompts();
        // The prompt to be renamed is taken from the menu in every row, whichever prompt the post
        // names. Its name therefore shows whether a read took place, even when the post is about
        // another prompt.
        const QUuid shown = g.model->pinnedPrompts().first().id;
        // Renamed where the menu does not hear of it: only a read shows the new name.
        Prompt renamed = *PromptRepository(g.library.pool()).fetchPrompt(shown).value();
        renamed.name = QStringLiteral("Renamed");
        QVERIFY(PromptRepository(g.library.pool()).updatePromptPreservingCode(renamed));

        // The library's marketing prompt is not among those pinned here, so it stands for a prompt
        // that the menu does not show.
        const QUuid changed = ofAShownPrompt ? shown : g.library.marketingPrompt.id;
        g.environment->hub().post(NotificationHub::promptsDidChange, changed,
                                  scopedToIt ? NotificationHub::Scope::objectOnly
                                             : NotificationHub::Scope::any);
        const QList<Prompt> &menu = g.model->pinnedPrompts();
        const bool showsNewName = std::any_of(menu.cbegin(), menu.cend(), [](const Prompt &prompt) {
            return prompt.name == QStringLiteral("Renamed");
        });
        QCOMPARE(showsNewName, readAgain);
    }

    void aPinnedPromptOpensInTheMainWindow()
    {
        Graph g;
        const Prompt prompt = g.pinnedPrompts(1).first();
        g.model->reloadPinnedPrompts();
        // A prompt's entry id is "prompt:" followed by its UUID as text, the same form the model
        // gives in entries().
        g.model->trigger(QStringLiteral("prompt:") + UuidText::format(prompt.id));
        QVERIFY(g.windows->raiseAttempts >= 1);
        AppState &state = g.environment->appState();
        QCOMPARE(state.selectedPromptID(), prompt.id);
        QCOMPARE(state.sidebarSelection(), SidebarSection(SidebarSection::Kind::allPrompts));
        QVERIFY(state.pendingOpenRequest());

        // Entries that are not shown now do nothing.
        const QUuid other = g.library.marketingPrompt.id;
        // The prompt exists in the library but has no entry, so its well-formed id must be ignored
        // and the earlier selection must stay.
        g.model->trigger(QStringLiteral("prompt:") + UuidText::format(other));
        QCOMPARE(state.selectedPromptID(), prompt.id);
    }

    // Each trigger is checked without running the event loop, so saving the setting and starting
    // or stopping the watcher must both be done when trigger() returns.
    void theAutomationSwitchSavesThenRebuildsOrStopsTheWatcher()
    {
        Graph g;
        QTemporaryDir folder;
        WatchedFolderConfig rules;
        rules.folderPath = folder.path();
        // An enabled trigger on a folder that exists gives the watcher something to watch once
        // automation is on.
        const Trigger trigger(UuidText::generate(), QStringLiteral("Inbox"), QString(),
                              g.library.marketingPrompt.id, true, rules, QDateTime::currentDateTimeUtc());
        QVERIFY(TriggerRepository(g.library.pool()).saveTrigger(trigger));
        WatchedFolderService &watcher = g.environment->watcher();
        // Turned off explicitly, so that the first trigger below is the one that turns automation
        // on, whatever the default is.
        g.settings.set(&AppSettings::automationEnabled, false);
        QVERIFY(!watcher.isRunning());

        // The stored record already holds the new value when the watcher reads it.
        std::optional<bool> storedWhenStarted;
        // A new SettingsService over the same store reads what has been saved, not what the
        // graph's service holds in memory. The optional stays empty if the watcher never reports
        // running, which fails the comparison below as well.
        connect(&watcher, &WatchedFolderService::isRunningChanged, this, [&](bool running) {
            if (running)
                storedWhenStarted = SettingsService(g.defaults).settings().automationEnabled;
        });
        g.model->trigger(QStringLiteral("automation"));
        QVERIFY(g.settings.settings().automationEnabled);
        QVERIFY(watcher.isRunning());
        QCOMPARE(storedWhenStarted, std::optional<bool>(true));
        const Entry on = *g.model->entry(QStringLiteral("automation"));
        QVERIFY(on.checked);
        QCOMPARE(on.symbolName, QStringLiteral("bolt.fill"));

        g.model->trigger(QStringLiteral("automation"));
        QVERIFY(!g.settings.settings().automationEnabled);
        QVERIFY(!SettingsService(g.defaults).settings().automationEnabled);
        QVERIFY(!watcher.isRunning());
        QCOMPARE(g.model->entry(QStringLiteral("automation"))->symbolName, QStringLiteral("bolt.slash"));
    }

    // "placed" counts how often the panel was put on screen or moved: 0 while it was never built,
    // 1 after it is shown, 2 after the edge changes while it is open, and still 2 after an edge
    // change once it is hidden. The chosen edge is stored in all of these cases.
    void theSidebarEntryTogglesByTheStoredFlagAndEdgesMoveOnlyAShownPanel()
    {
        Graph g;
        RecordingSidebar &sidebar = *g.sidebar;

        // Never built: the edge is only stored.
        g.model->trigger(QStringLiteral("sidebarEdge.right"));
        QCOMPARE(g.settings.settings().promptSidebarEdge, PromptSidebarEdge::right);
        QCOMPARE(sidebar.placed, 0);

        g.model->trigger(QStringLiteral("promptSidebar"));
        QVERIFY(g.settings.settings().isPromptSidebarOpen);
        QCOMPARE(g.model->entry(QStringLiteral("promptSidebar"))->text,
                 QStringLiteral("Hide Prompt Sidebar"));
        QCOMPARE(sidebar.placed, 1);
        g.model->trigger(QStringLiteral("sidebarEdge.left"));
        QCOMPARE(g.settings.settings().promptSidebarEdge, PromptSidebarEdge::left);
        QCOMPARE(sidebar.placed, 2);

        g.model->trigger(QStringLiteral("promptSidebar"));
        QVERIFY(!g.settings.settings().isPromptSidebarOpen);
        QCOMPARE(g.model->entry(QStringLiteral("promptSidebar"))->text,
                 QStringLiteral("Show Prompt Sidebar"));
        g.model->trigger(QStringLiteral("sidebarEdge.right"));
        QCOMPARE(g.settings.settings().promptSidebarEdge, PromptSidebarEdge::right);
        QCOMPARE(sidebar.placed, 2);
    }

    void commandBarMainWindowAndQuit()
    {
        Graph g;
        AppState &state = g.environment->appState();
        // Kept to show that opening the command bar gives the presentation a new id, beyond
        // setting the flag that it is presented.
        const QUuid before = state.commandBarPresentationID();
        g.model->trigger(QStringLiteral("openCommandBar"));
        QCOMPARE(g.panels->counts.presented, 1);
        QVERIFY(state.isCommandBarPresented());
        QVERIFY(state.commandBarPresentationID() != before);

        // With no main window to raise, the entry has to fall back on the opener that is
        // registered with the app state.
        g.windows->mainWindowExists = false;
        int opened = 0;
        state.setOpenMainWindowScene([&] { ++opened; });
        g.model->trigger(QStringLiteral("openMainWindow"));
        QCOMPARE(opened, 1);

        // The graph counts requests to quit, so triggering the entry does not end the test
        // process.
        QCOMPARE(g.quits, 0);
        g.model->trigger(QStringLiteral("quit"));
        QCOMPARE(g.quits, 1);
    }

    void theMenuShowsTheEntriesAndRendersInBothSchemes()
    {
        Theme theme;
        Graph g;
        // Offscreen there is no tray: nothing is shown and nothing fails.
        {
            Tray extra(*g.model, theme);
            QVERIFY(!extra.isShown());
        }
        g.pinnedPrompts(3);
        // Two pending and one active run, sent before the menu is made, so that the queue line is
        // among the entries checked and drawn.
        Q_EMIT g.environment->execution().queueSnapshotChanged({2, 1, QDateTime::currentDateTimeUtc()});
        TrayMenu menu(*g.model);
        // Opening reads the pinned prompts and builds the menu at once.
        Q_EMIT menu.aboutToShow();
        QCOMPARE(g.model->pinnedPrompts().size(), 3);

        // Fetched only after the menu was opened, since opening builds it and actions from before
        // may be gone.
        QAction *automation = menu.entryAction(QStringLiteral("automation"));
        QVERIFY(automation);
        QVERIFY(automation->isCheckable());
        QCOMPARE(automation->isChecked(), g.settings.settings().automationEnabled);
        // The queue line and the heading only inform, so their actions are disabled and cannot be
        // chosen.
        QVERIFY(!menu.entryAction(QStringLiteral("queue"))->isEnabled());
        QVERIFY(!menu.entryAction(QStringLiteral("pinnedHeading"))->isEnabled());
        QAction *commandBar = menu.entryAction(QStringLiteral("openCommandBar"));
        QCOMPARE(commandBar->shortcut().toString(), QStringLiteral("Ctrl+Shift+Space"));
        // The menu shows the text after the tab in place of the key sequence's own ("Meta+…").
        QCOMPARE(commandBar->text(), QStringLiteral("Open Command Bar\tCtrl+Shift+Space"));
        QVERIFY(menu.entryAction(QStringLiteral("promptSidebar"))
                    ->text()
                    .endsWith(QStringLiteral("\tSuper+Alt+Space")));
        // Qt fires a shortcut of this context only while the widget that owns the action has
        // focus. The menu can thus display the keys without claiming them for the whole
        // application.
        QCOMPARE(commandBar->shortcutContext(), Qt::WidgetShortcut);
        QVERIFY(commandBar->isShortcutVisibleInContextMenu());
        QAction *edges = menu.entryAction(QStringLiteral("sidebarEdge"));
        QVERIFY(edges && edges->menu());
        QCOMPARE(edges->menu()->actions().size(), 2);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(menu).isEmpty());

        // A triggered action changes the settings; the menu follows one turn later, with new
        // actions, and the submenu is not kept twice.
        const bool wasOn = automation->isChecked();
        // The state was copied first, because the change leads to a rebuild that replaces this
        // action; the pointer must not be used once the event loop has run.
        automation->trigger();
        QCOMPARE(g.settings.settings().automationEnabled, !wasOn);
        // The action is looked up anew on each attempt, as the one that was triggered is replaced
        // during the wait.
        QTRY_COMPARE(menu.entryAction(QStringLiteral("automation"))->isChecked(), !wasOn);
        QCOMPARE(menu.findChildren<QMenu *>().size(), 1);

        // entryAction() also finds the entries inside the submenu, by the same ids that the model
        // uses.
        menu.entryAction(QStringLiteral("sidebarEdge.right"))->trigger();
        QCOMPARE(g.settings.settings().promptSidebarEdge, PromptSidebarEdge::right);

        // A recorded "&" key stays visible after the tab instead of turning into a mnemonic.
        QMap<QString, AppKeyboardShortcut> shortcuts = g.settings.settings().keyboardShortcuts;
        shortcuts[rawValue(AppShortcutID::showCommandBar)] = {0x100026, QStringLiteral("&"), 0x100};
        g.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        // The "&" is doubled after the tab as it is in names. The text is waited for because the
        // menu follows the settings a turn later.
        QTRY_COMPARE(menu.entryAction(QStringLiteral("openCommandBar"))->text(),
                     QStringLiteral("Open Command Bar\tCtrl+&&"));

        // The menu is never popped up, so it is given its size here, before it is drawn in the
        // light and the dark scheme.
        menu.adjustSize();
        const auto shots =
            ScreenshotRenderer::render(menu, QStringLiteral("menu-bar-menu"), menu.sizeHint(), theme);
        QVERIFY(!shots.light.isNull());
        QVERIFY(!shots.dark.isNull());
    }
};

QTEST_MAIN(tst_TrayMenuModel)
#include "tst_TrayMenuModel.moc"
