#include "Services/Settings/SettingsService.h"
#include "Utilities/GlobalHotKey.h"
#include "Views/Controls/ScreenPlaceholder.h"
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
    void initTestCase() { theme.setScheme(ColorScheme::light); }

    void everyHostedScreenHasItsPlaceholder_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("missing");
        QTest::newRow("sidebar") << "SidebarView"
                                 << "Library"
                                 << "sidebar.leading"
                                 << "appState, projects, settings, watcher, guidedDemo";
        QTest::newRow("prompt list") << "PromptListView"
                                     << "Prompts"
                                     << "tray.full"
                                     << "the prompts model, projects, appState, guidedDemo";
        QTest::newRow("run history list") << "RunHistoryListView"
                                          << "Run History"
                                          << "list.bullet.rectangle"
                                          << "the run-history model";
        QTest::newRow("profile list") << "AIProfileListView"
                                      << "AI Profiles"
                                      << "cpu"
                                      << "the AI profiles model";
        QTest::newRow("profile detail") << "AIProfileDetailView"
                                        << "AI Profile"
                                        << "cpu"
                                        << "the AI profiles model";
        QTest::newRow("snippet list") << "SnippetListView"
                                      << "Snippets"
                                      << "curlybraces"
                                      << "snippets";
        QTest::newRow("trigger list") << "TriggerListView"
                                      << "Triggers"
                                      << "bolt"
                                      << "the triggers model, watcher";
        QTest::newRow("trigger detail") << "TriggerDetailView"
                                        << "Trigger"
                                        << "bolt"
                                        << "the triggers model, watcher, fileSelection";
        QTest::newRow("settings") << "SettingsView"
                                  << "Settings"
                                  << "gearshape"
                                  << "settings, library, screenThreadPool";
    }
    // A missing part is logged as the wiring fault it is, naming the screen and every part.
    void everyHostedScreenHasItsPlaceholder()
    {
        QFETCH(QString, screen);
        QFETCH(QString, title);
        QFETCH(QString, symbol);
        QFETCH(QString, missing);
        QTest::ignoreMessage(
            QtCriticalMsg, qPrintable(screen + " was built without " + missing + "; it shows a placeholder"));
        const ScreenFactory factory{ViewEnvironment{}};
        const QHash<QString, std::function<QWidget *()>> build{
            {"SidebarView", [&] { return factory.sidebar(); }},
            {"PromptListView", [&] { return factory.promptList(); }},
            {"RunHistoryListView", [&] { return factory.runHistoryList(); }},
            {"AIProfileListView", [&] { return factory.aiProfileList(); }},
            {"AIProfileDetailView", [&] { return factory.aiProfileDetail(); }},
            {"SnippetListView", [&] { return factory.snippetList(); }},
            {"TriggerListView", [&] { return factory.triggerList(); }},
            {"TriggerDetailView", [&] { return factory.triggerDetail(); }},
            {"SettingsView", [&] { return factory.settings(); }},
        };
        std::unique_ptr<QWidget> widget(build.value(screen)());
        auto *placeholder = qobject_cast<ScreenPlaceholder *>(widget.get());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->objectName(), screen);
        QCOMPARE(placeholder->title(), title);
        QStringList symbols;
        for (const QWidget *child : widget->findChildren<QWidget *>())
            if (child->property("symbolName").isValid())
                symbols.append(child->property("symbolName").toString());
        QCOMPARE(symbols, QStringList{symbol});
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(*widget).isEmpty());
    }

    // The same detail screen takes each newly selected item in place.
    void detailScreensTakeANewItemInPlace()
    {
        const ScreenFactory factory{ViewEnvironment{}};
        Prompt first;
        first.name = QStringLiteral("Summarize paper");
        Prompt second;
        second.name = QStringLiteral("Find sources");
        std::unique_ptr<PromptDetailScreen> prompt(factory.promptDetail(first));
        QCOMPARE(prompt->objectName(), QStringLiteral("PromptDetailView"));
        auto *placeholder = prompt->findChild<ScreenPlaceholder *>();
        QCOMPARE(placeholder->detail(), first.name);
        prompt->setPrompt(second);
        QCOMPARE(prompt->findChild<ScreenPlaceholder *>(), placeholder);
        QCOMPARE(placeholder->detail(), second.name);

        Snippet snippet;
        snippet.title = QStringLiteral("Signature");
        std::unique_ptr<SnippetDetailScreen> snippetScreen(factory.snippetDetail(snippet));
        snippet.title = QStringLiteral("Tone guide");
        snippetScreen->setSnippet(snippet);
        QCOMPARE(snippetScreen->findChild<ScreenPlaceholder *>()->detail(), QStringLiteral("Tone guide"));

        Run run;
        run.promptNameSnapshot = QStringLiteral("Launch post");
        std::unique_ptr<RunDetailScreen> runScreen(factory.runDetail(run));
        QCOMPARE(runScreen->objectName(), QStringLiteral("RunDetailView"));
        QCOMPARE(runScreen->findChild<ScreenPlaceholder *>()->detail(), QStringLiteral("Launch post"));
    }

    void theShortcutsPageTakesTheEnvironmentsSettingsAndHotKeys()
    {
        ViewEnvironment environment;
        QCOMPARE(ScreenFactory(environment).shortcutSettingsPage(), nullptr);

        InMemorySettingsStore store;
        SettingsService settings(store);
        GlobalHotKey hotKeys(std::make_unique<FakeHotKeyGrabBackend>());
        environment.settings = &settings;
        environment.hotKeys = &hotKeys;
        std::unique_ptr<QWidget> page(ScreenFactory(environment).shortcutSettingsPage());
        const QList<ShortcutRecorderButton *> recorders = page->findChildren<ShortcutRecorderButton *>();
        QCOMPARE(recorders.size(), 2);
        QCOMPARE(recorders.at(1)->text(), QStringLiteral("Super+Alt+Space"));
        recorders.at(0)->click();
        QVERIFY(hotKeys.isSuspended());
        page.reset();
        QVERIFY(!hotKeys.isSuspended());
    }

    void theMinifiedFactoryMarksItsScreens()
    {
        ViewEnvironment environment;
        const ScreenFactory factory(environment);
        QVERIFY(!factory.environment().navigationSidebarMinified);
        QVERIFY(factory.minified().environment().navigationSidebarMinified);
        QVERIFY(!factory.environment().navigationSidebarMinified);
    }

    // The tests' stand-ins keep what the window writes, as the real models do.
    void emptyModelsKeepTheWrittenSelection()
    {
        EmptyPromptsViewModel prompts;
        EmptyRunHistoryViewModel runs;
        EmptyAIProfileViewModel profiles;
        EmptyTriggerViewModel triggers;
        QSignalSpy promptSelection(&prompts, &PromptsViewModelInterface::selectedIDChanged);
        const QUuid id = QUuid::createUuid();
        prompts.setSelectedID(id);
        runs.setSelectedID(id);
        profiles.setSelectedID(id);
        triggers.setSelectedID(id);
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
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qsizetype widgets = QApplication::allWidgets().size();
        const qsizetype windows = QApplication::topLevelWidgets().size();
        WindowWarmUp::run();
        QCOMPARE(QApplication::allWidgets().size(), widgets);
        QCOMPARE(QApplication::topLevelWidgets().size(), windows);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(QApplication::allWidgets().size(), widgets);
    }

    void rendersInLightAndDark()
    {
        const ScreenFactory factory{ViewEnvironment{}};
        QWidget window;
        auto *row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(1);
        QWidget *sidebar = factory.sidebar();
        sidebar->setFixedWidth(240);
        QWidget *list = factory.promptList();
        list->setFixedWidth(400);
        Prompt prompt;
        prompt.name = QStringLiteral("Summarize paper");
        row->addWidget(sidebar);
        row->addWidget(list);
        row->addWidget(factory.promptDetail(prompt), 1);
        ScreenshotRenderer::render(window, QStringLiteral("screen-placeholders"), QSize(1260, 560), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(window).isEmpty());
    }
};

QTEST_MAIN(tst_ScreenFactory)
#include "tst_ScreenFactory.moc"
