// vellumcraft-keyboard: the application's global hot keys and the keys typed right after them.
#include "Utilities/linux/KeyboardKeeper.h"

#include <cstdio>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <xcb/xcb.h>

int main()
{
    // Dies with the application, even one killed before it could close the input.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        return 1;
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) | O_NONBLOCK);

    int screenNumber = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fputs("vellumcraft-keyboard: cannot connect to the X server\n", stderr);
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return 1;
    KeyboardKeeper keeper(connection, screens.data->root, STDIN_FILENO, STDOUT_FILENO);
    const int status = keeper.run();
    xcb_disconnect(connection);
    return status;
}
