#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

struct xcb_connection_t;
struct xcb_key_press_event_t;

// The keyboard side of global hot keys, run as a small program of its own (vellumcraft-keyboard)
// beside the application, which speaks to it over its standard input and output. It holds the
// passive key grabs, and the freeze of the keyboard a hot key's press starts: the keys typed next
// wait in the X server until the window shown for the press has the input focus, so none reaches the
// window that had it and none overtakes another. Being a process of its own, it lets go within
// holdLimitMs whatever the application does: busy, hung or stopped, the application can never make
// the desktop's keyboard wait on it for longer. It runs in a session of its own, so that job control
// (Ctrl+Z in the application's terminal) never stops it with the application, and it ends with its
// input (the application closed it or died) and with the thread that started it.
//
// Requests, one line each, numbered by the application; each answer echoes the number of the request
// it answers, so an answer that comes late is never taken for another's:
//   grab <n> <id> <keysym> <modifiers> [<window>]
//                                       -> grabbed <n> <id> | nokey <n> <id> | refused <n> <id> <X error>
//                                       on the root window, or only while <window> has the focus (a key
//                                       that closes a window: the keys typed after it wait until the
//                                       window that gets the keyboard next has it)
//   release <n> <id>                    -> released <n> <id> (a hold named for its press goes on)
//   hold <n> <window>   keys wait for <window> until it has the input focus (at most holdLimitMs)
//                                       -> held <n> | free <n> (it has the focus, or another client
//                                          the keyboard)
//   unhold <n> <window> a hold for <window> ends now -> free <n>
// Notices, never answered:
//   handled <press>     the application ran the actions of press <press>
// Reports: pressed <id> <X time> <press>
//          expired <press>  the limit passed before the application answered the press; the keys typed
//                           since went where they went before it, so the application drops the press
//                           (a key grabbed on a window goes on to that window itself, before them)
class KeyboardKeeper {
public:
    static constexpr int holdLimitMs = 500;

    KeyboardKeeper(xcb_connection_t *connection, std::uint32_t root, int input, int output);
    // Serves until the input ends; the exit status.
    int run();

private:
    struct Grab {
        std::vector<std::uint8_t> keycodes;
        std::uint16_t modifiers = 0; // X modifier mask without Lock and Mod2
        std::uint32_t window = 0;    // 0: the root window, a global hot key
    };
    enum class Freeze {
        none,
        press, // a grabbed key's press froze the keyboard
        hold,  // this program's own keyboard grab froze it
    };

    void handleEvents();
    void handleKey(const xcb_key_press_event_t &key, bool press);
    void handleLine(const std::string &line);
    // Answers with `answer` when it is not empty.
    void grab(std::uint32_t id, std::uint32_t keysym, std::uint16_t modifiers, std::uint32_t window,
              const std::string &answer);
    void release(std::uint32_t id, const std::string &answer = {});
    void hold(std::uint32_t window);
    void thaw();
    // Lets the keyboard go on after a key event, unless this program keeps it frozen on purpose.
    void letGo();
    // The limit passed: a press nothing was shown for is dropped by the application.
    void expire();
    // Sends a key the grab brought here (typed while the hot key was still down) to the focused window.
    void forward(const xcb_key_press_event_t &key);
    std::uint32_t inputFocus();
    void watchFocus(std::uint32_t window, bool watch);
    void say(const std::string &line);

    xcb_connection_t *m_connection;
    std::uint32_t m_root;
    int m_input;
    int m_output;
    std::string m_received;
    std::map<std::uint32_t, Grab> m_grabs;
    std::set<std::uint8_t> m_down; // grabbed keys that are held now
    std::map<std::uint8_t, std::uint32_t>
        m_lastReleaseTime; // repeats of a server without detectable auto-repeat
    Freeze m_freeze = Freeze::none;
    std::uint64_t m_press = 0;     // the number of the last press
    std::uint32_t m_pressedId = 0; // and its grab
    // That press when it was a window's key (an X key event, 32 bytes): sent on to the window should
    // the limit pass before the application answers it.
    std::array<char, 32> m_windowPress{};
    bool m_windowPressed = false;
    bool m_answered = true;       // a hold or its actions' end came since that press
    unsigned int m_ungrabbed = 0; // the request that ended the last hold's keyboard grab
    std::uint32_t m_target = 0;   // the window the frozen keys wait for, 0 while none was named
    std::chrono::steady_clock::time_point m_deadline;
};
