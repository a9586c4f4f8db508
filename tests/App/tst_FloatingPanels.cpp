// The floating panels on an X server of the test's own, without a window manager and under
// openbox: their window flags and hints, where they are placed, who has the keyboard (the sidebar's
// hot key gives it the keyboard, with xdotool typing as another X client, and the keyboard goes
// back when the sidebar or the Settings window closes), and the file chooser opened over the
// command bar.
#include "App/AppMenuCommands.h"
#include "App/CommandBarPanelWindow.h"
#include "App/DesktopCommandBarPanelFactory.h"
#include "App/DesktopPromptSidebarWindowManager.h"
#include "App/DesktopWindowSystem.h"
#include "App/GlobalShortcutRegistrar.h"
#include "App/MainWindowScene.h"
#include "App/PromptSidebarPanel.h"
#include "App/linux/X11WindowHints.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/PanelPlacement.h"
#include "Services/Updates/UpdateErrorPresenter.h"
#include "Services/Updates/UpdateManager.h"
#include "Utilities/GlobalHotKey.h"
#include "Views/Presenters/DialogFileSelectionPanel.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/InMemoryUserDefaultsStore.h"
#include "support/SeededLibrary.h"

#include "OwnDisplay.h"
#include "Views/MainWindowFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The panels' content stands in for the real views: these tests are about the windows.
QWidget *standInContent(const QString &name, QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(name);
    return content;
}

struct Shell {
    InMemoryUserDefaultsStore store;
    SettingsService settings{store};
    DesktopPromptSidebarWindowManager sidebar{
        settings,
        [](QWidget *parent) { return standInContent(QStringLiteral("PromptSidebarView"), parent); }};
    DesktopCommandBarPanelFactory panels{
        [](AppState &, QWidget *parent) { return standInContent(QStringLiteral("CommandBarView"), parent); }};
    DesktopWindowSystem windows;
    AppState state{settings, sidebar, panels, windows};
};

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

// Keys from another X client, as a keyboard would send them.
void xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    QVERIFY2(process.waitForFinished(10000), "xdotool did not finish");
    QCOMPARE(process.exitCode(), 0);
}

class NoUpdatePresenter final : public UpdateErrorPresenter {
public:
    void present(const UpdateError &, std::function<void()> dismissed) override { dismissed(); }
};

const Qt::WindowFlags floating = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

} // namespace

