/*
 * Checks that the screen factory returns the real screens wired to the environment it was given,
 * and that minified copies leave the factory they came from alone. The factory tests seed a
 * library, wrap it in ScreenParts and ask its screens() for a factory; the library is declared
 * first because the parts are built over it. Two further tests cover the empty view models, which
 * must keep a written selection across reloads, and the window warm-up, which must leave the
 * number of widgets as it found it.
 */
#include "ScreenParts.h"
#include "Services/Settings/SettingsService.h"
#include "Utilities/GlobalHotKey.h"
#include "Views/Settings/ShortcutRecorderButton.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Shell/WindowWarmUp.h"
#include "Views/Style/Theme.h"
#include "support/EmptyViewModels.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/InMemorySettingsStore.h"
#include "support/ScreenshotRenderer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

class tst_ScreenFactory : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    // Set once for the whole class, as no test here changes the scheme afterwards.
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void everyScreenIsBuiltOverItsParts_data()
    {
        QTest::addColumn<QString>("screen");
        // Each name serves three times: as the row's label, as the key into the table of builders,
        // and as the class name expected of the result. A new screen therefore needs an entry here
        // and in that table.
        for (const char *name :
             {"SidebarView", "PromptListView", "PromptDetailView", "DashboardView", "RunHistoryListView",
              "RunDetailView", "AIProfileListView", "AIProfileDetailView", "SnippetListView",
              "SnippetDetailView", "TriggerListView", "TriggerDetailView", "SettingsView", "HelpView",
              "CommandBarView", "PromptSidebarView"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    // Every screen the factory is asked for is the real one, over the environment's parts.
    void everyScreenIsBuiltOverItsParts()
    {
        QFETCH(QString, screen);
        SeededLibrary library;
        ScreenParts parts(library);
        parts.use.theme = &theme;
        const ScreenFactory factory = parts.screens();
        // The table is filled anew for each row, but its lambdas only refer to the factory and the
        // library; nothing is built until the one that belongs to the row is called.
        const QHash<QString, std::function<QWidget *()>> build{
            {"SidebarView", [&] { return factory.sidebar(); }},
            {"PromptListView", [&] { return factory.promptList(); }},
            {"PromptDetailView", [&] { return factory.promptDetail(library.researchPrompts.first()); }},
            {"DashboardView", [&] { return factory.dashboard(); }},
            {"RunHistoryListView", [&] { return factory.runHistoryList(); }},
            {"RunDetailView", [&] { return factory.runDetail(library.runs.first()); }},
            {"AIProfileListView", [&] { return factory.aiProfileList(); }},
            {"AIProfileDetailView", [&] { return factory.aiProfileDetail(); }},
            {"SnippetListView", [&] { return factory.snippetList(); }},
            {"SnippetDetailView", [&] { return factory.snippetDetail(Snippet()); }},
            {"TriggerListView", [&] { return factory.triggerList(); }},
            {"TriggerDetailView", [&] { return factory.triggerDetail(); }},
            {"SettingsView", [&] { return factory.settings(); }},
            {"HelpView", [&] { return factory.help(); }},
            {"CommandBarView", [&] { return factory.commandBar(); }},
            {"PromptSidebarView", [&] { return factory.promptSidebar(); }},
        };
        // A name without an entry in the table yields an empty function, and calling that throws,
        // so a forgotten builder cannot pass unnoticed.
        std::unique_ptr<QWidget> widget(build.value(screen)());
        // The class name comes from the object's own meta-object, whatever pointer type the
        // factory returns. A plain placeholder would report "QWidget" and fail.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), screen);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*widget).isEmpty());
    }

    void theShortcutsPageTakesTheEnvironmentsSettingsAndHotKeys()
    {
        SeededLibrary library;
        ScreenParts parts(library);
        // The factory is a temporary that is gone after this statement, so the page has to work
        // without it from here on.
        std::unique_ptr<QWidget> page(parts.screens().shortcutSettingsPage());
        const QList<ShortcutRecorderButton *> recorders = page->findChildren<ShortcutRecorderButton *>();
        QCOMPARE(recorders.size(), 2);
        QCOMPARE(recorders.at(1)->text(), QStringLiteral("Super+Alt+Space"));
        // A click on a recorder starts recording, during which the global hot keys have to be
        // suspended.
        recorders.at(0)->click();
        QVERIFY(parts.hotKeys.isSuspended());
        // The page is destroyed in the middle of a recording, on purpose. Unless that lifts the
        // suspension, closing the settings while recording would leave the hot keys dead.
        page.reset();
        QVERIFY(!parts.hotKeys.isSuspended());
    }

    void theMinifiedFactoryMarksItsScreens()
    {
        SeededLibrary library;
        ScreenParts parts(library);
        const ScreenFactory factory = parts.screens();
        QVERIFY(!factory.environment().navigationSidebarMinified);
        QVERIFY(factory.minified().environment().navigationSidebarMinified);
        // The result comes back as the MainWindowScreens interface, so a cast is needed to look at
        // its environment. The last check then shows that neither call has changed the factory it
        // started from.
        const std::unique_ptr<MainWindowScreens> besideRail = factory.besideIconRail();
        auto *railFactory = dynamic_cast<ScreenFactory *>(besideRail.get());
        QVERIFY(railFactory);
        QVERIFY(railFactory->environment().navigationSidebarMinified);
        QVERIFY(!factory.environment().navigationSidebarMinified);
    }

    // The tests' stand-ins keep what the window writes, as the real models do.
    void emptyModelsKeepTheWrittenSelection()
    {
        EmptyPromptsViewModel prompts;
        EmptyRunHistoryViewModel runs;
        EmptyAIProfileViewModel profiles;
        EmptyTriggerViewModel triggers;
        // The spy is attached before the write and read after the reloads, so the single signal
        // expected below also means that a reload announces no second change.
        QSignalSpy promptSelection(&prompts, &PromptsViewModelInterface::selectedIDChanged);
        const QUuid id = QUuid::createUuid();
        prompts.setSelectedID(id);
        runs.setSelectedID(id);
        profiles.setSelectedID(id);
        triggers.setSelectedID(id);
        // The reloads come after the writes because they are what could lose a selection: with
        // nothing listed, a model might drop an ID it cannot find.
        prompts.loadPrompts();
        runs.reload();
        runs.scheduleReload(std::chrono::milliseconds(0));
        profiles.reload();
        triggers.reload();
        QCOMPARE(promptSelection.size(), 1);
        QCOMPARE(prompts.selectedID(), std::optional(id));
        QCOMPARE(runs.selectedID(), std::optional(id));
        QCOMPARE(profiles.selectedID(), std::optional(id));
        QCOMPARE(triggers.selectedID(), std::optional(id));
        // Nothing is listed, so nothing is selected for the detail column.
        QVERIFY(!prompts.selectedPrompt());
        QVERIFY(!profiles.selectedProfile());
        QVERIFY(!runs.selectedRun() && !runs.isLoadingSelectedRun());
    }

    // The warm-up runs before the library is open and before any window may show: whatever it
    // builds must be gone when it returns, and nothing may be left to run on the next turn.
    void theWarmUpLeavesNoWidgetBehind()
    {
        // Widgets that earlier tests left to deleteLater() are removed before counting. Otherwise
        // they could vanish in the middle of the test and hide the same number of new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qsizetype widgets = QApplication::allWidgets().size();
        const qsizetype windows = QApplication::topLevelWidgets().size();
        WindowWarmUp::run();
        // Compared before deferred deletions are handled, so a widget the warm-up only passed to
        // deleteLater() would still be counted here and fail the test.
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        // Handles deferred deletions once more: the count must also not fall below the starting
        // value, which would mean that something had been left waiting for a later turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::allWidgets().size(), widgets);
    }
};

QTEST_MAIN(tst_ScreenFactory)
#include "tst_ScreenFactory.moc"
