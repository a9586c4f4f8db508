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
#include "Utilities/linux/KeyboardKeeperProcess.h"
#include "Views/Presenters/DialogFileSelectionPanel.h"
#include "Views/ProjectSheet/ProjectDetailsSheet.h"
#include "Views/ProjectSheet/ProjectDetailsSheetController.h"
#include "Views/Settings/SettingsTab.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Settings/TransferSettingsPage.h"
#include "Views/Style/Theme.h"
#include "support/FakeHotKeyGrabBackend.h"
#include "support/InMemorySettingsStore.h"
#include "support/ModalWatchdog.h"
#include "support/SeededLibrary.h"

#include "OwnDisplay.h"
#include "ReaderOnBus.h"
#include "Views/ScreenParts.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QCompleter>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// The panels' content stands in for the real views: these tests are about the windows.
QWidget *standInContent(const QString &name, QWidget *parent)
{
    auto *content = new QWidget(parent);
    content->setObjectName(name);
    return content;
}

struct Shell {
    // The application's keyboard helper, which holds the keys typed as a panel shows.
    std::shared_ptr<KeyboardKeeperProcess> keeper =
        KeyboardKeeperProcess::start(QStringLiteral(VC_KEYBOARD_KEEPER));
    InMemorySettingsStore store;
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

// Counts the presses of one key as the application takes them in from the X server.
class KeyArrivals final : public QObject {
public:
    explicit KeyArrivals(int key) : m_key(key) { qApp->installEventFilter(this); }
    ~KeyArrivals() override { qApp->removeEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Once per press: at the window Qt delivers it to, before any control.
        if (event->type() == QEvent::KeyPress && event->spontaneous() && qobject_cast<QWindow *>(watched) &&
            static_cast<QKeyEvent *>(event)->key() == m_key)
            ++m_count;
        return false;
    }

private:
    int m_key;
    int m_count = 0;
};

template <typename T> T *shown()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

QPushButton *visibleButton(QWidget *window, const QString &name)
{
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->isVisible() && button->accessibleName() == name)
            return button;
    return nullptr;
}

// Space on `choose`, with the keyboard there: the file chooser it opens, once it is the active
// window with the keyboard in its name field; null when it did not get that far.
QFileDialog *chooserOpenedBy(QPushButton *choose)
{
    choose->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([choose] { return choose->hasFocus(); }))
        return nullptr;
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QFileDialog *dialog = nullptr;
    if (!QTest::qWaitFor(
            [&dialog] { return (dialog = shownFileDialog()) && QApplication::activeWindow() == dialog; }))
        return nullptr;
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name || !QTest::qWaitFor([name] { return QApplication::focusWidget() == name; }))
        return nullptr;
    return dialog;
}

// Types a folder's path into the chooser's name field and confirms it with Return (twice where the
// first one only entered the folder, the completion list having taken it).
void typeFolderAndConfirm(QPointer<QFileDialog> &dialog, QLineEdit *name, const QString &folder,
                          const QString &keys)
{
    xdotool({QStringLiteral("type"), folder});
    QTRY_COMPARE(name->text(), folder);
    QTRY_VERIFY(name->completer()->popup()->isVisible());
    if (!keys.isEmpty()) {
        xdotool({QStringLiteral("key"), keys});
        QTRY_VERIFY(!name->completer()->popup()->isVisible());
        QVERIFY(dialog && dialog->isVisible());
    }
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY(!dialog || QDir(dialog->directory()).canonicalPath() == QDir(folder).canonicalPath());
    if (dialog) {
        QTRY_VERIFY(!name->completer()->popup()->isVisible());
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!dialog);
    }
}

// After a chooser closed: its window is active, the button that opened it has the focus, and the
// focus arrived as one (the reader hears it last, the style draws the ring).
void checkKeyboardIsBackOn(QWidget *opener, QWidget *window, const ReaderOnBus &reader)
{
    QTRY_COMPARE(QApplication::activeWindow(), window);
    QTRY_COMPARE(QApplication::focusWidget(), opener);
    QVERIFY(opener->hasFocus());
    QVERIFY(opener->window()->isActiveWindow());
    // Still so once everything the close set off has run.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(QApplication::focusWidget(), opener);
    QCOMPARE(QApplication::activeWindow(), window);
    if (QAccessible::isActive()) {
        const QString heard = u"push button: "_s + opener->accessibleName();
        QTRY_VERIFY2(reader.settled() && reader.focused().value(reader.focused().size() - 1) == heard,
                     qPrintable(reader.focused().join(u", ")));
    }
}

