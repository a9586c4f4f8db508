// The application's windows and menus offscreen: the main window's scene (built again after it
// was closed), its menus and their commands, the settings window, the update error box, and PNG
// renders of the floating panels and the settings window.
#include "MainWindowGraph.h"

#include "App/AppMenuCommands.h"
#include "App/CommandBarPanelWindow.h"
#include "App/MainWindowScene.h"
#include "App/PromptSidebarPanel.h"
#include "App/Tray.h"
#include "Services/Updates/UpdateManager.h"
#include "Services/Updates/Updater.h"
#include "Utilities/AppInfo.h"
#include "Views/CommandBar/CommandBarView.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/MainWindow/MainWindowView.h"
#include "Views/Presenters/MessageBoxUpdateErrorPresenter.h"
#include "Views/PromptSidebar/PromptSidebarView.h"
#include "Views/ScreenParts.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/ContrastRatio.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"
#include "support/SeededLibrary.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QSplitter>
#include <QTest>

namespace {

// Builds the main window's scene on fakes, drives it through menu actions and key presses, and
// compares widget state, settings and counters with what is expected. A test makes a local Scene,
// which wires a fake updater, the menu commands and the window scene over the seeded library.
// Commands are found by object name in the menu bar, so the main window must be open before one is
// looked up. Effects end in the Scene's counters, the fixture's state or the windows themselves.
// The theme and the library belong to the test object and outlive each Scene.
class FakeUpdater final : public Updater {
public:
    Expected<void, UpdateError> start() override { return {}; }
    bool canCheckForUpdates() const override { return m_canCheck; }
    void checkForUpdates() override { ++checks; }
    // Stores the value before it emits, so a slot that asks canCheckForUpdates() during the signal
    // gets the new answer.
    void report(bool canCheck)
    {
        m_canCheck = canCheck;
        Q_EMIT canCheckForUpdatesChanged(canCheck);
    }
    // Counts the checks asked for, so a test can tell one trigger from none or two.
    int checks = 0;

private:
    bool m_canCheck = false;
};

// Dismisses an error in the same call that presents it, so no box opens and nothing waits for a
// click in tests that use a Scene.
class NoPresenter final : public UpdateErrorPresenter {
public:
    void present(const UpdateError &, std::function<void()> dismissed) override { dismissed(); }
};

// Holds the object graph of one test. Its lambdas capture `this`, so a Scene has to stay where it
// was built; the tests keep it as a local.
struct Scene {
    // The order counts: the commands take a reference to the update manager, and the window scene
    // takes one to the commands, so each must exist before the next is made.
    explicit Scene(SeededLibrary &library) : fixture(library)
    {
        updates = std::make_unique<UpdateManager>(presenter, [this](UpdateUserDriver &) {
            // The raw pointer is taken before the return hands ownership over. `updater` is null
            // until this factory has run, and is valid only as long as the receiver keeps the
            // object.
            auto made = std::make_unique<FakeUpdater>();
            updater = made.get();
            return made;
        });
        // `scene` is still null while the commands are built. The settings action reads it through
        // `this` when it is triggered, by which time it is set. Quit only counts, so the test
        // process goes on.
        commands = std::make_unique<AppMenuCommands>(
            fixture.appState, fixture.settings, *updates,
            AppMenuCommands::Actions{[this] { scene->openSettingsWindow(); }, [this] { ++quits; }});
        scene = std::make_unique<MainWindowScene>(fixture.environment(), *commands);
    }

    // Searches by object name, which does not change with the shown text. Gives null when no main
    // window is open or no action has that name.
    QAction *action(const QString &name) const
    {
        return scene->mainWindow() ? scene->mainWindow()->menuBar()->findChild<QAction *>(name) : nullptr;
    }

