// Launching the built application (or the bare window beside it) as a child on a private desktop:
// an Xvfb display, a session bus and an unlocked keyring, all started here. The launcher watches the
// display through X11 for the child's first window map and its first paint (the DAMAGE extension
// on the root window), pings the mapped window to see how soon its GUI thread answers, and reads
// the child's resident memory. Shared by bench_Startup and
// bench_Memory.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace bench {

// The programs launched; set by bench/CMakeLists.txt. VC_BENCH_APP names another build of the
// application (an earlier commit's, say) to launch instead.
QString applicationProgram();
QString bareWindowProgram();

// The large library both benchmarks launch on.
constexpr int largeLibraryPrompts = 10'000;
constexpr int largeLibraryRuns = 100'000;

// Xvfb (not reset when its last client goes, so launches in a row all find it), a session bus and an unlocked
// keyring whose files stay in `keyringHome` (so the prepared library's key survives between runs). This
// process uses the same bus from then on.
class DesktopSession {
public:
    explicit DesktopSession(const QString &keyringHome);
    ~DesktopSession();

    QString display;
    QString busAddress;
    const char *error = nullptr;

private:
    QTemporaryDir m_runtime;
    QProcess m_xvfb;
    QProcess m_bus;
    QProcess m_keyring;
};

// One home for launched programs: data, configuration and cache folders, kept between launches so
// that only the first launch does first-launch work.
struct Home {
    QString root;

    QString data() const { return root + QStringLiteral("/data"); }
    QString config() const { return root + QStringLiteral("/config"); }
    QString cache() const { return root + QStringLiteral("/cache"); }
};

// The home `name` in the folder kept between runs (in the build tree): "bare", "empty" or "large".
Home keptHome(const char *name);

// What a launch benchmark's main does before its runs, with the application's names set: starts
// the desktop (its keyring kept between runs), fills the "large" home's library once, and empties
// the "empty" home so that the first launch of the run makes it under the key the keyring holds
// now. Null, after saying why on stderr, when any of it fails.
std::unique_ptr<DesktopSession> prepareLaunches(const char *benchmark);

// One launch of `program` on `home`, watched on the session's display. Ends the child (SIGTERM, as
// a logout does) when it goes. With a `derivationLog`, the child appends a byte to it per key
// derivation.
class Launch {
public:
    Launch(const DesktopSession &session, const QString &program, const Home &home,
           const QString &derivationLog = QString());
    ~Launch();
    Launch(const Launch &) = delete;
    Launch &operator=(const Launch &) = delete;

    qint64 pid() const { return m_child.processId(); }

    // Milliseconds from the start to the child's first map of a managed top-level window; -1 when
    // none came within `timeoutMs` or the child ended.
    double waitForMap(int timeoutMs = 30000);

    // Milliseconds from the start to the first drawing on the screen once a window mapped: Qt
    // creates its windows without a background, so this is the child's first paint of its
    // window. -1 when nothing was drawn within `timeoutMs` or the child ended.
    double waitForFirstPaint(int timeoutMs = 30000);

    // Pings the mapped window every `intervalMs` (the window manager's _NET_WM_PING, answered by
    // the child's GUI thread) for `durationMs` after the map, and gives the longest time in
    // milliseconds without an answer; -1 when nothing was mapped.
    double longestPingGap(int durationMs = 3000, int intervalMs = 10);

    // The child's resident set in KiB, from /proc/<pid>/smaps_rollup; 0 when it cannot be read.
    qint64 residentKiB() const;

private:
    double elapsed() const { return m_clock.nsecsElapsed() / 1e6; }
    void waitForEvent(int timeoutMs);
    // Notes a map or the first drawing after it; frees `event`.
    void note(xcb_generic_event_t *event);
    bool watchDrawing();
    xcb_atom_t atom(const char *name);

    QTemporaryDir m_runtime;
    QProcess m_child;
    QElapsedTimer m_clock;
    xcb_connection_t *m_x = nullptr;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    uint8_t m_damageNotify = 0; // 0: the server has no DAMAGE extension
    double m_mapped = -1;
    double m_painted = -1;
};

// The first launch of `program` on a home does the first-launch work (a new library, settings):
// run once per program and home, unmeasured, before the measured ones.
void warmUp(const DesktopSession &session, const QString &program, const Home &on);

// The median of `values`; 0 for none.
double median(std::vector<double> values);

} // namespace bench