class NoUpdatePresenter final : public UpdateErrorPresenter {
public:
    void present(const UpdateError &, std::function<void()> dismissed) override { dismissed(); }
};

// The app's windows over `parts`, choosing files with Qt's own dialog.
struct ScreensWithChooser {
    explicit ScreensWithChooser(ScreenParts &parts)
        : environment(environmentChoosingWith(parts, chooser)), updates(presenter),
          commands(parts.appState, parts.settings, updates, AppMenuCommands::Actions{}),
          scene(environment, commands)
    {
    }
    static ViewEnvironment environmentChoosingWith(ScreenParts &parts, DialogFileSelectionPanel &chooser)
    {
        parts.use.fileSelection = &chooser;
        return parts.environment();
    }

    DialogFileSelectionPanel chooser;
    const ViewEnvironment environment;
    NoUpdatePresenter presenter;
    UpdateManager updates;
    AppMenuCommands commands;
    MainWindowScene scene;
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
        // With a reader listening the application's bridge sends what it hears: the keyboard must
        // come back as it does without one.
        if (ReaderOnBus::available()) {
            const QString error = m_reader.start();
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        // The choosers, the project sheet and the application's alerts are driven here; a question a
        // chooser asks itself (a folder that does not exist) is answered by nobody.
        m_watchdog = std::make_unique<ModalWatchdog>([](const QWidget &modal) {
            if (qobject_cast<const QFileDialog *>(&modal) ||
                qobject_cast<const ProjectDetailsSheet *>(&modal))
                return true;
            return qobject_cast<const QMessageBox *>(&modal) &&
                   !qobject_cast<const QFileDialog *>(modal.parentWidget());
        });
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
        InMemorySettingsStore store;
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

    // A folder's path typed into the folder chooser with a keyboard (another X client, so that
    // the completion list really opens, as its own window holding the keyboard) and confirmed with
    // Return is the folder chosen: with the list open Return goes to the list, closed (Escape) to
    // the field; a row picked in the list with Down is the folder then. Never the folder the
    // dialog shows.
    void aFolderTypedIntoTheChooserIsTheOneChosen_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("wanted");
        QTest::newRow("in the folder shown, list open")
            << u"reports"_s << u"reports/weekly"_s << QString() << u"reports/weekly"_s;
        QTest::newRow("in the folder shown, list closed")
            << u"reports"_s << u"reports/weekly"_s << u"Escape"_s << u"reports/weekly"_s;
        QTest::newRow("elsewhere, list open")
            << QString() << u"reports/weekly"_s << QString() << u"reports/weekly"_s;
        QTest::newRow("elsewhere, list closed")
            << QString() << u"reports/weekly"_s << u"Escape"_s << u"reports/weekly"_s;
        QTest::newRow("a sibling starts the same, list open")
            << u"reports"_s << u"reports/weekly-old"_s << QString() << u"reports/weekly-old"_s;
        QTest::newRow("ending in a slash")
            << u"reports"_s << u"reports/weekly/"_s << QString() << u"reports/weekly"_s;
        QTest::newRow("ending in a slash, elsewhere")
            << QString() << u"reports/weekly/"_s << QString() << u"reports/weekly"_s;
        QTest::newRow("picked in the list")
            << u"reports"_s << u"reports/mon"_s << u"Down"_s << u"reports/monthly"_s;
        QTest::newRow("picked in the list, elsewhere")
            << QString() << u"reports/mon"_s << u"Down"_s << u"reports/monthly"_s;
    }