class tst_FloatingPanels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft"));
    }

    void theCommandBarFloatsTakesTheKeyboardAndClosesOnToggle()
    {
        Shell shell;
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect available = screen->availableGeometry();
        QCursor::setPos(available.center() + QPoint(200, 100));

        shell.state.toggleCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QVERIFY(bar);
        QCOMPARE(bar->windowTitle(), QStringLiteral("Run a prompt"));
        QCOMPARE(bar->windowFlags() & floating, floating);
        QCOMPARE(bar->size(), QSize(960, 600));
        QCOMPARE(bar->pos(), PanelPlacement::commandBarOrigin(available, bar->size()));
        QVERIFY(bar->findChild<QWidget *>(QStringLiteral("CommandBarView")));
        // A window manager keeps the states of the windows it manages, in its own words.
        const QStringList states = X11WindowHints::netWmState(bar->windowHandle());
        if (!OwnDisplay::windowManagerWanted()) {
            QVERIFY2(states.contains(QStringLiteral("_NET_WM_STATE_STICKY")), qPrintable(states.join(u' ')));
            QVERIFY(states.contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
        }
        QCOMPARE(X11WindowHints::netWmDesktop(bar->windowHandle()), qint64(0xFFFFFFFF));
        // Opaque and shaped without a compositor: a see-through window would paint black.
        QVERIFY(!bar->isTranslucent());
        QVERIFY(!bar->mask().isEmpty());
        // The bar's corners are cut at its own radius, rounder than a menu's.
        QCOMPARE(bar->cornerRadius(), 14);
        QVERIFY(!bar->mask().contains(QPoint(6, 2)));
        QVERIFY(bar->mask().contains(QPoint(14, 2)));

        QTRY_COMPARE(QApplication::activeWindow(), bar.data());
        shell.state.toggleCommandBar();
        QVERIFY(!shell.state.isCommandBarPresented());
        QTRY_VERIFY(!bar);
    }

    // Content the composition root forgot to hand in is a fault, not an empty panel on screen.
    void withoutContentNeitherPanelOpens()
    {
        InMemoryUserDefaultsStore store;
        SettingsService settings{store};
        DesktopPromptSidebarWindowManager sidebar{settings};
        DesktopCommandBarPanelFactory panels;
        DesktopWindowSystem windows;
        AppState state{settings, sidebar, panels, windows};

        QTest::ignoreMessage(QtCriticalMsg, "The prompt sidebar has no content to show; it stays closed");
        state.togglePromptSidebar();
        QVERIFY(!sidebar.hasPanel());
        QVERIFY(!settings.settings().isPromptSidebarOpen);

        QTest::ignoreMessage(QtCriticalMsg, "The command bar has no content to show; it stays closed");
        state.openCommandBar();
        QVERIFY(!shownCommandBar());
    }

    void aReplacedBarDoesNotCloseTheBarAfterIt()
    {
        Shell shell;
        shell.state.openCommandBar();
        QPointer<CommandBarPanelWindow> first = shownCommandBar();
        QTRY_COMPARE(QApplication::activeWindow(), first.data());

        // A new showing replaces the bar; the old one's late report of its lost keyboard is not
        // the new one's.
        shell.state.openCommandBar();
        QTRY_VERIFY(!first);
        QPointer<CommandBarPanelWindow> second = shownCommandBar();
        QVERIFY(second);
        QTRY_COMPARE(QApplication::activeWindow(), second.data());
        // The old bar's report of its lost keyboard is queued behind its deactivation.
        QCoreApplication::processEvents();
        QVERIFY(second && second->isVisible());
        QVERIFY(shell.state.isCommandBarPresented());
    }

    void aClickIntoAnotherWindowClosesTheBar()
    {
        Shell shell;
        QMainWindow other;
        other.setWindowTitle(QStringLiteral("Another window"));
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));

        shell.state.toggleCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QTRY_COMPARE(QApplication::activeWindow(), bar.data());
        other.activateWindow();
        QTRY_VERIFY(!shell.state.isCommandBarPresented());
        QTRY_VERIFY(!bar);
    }

    void aFileChooserOverTheBarKeepsItOpen()
    {
        QTemporaryDir folder;
        Shell shell;
        shell.state.toggleCommandBar();
        QPointer<CommandBarPanelWindow> bar = shownCommandBar();
        QTRY_COMPARE(QApplication::activeWindow(), bar.data());

        DialogFileSelectionPanel chooser;
        FileSelectionPanel::OpenConfiguration configuration;
        configuration.canChooseDirectories = true;
        configuration.startingDirectory = folder.path();
        std::optional<QStringList> answer;
        chooser.chooseURLs(configuration, bar, [&](const QStringList &paths) { answer = paths; });
        QVERIFY(!answer);
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), bar.data());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        // The bar's loss of the keyboard was reported (queued behind its deactivation) and did not
        // close it.
        QCoreApplication::processEvents();
        QVERIFY(bar && bar->isVisible());
        QVERIFY(shell.state.isCommandBarPresented());

        dialog->selectFile(folder.path());
        static_cast<QDialog *>(dialog.data())->accept();
        QVERIFY(answer);
        QCOMPARE(answer->size(), 1);
        QVERIFY(bar && bar->isVisible());
        shell.state.dismissCommandBar(false);
        QTRY_VERIFY(!bar);
    }

    void theSidebarIsBuiltOncePlacedOnEveryShowAndNeverTakesTheKeyboard()
    {
        Shell shell;
        // Hiding before any show stores the flag and builds nothing.
        shell.settings.set(&AppSettings::isPromptSidebarOpen, true);
        shell.sidebar.hide();
        QVERIFY(!shell.settings.settings().isPromptSidebarOpen);
        QVERIFY(!shell.sidebar.hasPanel());

        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        main.show();
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        // The stored edge is the right one until the user picks another.
        const QRect available = main.screen()->availableGeometry();
        shell.state.togglePromptSidebar();
        PromptSidebarPanel *panel = shell.sidebar.panel();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(shell.settings.settings().isPromptSidebarOpen);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Prompt Sidebar"));
        QCOMPARE(QAccessible::queryAccessibleInterface(panel)->role(), QAccessible::Window);
        QCOMPARE(QAccessible::queryAccessibleInterface(panel)->text(QAccessible::Name),
                 QStringLiteral("Prompt Sidebar"));
        QCOMPARE(panel->windowFlags() & floating, floating);
        QVERIFY(panel->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(panel->geometry(), PanelPlacement::promptSidebarFrame(available, PromptSidebarEdge::right));
        QCOMPARE(panel->cornerRadius(), 16);
        QVERIFY(!panel->mask().contains(QPoint(6, 2)));
        // A window manager keeps the states of the windows it manages, in its own words.
        const QStringList states = X11WindowHints::netWmState(panel->windowHandle());
        for (const char *state : {"_NET_WM_STATE_STICKY", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                  "_NET_WM_STATE_SKIP_PAGER"}) {
            if (!OwnDisplay::windowManagerWanted())
                QVERIFY2(states.contains(QLatin1String(state)), state);
        }
        // On screen without taking the keyboard.
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &main);

        // A stored edge moves a shown panel once it is placed again; a hidden one only on its next show.
        shell.settings.set(&AppSettings::promptSidebarEdge, PromptSidebarEdge::left);
        shell.sidebar.positionPanel();
        QCOMPARE(panel->geometry(), PanelPlacement::promptSidebarFrame(available, PromptSidebarEdge::left));

        shell.state.togglePromptSidebar();
        QVERIFY(!panel->isVisible());
        QVERIFY(!shell.settings.settings().isPromptSidebarOpen);
        shell.settings.set(&AppSettings::promptSidebarEdge, PromptSidebarEdge::right);
        QCOMPARE(panel->geometry(), PanelPlacement::promptSidebarFrame(available, PromptSidebarEdge::left));

        shell.state.togglePromptSidebar();
        QCOMPARE(shell.sidebar.panel(), panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(panel->geometry(), PanelPlacement::promptSidebarFrame(available, PromptSidebarEdge::right));
        // A second show only places it again.
        shell.sidebar.show();
        QCOMPARE(shell.sidebar.panel(), panel);
    }

    // Shown by its hot key, the sidebar takes the keyboard for its content's focus (the sidebar
    // view hands it to its search field): a keyboard-only user's way in. The key hides it again.
    void theSidebarsHotKeyGivesItTheKeyboard()
    {
        Shell shell;
        QPointer<QLineEdit> search;
        shell.sidebar.setContentMaker([&search](QWidget *parent) {
            auto *content = new QWidget(parent);
            auto *layout = new QVBoxLayout(content);
            layout->addWidget(new QPushButton(QStringLiteral("Open"), content));
            search = new QLineEdit(content);
            layout->addWidget(search);
            content->setFocusProxy(search);
            return content;
        });
        auto *backend = new FakeHotKeyGrabBackend;
        GlobalHotKey hotKeys{std::unique_ptr<HotKeyGrabBackend>(backend)};
        GlobalShortcutRegistrar registrar{shell.settings, hotKeys, shell.state};
        registrar.registerAll();
        const HotKeyCombination sidebarKeys{0x20, Qt::AltModifier | Qt::MetaModifier};

        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Another window"));
        auto *field = new QLineEdit(&main);
        main.setCentralWidget(field);
        main.show();
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        // Typed the moment the panel shows, before it has the keyboard.
        QVERIFY(backend->press(sidebarKeys));
        QTRY_VERIFY(shell.sidebar.panel() && shell.sidebar.panel()->isVisible());
        PromptSidebarPanel *panel = shell.sidebar.panel();
        xdotool({QStringLiteral("type"), QStringLiteral("notes")});
        QTRY_COMPARE(QApplication::activeWindow(), panel);
        QCOMPARE(QApplication::focusWidget(), search.data());
        QTRY_COMPARE(search->text(), QStringLiteral("notes"));
        QCOMPARE(field->text(), QString());

        // Hidden by the key, it gives the keyboard back to the window that had it.
        QVERIFY(backend->press(sidebarKeys));
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(!shell.settings.settings().isPromptSidebarOpen);
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        xdotool({QStringLiteral("type"), QStringLiteral("x")});
        QTRY_COMPARE(field->text(), QStringLiteral("x"));
        shell.sidebar.releasePanel();
    }

    // The Settings window, closed with the keys a dialog answers, gives the keyboard back to the
    // window it took it from.
    void closingSettingsGivesTheKeyboardBack_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::newRow("Escape") << QStringLiteral("Escape");
        QTest::newRow("Ctrl+W") << QStringLiteral("ctrl+w");
    }

    void closingSettingsGivesTheKeyboardBack()
    {
        QFETCH(QString, keys);
        SeededLibrary library;
        MainWindowFixture fixture(library);
        NoUpdatePresenter presenter;
        UpdateManager updates(presenter);
        AppMenuCommands commands(fixture.appState, fixture.settings, updates, AppMenuCommands::Actions{});
        MainWindowScene scene(fixture.environment(), commands);

        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Another window"));
        auto *field = new QLineEdit(&main);
        main.setCentralWidget(field);
        main.show();
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        QPointer<QWidget> settings = scene.openSettingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        xdotool({QStringLiteral("key"), keys});
        QTRY_VERIFY(!settings);
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        xdotool({QStringLiteral("type"), QStringLiteral("x")});
        QTRY_COMPARE(field->text(), QStringLiteral("x"));
    }
};

VC_OWN_DISPLAY_MAIN(tst_FloatingPanels)
#include "tst_FloatingPanels.moc"
