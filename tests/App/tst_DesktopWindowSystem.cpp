// The navigation state over the real window system of the test session's X server. No window
// manager runs there, so the test's own X connection plays the other application and the window
// manager's part of _NET_ACTIVE_WINDOW.
#include "App/CommandBarPanelWindow.h"
#include "App/DesktopCommandBarPanelFactory.h"
#include "App/DesktopWindowSystem.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/CommandBarPanel.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "support/InMemorySettingsStore.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

// Returns once the server has handled every request made on `connection` before.
void roundTrip(xcb_connection_t *connection)
{
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

class NoSidebar final : public PromptSidebarWindowManager {
public:
    void show() override {}
    void hide() override {}
};

// Another X client: it owns a window and keeps the root's _NET_ACTIVE_WINDOW, as a window manager
// would, and reads the activation requests sent to the root window.
class OtherApplication {
public:
    OtherApplication() : m_connection(xcb_connect(nullptr, nullptr))
    {
        xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_root = screen->root;
        const quint32 rootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &rootEvents);
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 200, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        const char name[] = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, quint16(std::strlen(name)), name), nullptr);
        m_activeAtom = atom->atom;
        std::free(atom);
        xcb_flush(m_connection);
    }
    ~OtherApplication()
    {
        setActive(XCB_NONE);
        xcb_disconnect(m_connection);
    }

    quint32 window() const { return m_window; }

    void setActive(quint32 window)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_activeAtom, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        sync();
    }

    void destroyWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        sync();
    }

    // A round trip: the server has carried out every earlier request of this client.
    void sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

    // The window that has the input focus now.
    quint32 inputFocus()
    {
        xcb_get_input_focus_reply_t *focus =
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
        const quint32 window = focus ? focus->focus : 0;
        std::free(focus);
        return window;
    }

    struct Request {
        quint32 window = 0;
        quint32 source = 0;
    };
    // The _NET_ACTIVE_WINDOW requests this process has sent so far: its queued work done, its X
    // requests through, and the server's events before that in this client's queue.
    QList<Request> activationRequests()
    {
        QList<Request> requests;
        for (int round = 0; round < 2; ++round) {
            QCoreApplication::processEvents();
            roundTrip(qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection());
            roundTrip(m_connection);
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    if (message->type == m_activeAtom)
                        requests.append({message->window, message->data.data32[0]});
                }
                std::free(event);
            }
        }
        return requests;
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_window_t m_window;
    xcb_atom_t m_activeAtom;
};

struct Shell {
    InMemorySettingsStore store;
    SettingsService settings{store};
    NoSidebar sidebar;
    // A bare widget stands in for the command-bar view: these tests are about the window.
    DesktopCommandBarPanelFactory panels{[](AppState &, QWidget *parent) { return new QWidget(parent); }};
    DesktopWindowSystem windows;
    AppState state{settings, sidebar, panels, windows};
};

QWidget *activePanel()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (widget->isVisible() && widget->windowTitle() == CommandBarPanelWindow::title())
            return widget;
    }
    return nullptr;
}

} // namespace

class tst_DesktopWindowSystem : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft"));
    }

    void closingTheCommandBarGivesTheKeyboardBackToTheOtherApplication()
    {
        OtherApplication other;
        other.setActive(other.window());
        Shell shell;

        shell.state.toggleCommandBar();
        QWidget *panel = activePanel();
        QVERIFY(panel);
        QCOMPARE(panel->windowTitle(), QStringLiteral("Run a prompt"));
        QCOMPARE(panel->size(), QSize(960, 600));
        QCOMPARE(shell.state.commandBarPreviousWindow(), WindowSystem::ForeignWindow(other.window()));

        // The window manager hands the keyboard to the panel.
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        other.setActive(quint32(panel->winId()));

        shell.state.toggleCommandBar();
        QTRY_VERIFY(!activePanel());
        const auto requests = other.activationRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.at(0).window, other.window());
        QCOMPARE(requests.at(0).source, 2u); // as a pager asks
        // No window manager says it answers such requests here: the focus is set directly.
        QCOMPARE(other.inputFocus(), other.window());
    }

    void nothingIsRestoredWhenThisApplicationWasActive()
    {
        OtherApplication other;
        Shell shell;
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        other.setActive(quint32(main.winId()));

        shell.state.toggleCommandBar();
        QCOMPARE(shell.state.commandBarPreviousWindow(), 0u);
        shell.state.toggleCommandBar();
        QVERIFY(other.activationRequests().isEmpty());
    }

    void aWindowThatWentAwayIsNotAskedFor()
    {
        OtherApplication other;
        other.setActive(other.window());
        Shell shell;
        shell.state.toggleCommandBar();
        QCOMPARE(shell.state.commandBarPreviousWindow(), WindowSystem::ForeignWindow(other.window()));
        other.destroyWindow();
        shell.state.toggleCommandBar();
        QVERIFY(other.activationRequests().isEmpty());
    }

    void theMainWindowIsNeverAPanelOrAnAlert()
    {
        DesktopWindowSystem windows;
        QWidget panel(nullptr, Qt::Tool);
        panel.setWindowTitle(QStringLiteral("Vellumcraft"));
        QDialog alert;
        alert.setWindowTitle(QStringLiteral("Vellumcraft"));
        alert.show();
        QVERIFY(!windows.raiseMainWindow());
        QVERIFY(!panel.isVisible());

        QMainWindow other;
        other.setWindowTitle(QStringLiteral("Settings"));
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        main.showMinimized();
        QVERIFY(windows.raiseMainWindow());
        QCOMPARE(DesktopWindowSystem::mainWindow(), &main);
        QVERIFY(main.isVisible());
        QVERIFY(!(main.windowState() & Qt::WindowMinimized));
        QVERIFY(!other.isVisible());
    }

    void aClosedMainWindowIsShownAgain()
    {
        DesktopWindowSystem windows;
        QMainWindow main;
        main.setWindowTitle(QStringLiteral("Vellumcraft"));
        main.show();
        main.close();
        QVERIFY(!main.isVisible());
        QVERIFY(windows.raiseMainWindow());
        QVERIFY(main.isVisible());
    }
};

QTEST_MAIN(tst_DesktopWindowSystem)
#include "tst_DesktopWindowSystem.moc"