    void aFolderTypedIntoTheChooserIsTheOneChosen()
    {
        QFETCH(QString, shown);
        QFETCH(QString, typed);
        QFETCH(QString, keys);
        QFETCH(QString, wanted);
        QTemporaryDir root;
        for (const char *name : {"reports/weekly", "reports/weekly-old", "reports/monthly"})
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(name)));
        const QString folder = QDir(root.path()).filePath(wanted);

        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Settings"));
        main.setCentralWidget(new QLineEdit(&main));
        main.show();
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        DialogFileSelectionPanel chooser;
        FileSelectionPanel::OpenConfiguration configuration;
        configuration.canChooseDirectories = true;
        configuration.startingDirectory = QDir(root.path()).filePath(shown);
        QList<QStringList> answers;
        chooser.chooseURLs(configuration, &main, [&](const QStringList &paths) { answers << paths; });
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        QTRY_COMPARE(QApplication::focusWidget(), name);

        const QString path = QDir(root.path()).filePath(typed);
        xdotool({QStringLiteral("type"), path});
        QTRY_COMPARE(name->text(), path);
        QCompleter *completer = name->completer();
        QVERIFY(completer);
        // (An empty folder's path ending in "/" has nothing to offer.)
        if (!typed.endsWith(u'/'))
            QTRY_VERIFY(completer->popup()->isVisible());
        if (keys == QLatin1String("Escape")) {
            xdotool({QStringLiteral("key"), keys});
            QTRY_VERIFY(!completer->popup()->isVisible());
            QVERIFY(dialog && dialog->isVisible());
            QCOMPARE(name->text(), path);
        } else if (!keys.isEmpty()) {
            // The folder is listed on a thread of its own, and a listing that arrives resets the
            // list's row: the key is pressed again until a row is picked, each time once the press
            // before has arrived (a second one on its way would leave the row it picked).
            KeyArrivals arrived(Qt::Key_Down);
            int pressed = 0;
            QTRY_VERIFY([&] {
                if (arrived.count() < pressed)
                    return false;
                if (completer->popup()->currentIndex().isValid())
                    return true;
                if (completer->completionCount() > 0) {
                    xdotool({QStringLiteral("key"), keys});
                    ++pressed;
                }
                return false;
            }());
            // Return only once the picked row is what the field says (a completion is written
            // relative to the folder the dialog is in).
            QTRY_COMPARE(QDir::cleanPath(dialog->directory().absoluteFilePath(name->text())),
                         QDir::cleanPath(folder));
        }
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // Chosen at once, or entered with the dialog still open: then its own button confirms the
        // folder the user is in.
        QTRY_VERIFY(!answers.isEmpty() ||
                    (dialog && QDir(dialog->directory()).canonicalPath() == QDir(folder).canonicalPath()));
        if (answers.isEmpty()) {
            QTRY_VERIFY(!completer->popup()->isVisible());
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        }
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).size(), 1);
        QCOMPARE(QDir(answers.at(0).at(0)).canonicalPath(), QDir(folder).canonicalPath());
        QTRY_VERIFY(!dialog);
    }

    // Keys reach the chooser's name field through its completion list even while the
    // application's focus is not on the field (the dialog's window lost the X focus for a moment
    // on a busy display while the list was open): what is typed stays what the field says, and
    // is the folder chosen, never the names the dialog's list selected meanwhile.
    void aPathTypedWhileTheChooserIsNotFocusedStaysAsTyped()
    {
        QTemporaryDir root;
        for (const char *name : {"reports/weekly", "reports/weekly-old", "reports/monthly"})
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(name)));
        const QString folder = QDir(root.path()).filePath(u"reports/weekly"_s);
        QMainWindow main;
        main.setCentralWidget(new QLineEdit(&main));
        main.show();
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);

        DialogFileSelectionPanel chooser;
        FileSelectionPanel::OpenConfiguration configuration;
        configuration.canChooseDirectories = true;
        QList<QStringList> answers;
        chooser.chooseURLs(configuration, &main, [&](const QStringList &paths) { answers << paths; });
        QPointer<QFileDialog> dialog = shownFileDialog();
        QVERIFY(dialog);
        QTRY_COMPARE(QApplication::activeWindow(), dialog.data());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QTRY_COMPARE(QApplication::focusWidget(), name);

        // Another window has the focus while the keys arrive.
        QWidget elsewhere;
        elsewhere.setWindowTitle(u"Elsewhere"_s);
        elsewhere.show();
        elsewhere.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &elsewhere);
        QVERIFY(QApplication::focusWidget() != name);
        // Each character as the field takes a key: what the dialog hears of it is the text changed.
        for (const QChar c : folder) {
            name->insert(QString(c));
            // The dialog lists each folder reached on a thread of its own: its rows arrive between keys.
            QCoreApplication::processEvents();
        }
        QCOMPARE(name->text(), folder);

        QCoreApplication::processEvents();
        QCOMPARE(name->text(), folder);
        QTest::keyClick(name, Qt::Key_Return);
        // Chosen at once, or entered with the dialog still open: Return again confirms it.
        QTRY_VERIFY(!answers.isEmpty() ||
                    (dialog && QDir(dialog->directory()).canonicalPath() == QDir(folder).canonicalPath()));
        if (answers.isEmpty())
            QTest::keyClick(name, Qt::Key_Return);
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(QDir(answers.at(0).value(0)).canonicalPath(), QDir(folder).canonicalPath());
    }

    // The same through the Settings window, by keyboard alone, as a user changes the default
    // output folder: Storage, "Choose...", the folder's path, Return. The folder typed is the one
    // stored, and the keyboard is back on "Choose..." in the Settings window: Tab goes on from there.
    // Escape in the chooser stores nothing and gives the keyboard back the same way.
    void aFolderTypedIntoTheSettingsChooserIsStored_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("keys");
        QTest::newRow("a folder in the one stored, list open") << u"reports"_s << QString();
        QTest::newRow("a folder in the one stored, list closed") << u"reports"_s << u"Escape"_s;
        QTest::newRow("none stored yet, list open") << QString() << QString();
        QTest::newRow("cancelled") << u"reports"_s << u"cancel"_s;
    }

    void aFolderTypedIntoTheSettingsChooserIsStored()
    {
        QFETCH(QString, stored);
        QFETCH(QString, keys);
        QTemporaryDir root;
        for (const char *name : {"reports/weekly", "reports/weekly-old", "reports/monthly"})
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(name)));
        const QString folder = QDir(root.path()).filePath(u"reports/weekly"_s);
        Theme theme;
        theme.setScheme(ColorScheme::light);
        SeededLibrary library;
        ScreenParts fixture(library);
        if (!stored.isEmpty())
            fixture.settings.set(&AppSettings::defaultOutputDirectory,
                                 std::optional<QString>(QDir(root.path()).filePath(stored)));
        ScreensWithChooser screens(fixture);
        MainWindowScene &scene = screens.scene;

        QPointer<QWidget> settings = scene.openSettingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        auto *view = settings->findChild<SettingsView *>();
        QVERIFY(view);
        view->model().setSelectedTab(SettingsTab::storage);
        QPushButton *choose = nullptr;
        QTRY_VERIFY((choose = visibleButton(settings, u"Choose default output directory"_s)));
        QPointer<QFileDialog> dialog = chooserOpenedBy(choose);
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));

        const std::optional<QString> before = fixture.settings.settings().defaultOutputDirectory;
        m_reader.clear();
        if (keys == QLatin1String("cancel")) {
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            QTRY_VERIFY(!dialog);
            QCOMPARE(fixture.settings.settings().defaultOutputDirectory, before);
        } else {
            typeFolderAndConfirm(dialog, name, folder, keys);
            QTRY_COMPARE(fixture.settings.settings().defaultOutputDirectory.value_or(QString()), folder);
        }
        QVERIFY(settings);
        checkKeyboardIsBackOn(choose, settings, m_reader);
        // Tab really moves on from there: the X server's focus is in the window too.
        QPushButton *clear = visibleButton(settings, u"Clear default output directory"_s);
        QVERIFY(clear);
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        QTRY_COMPARE(QApplication::focusWidget(), clear);
        settings->close();
        QTRY_VERIFY(!settings);
    }

    // The project sheet's folder button, over the main window: chosen or cancelled, the sheet has
    // the keyboard again on that button and stays open with what the user typed (Escape then
    // would throw the whole sheet away).
    void aFolderChosenFromTheProjectSheetGivesItTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled") << true;
    }

    void aFolderChosenFromTheProjectSheetGivesItTheKeyboardBack()
    {
        QFETCH(bool, cancel);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(u"artifacts"_s));
        const QString folder = QDir(root.path()).filePath(u"artifacts"_s);
        Theme theme;
        theme.setScheme(ColorScheme::light);
        SeededLibrary library;
        ScreenParts fixture(library);
        fixture.use.theme = &theme;
        ScreensWithChooser screens(fixture);
        MainWindowScene &scene = screens.scene;
        QMainWindow *main = scene.openMainWindow();
        QVERIFY(main);
        QTRY_COMPARE(QApplication::activeWindow(), main);

        auto *plus = main->findChild<QAbstractButton *>(QStringLiteral("newProjectButton"));
        QVERIFY(plus);
        plus->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(plus->hasFocus());
        xdotool({QStringLiteral("key"), QStringLiteral("space")});
        QPointer<ProjectDetailsSheet> sheet;
        QTRY_VERIFY((sheet = shown<ProjectDetailsSheet>()));
        QTRY_COMPARE(QApplication::activeWindow(), sheet.data());
        QTRY_VERIFY(sheet->nameField()->hasFocus());
        xdotool({QStringLiteral("type"), QStringLiteral("Archive")});
        QTRY_COMPARE(sheet->nameField()->text(), u"Archive"_s);
        QPushButton *choose = sheet->chooseButton();
        QPointer<QFileDialog> dialog = chooserOpenedBy(choose);
        QVERIFY(dialog);
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));

        m_reader.clear();
        if (cancel) {
            xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            QTRY_VERIFY(!dialog);
            QVERIFY(!sheet->controller()->hasArtifactFolder());
        } else {
            typeFolderAndConfirm(dialog, name, folder, QString());
            QTRY_VERIFY(sheet->controller()->hasArtifactFolder());
            QCOMPARE(sheet->controller()->edited().artifactFolderPath.value_or(QString()), folder);
        }
        QVERIFY(sheet && sheet->isVisible());
        checkKeyboardIsBackOn(choose, sheet, m_reader);
        // The keys go to the sheet: Tab moves on from the button.
        xdotool({QStringLiteral("key"), QStringLiteral("Tab")});
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget() != choose);
        QCOMPARE(QApplication::focusWidget()->window(), sheet.data());
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), u"Archive"_s);
        sheet->reject();
        QTRY_VERIFY(!sheet || !sheet->isVisible());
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

        // Typed the moment the panel shows, before it has the keyboard: they wait for it. They wait
        // half a second at most, the application's and the keyboard helper's limit (the desktop's
        // keyboard is never held longer): when the application has not given the panel the keyboard
        // by then (a machine this busy), they go on whole, in order, to the window they were typed
        // in. Such a round says nothing about the panel and is played again.
        PromptSidebarPanel *panel = nullptr;
        int rounds = 0;
        for (bool reached = false; !reached; ++rounds) {
            QVERIFY2(rounds < 5, "the letters never waited for the panel");
            if (panel) {
                QVERIFY(backend->press(sidebarKeys));
                QTRY_VERIFY(!panel->isVisible());
                QTRY_COMPARE(QApplication::activeWindow(), &main);
                field->clear();
                search->clear();
            }
            QVERIFY(backend->press(sidebarKeys));
            QTRY_VERIFY(shell.sidebar.panel() && shell.sidebar.panel()->isVisible());
            panel = shell.sidebar.panel();
            xdotool({QStringLiteral("type"), QStringLiteral("notes")});
            QTRY_COMPARE(QApplication::activeWindow(), panel);
            QCOMPARE(QApplication::focusWidget(), search.data());
            QTRY_VERIFY2(search->text() == u"notes"_s || field->text() == u"notes"_s,
                         qPrintable(u"the panel's field has \""_s + search->text() +
                                    u"\", the window's \""_s + field->text() + u'"'));
            QVERIFY2(search->text().isEmpty() || field->text().isEmpty(), "the letters were split");
            reached = search->text() == u"notes"_s;
            if (!reached)
                qInfo("round %d: the letters went to the window they were typed in", rounds + 1);
        }

        // Hidden by the key, it gives the keyboard back to the window that had it.
        QVERIFY(backend->press(sidebarKeys));
        QTRY_VERIFY(!panel->isVisible());
        QVERIFY(!shell.settings.settings().isPromptSidebarOpen);
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        xdotool({QStringLiteral("type"), QStringLiteral("x")});
        QTRY_COMPARE(field->text(), QStringLiteral("x"));
        shell.sidebar.releasePanel();
    }

    // The Transfer tab's actions by keyboard alone: Space on the action, a path typed into the
    // chooser, Return; the transfer runs (its buttons turned off meanwhile) and its alert is
    // closed with Return. The keyboard is back on the action that started it, and the reader
    // hears that button last: a second Space repeats the action, never starts another one.
    void theKeyboardComesBackToTheTransferActionStarted()
    {
        QTemporaryDir folder;
        QFile package(folder.filePath(u"library.zip"_s));
        QVERIFY(package.open(QIODevice::WriteOnly));
        package.close();
        Theme theme;
        theme.setScheme(ColorScheme::light);
        SeededLibrary library;
        ScreenParts fixture(library);
        ScreensWithChooser screens(fixture);
        QPointer<QWidget> settings = screens.scene.openSettingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        auto *view = settings->findChild<SettingsView *>();
        QVERIFY(view);
        view->model().setSelectedTab(SettingsTab::transfer);
        TransferSettingsPage *page = nullptr;
        QTRY_VERIFY((page = settings->findChild<TransferSettingsPage *>()) && page->isVisible());

        const QList<std::pair<QPushButton *, QString>> actions{
            {page->exportButton(), folder.filePath(u"exported.zip"_s)},
            {page->runHistoryButton(), folder.filePath(u"history.csv"_s)},
            {page->importButton(), package.fileName()},
        };
        for (const auto &[action, path] : actions) {
            const QString name = action->text().remove(u'&');
            QPointer<QFileDialog> dialog = chooserOpenedBy(action);
            QVERIFY2(dialog, qPrintable(name));
            auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            // A save dialog suggests a name: the typed path replaces it.
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
            xdotool({QStringLiteral("type"), path});
            QTRY_COMPARE(field->text(), path);
            if (QWidget *list = field->completer()->popup(); list->isVisible()) {
                xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
                QTRY_VERIFY(!list->isVisible());
            }
            m_reader.clear();
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            QTRY_VERIFY(!dialog);
            // The outcome's alert, closed by keyboard too.
            QPointer<QMessageBox> alert;
            QTRY_VERIFY((alert = shown<QMessageBox>()) && QApplication::activeWindow() == alert);
            QVERIFY2(!alert->text().contains(u"Failed"_s), qPrintable(alert->text()));
            xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            QTRY_VERIFY(!alert || !alert->isVisible());

            QTRY_COMPARE(QApplication::activeWindow(), settings.data());
            QTRY_VERIFY2(QApplication::focusWidget() == action,
                         qPrintable(name + u" gave the keyboard to "_s +
                                    (QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                                 : u"nothing"_s)));
            QVERIFY(action->isEnabled());
            if (QAccessible::isActive()) {
                const QString heard = u"push button: "_s + name;
                QTRY_VERIFY2(m_reader.settled() &&
                                 m_reader.focused().value(m_reader.focused().size() - 1) == heard,
                             qPrintable(m_reader.focused().join(u", ")));
            }
        }
        settings->close();
        QTRY_VERIFY(!settings);
    }

    // An outcome that arrives while the user types in another window leaves the keyboard there: its
    // alert opens once they come back to Settings, and after OK the keyboard is where it was there.
    void anOutcomeWhileTheUserIsElsewhereWaitsForThem()
    {
        QTemporaryDir folder;
        SeededLibrary library;
        ScreenParts fixture(library);
        NoUpdatePresenter presenter;
        UpdateManager updates(presenter);
        AppMenuCommands commands(fixture.appState, fixture.settings, updates, AppMenuCommands::Actions{});
        MainWindowScene scene(fixture.environment(), commands);
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Another window"));
        auto *field = new QLineEdit(&main);
        main.setCentralWidget(field);
        main.show();

        QPointer<QWidget> settings = scene.openSettingsWindow();
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        auto *view = settings->findChild<SettingsView *>();
        QVERIFY(view);
        view->model().setSelectedTab(SettingsTab::transfer);
        TransferSettingsPage *page = nullptr;
        QTRY_VERIFY((page = settings->findChild<TransferSettingsPage *>()) && page->isVisible());
        page->runHistoryButton()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(page->runHistoryButton()->hasFocus());
        view->model().exportRunHistoryCSV();

        // The user goes on in the other window while the export runs.
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);
        field->setFocus();
        fixture.fileSelection.confirm({folder.filePath(u"history.csv"_s)});
        QTRY_VERIFY(view->model().exportAlert());
        xdotool({QStringLiteral("type"), QStringLiteral("hello world")});
        QTRY_COMPARE(field->text(), QStringLiteral("hello world"));
        QCoreApplication::processEvents();
        QCOMPARE(QApplication::activeWindow(), &main);
        QVERIFY(!shown<QMessageBox>());

        // Back in Settings, the outcome is told, and OK gives the keyboard back to the control that
        // has it there (the action turned itself off while it ran).
        QPointer<QWidget> control = settings->focusWidget();
        QVERIFY(control);
        settings->activateWindow();
        QPointer<QMessageBox> alert;
        QTRY_VERIFY((alert = shown<QMessageBox>()) && QApplication::activeWindow() == alert);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QTRY_VERIFY(!alert || !alert->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), settings.data());
        QTRY_COMPARE(QApplication::focusWidget(), control.data());
        QCOMPARE(field->text(), QStringLiteral("hello world"));
        settings->close();
        QTRY_VERIFY(!settings);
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
        ScreenParts fixture(library);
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

private:
    ReaderOnBus m_reader;
    std::unique_ptr<ModalWatchdog> m_watchdog;
};

VC_OWN_DISPLAY_MAIN(tst_FloatingPanels)
#include "tst_FloatingPanels.moc"