    // Members are destroyed from the last to the first: the window scene goes before the commands
    // it refers to, those before the update manager, and the fixture last. Keep this order when
    // adding a member.
    ScreenParts fixture;
    NoPresenter presenter;
    FakeUpdater *updater = nullptr;
    std::unique_ptr<UpdateManager> updates;
    std::unique_ptr<AppMenuCommands> commands;
    std::unique_ptr<MainWindowScene> scene;
    int quits = 0;
};

// The items as shown, without their mnemonic marks.
QStringList texts(const QMenu *menu)
{
    // A separator becomes a dash, so its place is compared along with the items. "Show Command
    // &Bar\tCtrl+Shift+Space" is cut at the tab and loses its mark, which leaves "Show Command
    // Bar".
    QStringList result;
    for (const QAction *action : menu->actions())
        // Without the shortcut text after a tab.
        result << (action->isSeparator()
                       ? QStringLiteral("—")
                       : action->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')));
    return result;
}

// The mnemonic letter of a text, or none.
QChar mnemonic(const QString &text)
{
    // Looks at the first mark only: "Vie&w" gives "w" and "&File" gives "f". Lower case makes "F"
    // and "f" count as the same letter. A text without a mark, or with one at its very end, gives
    // a null QChar.
    const qsizetype at = text.indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toLower() : QChar();
}

} // namespace

class tst_AppWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the test slots, so the windows they open are built with the
    // display name already set.
    void initTestCase() { QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft")); }

    void theMainWindowIsTitledSizedAndCentred()
    {
        Scene s(m_library);
        QMainWindow *window = s.scene->openMainWindow();
        QCOMPARE(window->windowTitle(), QStringLiteral("Vellumcraft"));
        QCOMPARE(window->minimumSize(), QSize(1100, 680));
        // Asks for less than the minimum in both directions; Qt raises the request to 1100 by 680.
        window->resize(600, 400);
        QCOMPARE(window->size(), QSize(1100, 680));
        QVERIFY(qobject_cast<MainWindowView *>(window->centralWidget()));
        // Closing therefore destroys the window instead of hiding it, which the reopening test
        // below depends on.
        QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        // A resize keeps the top left corner, so the centre still matches here only if the window
        // also opened at about this size. One pixel is allowed because QRect::center() rounds to
        // whole pixels.
        QVERIFY(qAbs(window->geometry().center().x() - available.center().x()) <= 1);
        QVERIFY(qAbs(window->geometry().center().y() - available.center().y()) <= 1);
        // A second open shows the same window.
        QCOMPARE(s.scene->openMainWindow(), window);
    }

    void aClosedMainWindowComesBackNewThroughTheRegisteredOpener()
    {
        Scene s(m_library);
        // A QPointer turns null when its window is destroyed, so the test can wait for that
        // without touching a dead object.
        QPointer<QMainWindow> first = s.scene->openMainWindow();
        // This reference lives inside the first window and must not be used once that window has
        // closed.
        auto &firstController = qobject_cast<MainWindowView *>(first->centralWidget())->controller();
        // Puts the first window in a state that differs from a new one. Without this, the checks
        // on the second window could not tell a rebuilt window from one that kept its layout.
        firstController.setColumnVisibility(MainWindowController::ColumnVisibility::detailOnly);
        QVERIFY(firstController.isNavigationSidebarMinified());

        first->close();
        // Deletion on close is deferred to the event loop, so this waits instead of checking at
        // once.
        QTRY_VERIFY(!first);
        QVERIFY(!s.scene->mainWindow());

        // The navigation state finds no window and uses the opener the first window registered.
        s.fixture.windows.mainWindowExists = false;
        // The window is looked up straight after this call with no event loop in between, so the
        // opener has to create and show it before it returns.
        s.fixture.appState.activateMainWindow();
        QMainWindow *second = s.scene->mainWindow();
        QVERIFY(second);
        QVERIFY(second->isVisible());
        const auto &secondController = qobject_cast<MainWindowView *>(second->centralWidget())->controller();
        QVERIFY(!secondController.isNavigationSidebarMinified());
        QCOMPARE(secondController.columnVisibility(), MainWindowController::ColumnVisibility::all);
    }

    void theMenusHoldTheirCommandsAndFollowTheirState()
    {
        Scene s(m_library);
        QMainWindow *window = s.scene->openMainWindow();
        QList<QMenu *> menus;
        for (QAction *action : window->menuBar()->actions())
            menus << action->menu();
        QCOMPARE(menus.size(), 3);
        // Every title and item can be reached with Alt and a letter, none taken twice in a menu.
        QSet<QChar> titles;
        // Letters are collected per menu, so two menus may use the same letter for an item, while
        // the titles share one set because they sit side by side in the bar.
        for (QMenu *menu : std::as_const(menus)) {
            QVERIFY2(!mnemonic(menu->title()).isNull(), qPrintable(menu->title()));
            titles.insert(mnemonic(menu->title()));
            QSet<QChar> letters;
            for (QAction *item : menu->actions()) {
                if (item->isSeparator())
                    continue;
                QVERIFY2(!mnemonic(item->text()).isNull(), qPrintable(item->text()));
                QVERIFY2(!letters.contains(mnemonic(item->text())), qPrintable(item->text()));
                letters.insert(mnemonic(item->text()));
            }
        }
        // A set drops duplicates: if two of the three titles shared a letter, it would hold two
        // entries and this would fail.
        QCOMPARE(titles.size(), menus.size());
        QCOMPARE(QString(menus.at(0)->title()).remove(QLatin1Char('&')), QStringLiteral("Vellumcraft"));
        QCOMPARE(texts(menus.at(0)), (QStringList{QStringLiteral("Check for Updates…"), QStringLiteral("—"),
                                                  QStringLiteral("Show Command Bar"), QStringLiteral("—"),
                                                  QStringLiteral("Settings…"), QStringLiteral("—"),
                                                  QStringLiteral("Quit Vellumcraft")}));
        QCOMPARE(menus.at(1)->title(), QStringLiteral("&File"));
        QCOMPARE(texts(menus.at(1)),
                 (QStringList{QStringLiteral("New Prompt"), QStringLiteral("New Project")}));
        QCOMPARE(menus.at(2)->title(), QStringLiteral("Vie&w"));
        QCOMPARE(texts(menus.at(2)),
                 (QStringList{QStringLiteral("Toggle Navigation Sidebar"), QStringLiteral("—"),
                              QStringLiteral("Widen Sidebar"), QStringLiteral("Narrow Sidebar"),
                              QStringLiteral("Widen List"), QStringLiteral("Narrow List")}));
        // Layout commands must be usable without the mouse, so an item added to this menu needs a
        // shortcut as well.
        for (QAction *item : menus.at(2)->actions())
            QVERIFY2(item->isSeparator() || !item->shortcut().isEmpty(), qPrintable(item->text()));

        // Updates: disabled until the updater says a check may start, one turn after it said so.
        QAction *check = s.action(QStringLiteral("checkForUpdates"));
        QVERIFY(!check->isEnabled());
        s.updater->report(true);
        // No event loop runs between the report and this line, so an enabled action here would
        // mean that the change was applied inside the signal.
        QVERIFY(!check->isEnabled());
        QTRY_VERIFY(check->isEnabled());
        // QAction::trigger() does nothing on a disabled action, so the wait above has to come
        // first for the count to reach one.
        check->trigger();
        QCOMPARE(s.updater->checks, 1);

        // The command bar's stored shortcut, followed at once.
        QAction *commandBar = s.action(QStringLiteral("showCommandBar"));
        QCOMPARE(commandBar->shortcut().toString(), QStringLiteral("Ctrl+Shift+Space"));
        QVERIFY(commandBar->text().endsWith(QStringLiteral("\tCtrl+Shift+Space")));
        // A copy: changing it has no effect until setSettings() is called. The same copy is
        // changed again for the "&" key below.
        AppSettings settings = s.fixture.settings.settings();
        // The stored flags show in the result: 0x100 with 0x800 reads back as Ctrl+Alt here, and
        // 0x100 alone as Ctrl further down.
        settings.keyboardShortcuts[rawValue(AppShortcutID::showCommandBar)] = {40, QStringLiteral("k"),
                                                                               0x100 | 0x800};
        s.fixture.settings.setSettings(settings);
        // Compared without a wait, so the action must take the new shortcut during setSettings().
        QCOMPARE(commandBar->shortcut().toString(), QStringLiteral("Ctrl+Alt+K"));
        QVERIFY(commandBar->text().endsWith(QStringLiteral("\tCtrl+Alt+K")));
        commandBar->trigger();
        // The fixture's panels count presentations, so the command's effect can be read as a
        // number.
        QCOMPARE(s.fixture.panels.counts.presented, 1);
        // A recorded "&" key stays visible after the tab instead of turning into a mnemonic.
        settings.keyboardShortcuts[rawValue(AppShortcutID::showCommandBar)] = {0x100026, QStringLiteral("&"),
                                                                               0x100};
        s.fixture.settings.setSettings(settings);
        // Qt draws "&&" as a plain "&". The single mark before "Bar" remains the mnemonic, and the
        // doubled one belongs to the shortcut text after the tab.
        QCOMPARE(commandBar->text(), QStringLiteral("Show Command &Bar\tCtrl+&&"));

        // New Prompt only for a project.
        QAction *newPrompt = s.action(QStringLiteral("newPrompt"));
        QCOMPARE(newPrompt->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
        // A selection that names no project leaves the new prompt without a place to go, so the
        // command is disabled.
        s.fixture.appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        QVERIFY(!newPrompt->isEnabled());
        const QUuid project = m_library.research.id;
        s.fixture.appState.setSidebarSelection(SidebarSection::project(project));
        QVERIFY(newPrompt->isEnabled());
        newPrompt->trigger();
        // The command leaves the project's id in the navigation state as a pending request; that
        // is what gets checked, not a finished prompt.
        QCOMPARE(s.fixture.appState.pendingNewPromptInProject(), project);

        QAction *quit = s.action(QStringLiteral("quit"));
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        quit->trigger();
        QCOMPARE(s.quits, 1);
    }

    // No layout change and no new project needs the mouse: each has a key.
    void theWindowsCommandsWorkByKey()
    {
        Scene s(m_library);
        QMainWindow *window = s.scene->openMainWindow();
        // Window shortcuts are matched in the active window only, so key presses sent before
        // activation could go unanswered.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *view = qobject_cast<MainWindowView *>(window->centralWidget());
        MainWindowController &controller = view->controller();
        s.fixture.appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        // A hidden splitter column has size 0, so the list column must be visible before its width
        // is read as the starting value.
        QTRY_VERIFY(view->splitView()->widget(1)->isVisible());

        // The list column, a step at a time, within its limits (the detail column keeps its
        // minimum); the sidebar likewise.
        const int list = view->splitView()->sizes().at(1);
        QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
        // One press moves the column by exactly one step, and the opposite key below must restore
        // the starting width, so neither step may be rounded or clipped.
        QCOMPARE(view->splitView()->sizes().at(1), list - MainWindowView::columnResizeStep);
        QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(view->splitView()->sizes().at(1), list);
        // Far more presses than the column should need to reach its limit; those beyond it must
        // leave the width at the minimum and not hide the column.
        for (int i = 0; i < 40; ++i)
            QTest::keyClick(window, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(view->splitView()->sizes().at(1), MainWindowController::listWidth.minimum);
        const int sidebar = view->splitView()->sizes().at(0);
        QTest::keyClick(window, Qt::Key_Right, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        // The sidebar may start less than a step below its maximum, or at it. The expected width
        // is then the maximum, not the sum.
        QCOMPARE(view->splitView()->sizes().at(0), std::min(sidebar + MainWindowView::columnResizeStep,
                                                            MainWindowController::sidebarWidth.maximum));

        // The sidebar collapses into the rail and comes back.
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(controller.isNavigationSidebarMinified());
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(!controller.isNavigationSidebarMinified());

        // New Project, also from the collapsed layout: the sidebar comes back with its sheet.
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QVERIFY(controller.isNavigationSidebarMinified());
        QTest::keyClick(window, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!controller.isNavigationSidebarMinified());
        // The details belong to the sheet, so this shows that the key opened it and did more than
        // bring the sidebar back.
        QVERIFY(s.fixture.projects.activeDetails());
    }

    void settingsOpenInOneFixedWindow()
    {
        Scene s(m_library);
        s.scene->openMainWindow();
        QAction *settings = s.action(QStringLiteral("settings"));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        settings->trigger();
        QWidget *window = s.scene->settingsWindow();
        QVERIFY(window);
        QCOMPARE(window->size(), QSize(620, 540));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(window->minimumSize(), window->maximumSize());
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("SettingsView")));
        // A window to a screen reader, named as titled.
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(window);
        QCOMPARE(read->role(), QAccessible::Window);
        QCOMPARE(read->text(QAccessible::Name), window->windowTitle());
        // Triggered again while the window is open: the same window must come back, not a second
        // one.
        settings->trigger();
        QCOMPARE(s.scene->settingsWindow(), window);

        ScreenshotRenderer::render(*window, QStringLiteral("settings-window"), window->size(), m_theme);
    }

    // The settings window has no Close button: Escape and Ctrl+W close it from any of its controls.
    void settingsCloseFromTheKeyboard()
    {
        Scene s(m_library);
        s.scene->openMainWindow();
        QAction *settings = s.action(QStringLiteral("settings"));
        for (const QKeyCombination keys :
             {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            // Opened anew in each pass, since the previous key closed the window.
            settings->trigger();
            QPointer<QWidget> window = s.scene->settingsWindow();
            QVERIFY(window);
            QApplication::setActiveWindow(window);
            QVERIFY(QTest::qWaitForWindowActive(window));
            QWidget *focus = nullptr;
            // Takes the first visible, enabled child that Tab can reach. The policy is a set of
            // bits: StrongFocus contains TabFocus and passes, while ClickFocus does not.
            for (QWidget *child : window->findChildren<QWidget *>())
                if (!focus && child->isVisible() && child->isEnabled() &&
                    (child->focusPolicy() & Qt::TabFocus))
                    focus = child;
            // The page's controls when it has any (a placeholder has none).
            if (focus) {
                focus->setFocus(Qt::TabFocusReason);
                QTRY_COMPARE(QApplication::focusWidget(), focus);
            }
            // Sent to the focused control, not the window, so the test fails if a control swallows
            // the key before the window can act on it.
            QTest::keyClick(focus ? focus : window.data(), keys.key(), keys.keyboardModifiers());
            // The window may be deleted already or only hidden, as its deletion can come a turn
            // later. The wait below then covers the scene forgetting it, so that the next pass
            // gets a new one.
            QVERIFY2(!window || !window->isVisible(), qPrintable(QKeySequence(keys).toString()));
            QTRY_VERIFY(!s.scene->settingsWindow());
        }
    }

    void updateErrorsShowTheirReasonAndAreAcknowledgedAfterTheBoxCloses()
    {
        UpdateError original{
            Updater::errorDomain(), 1002, QStringLiteral("The feed could not be fetched."), {}, {}, {}};
        // The box is built from the friendly error, so the wording checked below differs from the
        // raw message given above.
        const UpdateError shown = UpdateManager::friendlyUpdateError(original);
        // makeBox() returns a box that the caller owns and that is not shown yet, so its texts can
        // be read without opening anything.
        std::unique_ptr<QMessageBox> box(MessageBoxUpdateErrorPresenter::makeBox(shown));
        QCOMPARE(box->text(), QStringLiteral("Unable to Check for Updates"));
        QCOMPARE(
            box->informativeText(),
            QStringLiteral("Vellumcraft\u2019s update service is temporarily unavailable. Please try again "
                           "later. You can continue using Vellumcraft normally."));

        MessageBoxUpdateErrorPresenter presenter;
        int acknowledged = 0;
        // Returns while the box is still open: the counter is read as 0 afterwards, and rises only
        // with the click.
        presenter.present(shown, [&] { ++acknowledged; });
        QMessageBox *open = nullptr;
        // The presenter does not hand out its box, so it is looked for among the top-level
        // widgets. The visibility check leaves out the box built above, which was never shown.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *candidate = qobject_cast<QMessageBox *>(widget); candidate && candidate->isVisible())
                open = candidate;
        }
        QVERIFY(open);
        QCOMPARE(acknowledged, 0);
        open->button(QMessageBox::Ok)->click();
        QCOMPARE(acknowledged, 1);
        QCoreApplication::processEvents();
        // Still one after another turn of events, so closing the box must not acknowledge the
        // error a second time.
        QCOMPARE(acknowledged, 1);
    }

    void panelsRenderInBothSchemes()
    {
        // Over the application's own graph, so that each panel holds its real screen.
        MainWindowGraph g;
        // The graph is declared before the factory and the panels, so it is destroyed after them
        // and the screens never outlive the services they use.
        const ScreenFactory screens(g.window->view());

        CommandBarPanelWindow commandBar(g.services->appState());
        commandBar.setContent(screens.commandBar(&commandBar));
        QCOMPARE(commandBar.size(), QSize(960, 600));
        QVERIFY(commandBar.findChild<CommandBarView *>());
        auto shots = ScreenshotRenderer::render(commandBar, QStringLiteral("command-bar-panel"),
                                                commandBar.size(), g.theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        PromptSidebarPanel sidebar(screens.promptSidebar());
        QCOMPARE(sidebar.size(), QSize(332, 720));
        // Its rows are laid out for its width: a window manager's narrower size is refused.
        sidebar.resize(260, 700);
        // Only the width is fixed: of the requested 260 by 700, the width goes back to 332 and the
        // height of 700 is kept.
        QCOMPARE(sidebar.size(), QSize(332, 700));
        QCOMPARE(sidebar.windowTitle(), QStringLiteral("Prompt Sidebar"));
        QVERIFY(sidebar.findChild<PromptSidebarView *>());
        shots = ScreenshotRenderer::render(sidebar, QStringLiteral("prompt-sidebar-panel"), sidebar.size(),
                                           g.theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(sidebar).isEmpty());
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(commandBar).isEmpty());
    }

    void theTrayIconStandsOutOnLightAndDarkPanels()
    {
        // The panel tints the installed symbolic mark; the fallback must hold on any panel by itself.
        QCOMPARE(Tray::symbolicIconName(), AppInfo::bundleIdentifier() + QStringLiteral("-symbolic"));
        QVERIFY(QFile::exists(QStringLiteral(VC_RESOURCES_DIR "/icons/") + Tray::symbolicIconName() +
                              QStringLiteral(".svg")));
        // A fixed pixel format lets the later renderings be compared with this one as whole
        // images.
        const QImage image =
            Tray::fallbackIcon().pixmap(QSize(18, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(18, 18));
        // A transparent corner shows that the mark has no filled background, which would otherwise
        // count as standing out in the contrast test.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        // The two extremes and the application's own window backgrounds, so the mark cannot pass
        // by suiting one shade only.
        const QList<QColor> panels{Qt::white, Theme::color(ColorScheme::light, ThemeColor::windowBackground),
                                   Theme::color(ColorScheme::dark, ThemeColor::windowBackground), Qt::black};
        // The fallback must not follow the application's scheme, as the desktop's panel can be
        // dark while the application is light. A rendering under either scheme has to equal the
        // first.
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
            m_theme.setScheme(scheme);
            QCOMPARE(
                Tray::fallbackIcon().pixmap(QSize(18, 18)).toImage().convertToFormat(QImage::Format_ARGB32),
                image);
        }
        // The theme is shared by the tests of this class, so it is put back to light for whatever
        // runs next.
        m_theme.setScheme(ColorScheme::light);
        for (const QColor &panel : panels) {
            int standingOut = 0;
            // A pixel is laid over the panel colour by its alpha, then compared with that colour.
            // A fully transparent one becomes the panel itself, has ratio 1 and adds 0; one that
            // reaches 3.0 adds 1. The total is out of 18 × 18 = 324, of which 25 are required,
            // about 8 percent.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    standingOut += contrastRatio(over(image.pixelColor(x, y), panel), panel) >= 3.0;
            // The mark's strokes, not a stray pixel.
            QVERIFY2(
                standingOut >= 25,
                qPrintable(QStringLiteral("%1 pixels stand out on %2").arg(standingOut).arg(panel.name())));
        }
        // Enlarged four times, from 18 to 72 pixels, for viewing; no check reads this file.
        image.scaled(72, 72).save(ScreenshotRenderer::directory() + QStringLiteral("/menu-bar-icon.png"));
    }

private:
    Theme m_theme;
    // One library serves all tests of this object, so what a test stores in it can still be there
    // for the next.
    SeededLibrary m_library;
};

// Creates the QApplication before the test object; the widgets need it. The .moc include below is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(tst_AppWindows)
#include "tst_AppWindows.moc"
