/*
 * Runs a private Xvfb and, if the environment asks for it, openbox on top. The constructor calls
 * startServer() first because startWindowManager() connects through the DISPLAY value that
 * startServer() sets. Either step leaves its failure text in m_error, and a child already started
 * stays recorded in its pid field, so the destructor ends it, manager before server.
 */
#include "OwnDisplay.h"

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

extern char **environ;

namespace {

// Bounds each single poll, not the whole wait: every arrival of data starts a new 20 seconds.
constexpr int startLimitMs = 20000;

// Looks argv[0] up on PATH and passes on the current environment. Returns 0 on failure, the same
// value the pid fields use for "no process"; argv must end with nullptr.
pid_t spawn(const char *const *argv, posix_spawn_file_actions_t *actions = nullptr)
{
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, const_cast<char *const *>(argv), environ) != 0)
        return 0;
    return pid;
}

// Asks the child to end, then reaps it so no zombie stays. The guard matters because kill() with
// pid 0 would signal the test's own process group; clearing pid makes a second call do nothing.
void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    pid = 0;
}

// The 0 lets the server create the atom if nobody has used the name yet, as may be the case before
// openbox starts.
xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

xcb_window_t windowProperty(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property)
{
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t value = 0;
    // A missing property, another type or a vanished window all end up as 0. One 32-bit item has a
    // length of 4 bytes.
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

} // namespace

bool OwnDisplay::windowManagerWanted()
{
    return qgetenv("VC_TEST_WINDOW_MANAGER") == "openbox";
}

OwnDisplay::OwnDisplay()
{
    // A failed server start skips the manager, so m_error keeps the server's message.
    if (startServer() && windowManagerWanted())
        startWindowManager();
}

OwnDisplay::~OwnDisplay()
{
    stop(m_manager);
    stop(m_server);
}

bool OwnDisplay::startServer()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    // The server writes its display number to the descriptor it is given, once it accepts clients.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    // It reports each display number it found taken on its way. Neither stream stays tied to the
    // test's output, so a crashed test's leftover server cannot hold its runner waiting.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char *const argv[] = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                                "1280x800x24", "-nolisten",  "tcp", nullptr};
    m_server = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (m_server == 0) {
        ::close(fds[0]);
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    QByteArray number;
    pollfd readable{fds[0], POLLIN, 0};
    char buffer[32];
    // The number may come in pieces, such as "1" and then "2\n", so only the newline completes it.
    // If Xvfb exits early, read() returns 0, since this process has closed its own write end, and
    // the loop ends without waiting out the limit.
    while (!number.endsWith('\n') && ::poll(&readable, 1, startLimitMs) > 0) {
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, got);
    }
    ::close(fds[0]);
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb named no display");
        return false;
    }
    // "12\n" becomes ":12". Children spawned later inherit it too.
    qputenv("DISPLAY", ":" + number.trimmed());
    return true;
}

bool OwnDisplay::startWindowManager()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        m_error = QStringLiteral("cannot connect to the test's own X server");
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // Watch the root's properties before the manager starts, so its check window cannot be missed.
    const quint32 events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &events);
    // Waiting for this reply also flushes the event mask request queued above, so the server has
    // it before openbox is spawned.
    const xcb_atom_t check = atom(connection, "_NET_SUPPORTING_WM_CHECK");

    const char *const argv[] = {"openbox", "--sm-disable", nullptr};
    // Its complaint about a missing menu file says nothing about the tests.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    m_manager = spawn(argv, &actions);
    posix_spawn_file_actions_destroy(&actions);
    if (m_manager == 0) {
        xcb_disconnect(connection);
        m_error = QStringLiteral("openbox did not start");
        return false;
    }
    // The manager runs once the root names its check window and that window names itself.
    bool running = false;
    pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (!running) {
        const xcb_window_t window = windowProperty(connection, root, check);
        running = window != 0 && windowProperty(connection, window, check) == window;
        if (running)
            break;
        // Waiting for the replies above may already have moved events from the socket into xcb's
        // queue, where poll() cannot see them. The queue is therefore checked first, and each
        // event taken leads to another look at the properties.
        xcb_generic_event_t *event = xcb_poll_for_event(connection);
        if (!event && ::poll(&readable, 1, startLimitMs) <= 0)
            break;
        std::free(event);
    }
    xcb_disconnect(connection);
    if (!running)
        m_error = QStringLiteral("openbox did not take the display");
    return running;
}
