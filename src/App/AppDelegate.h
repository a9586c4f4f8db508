#pragma once

#include "Utilities/CancellationToken.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

class AppEnvironment;
class MonotonicClock;
class GlobalShortcutRegistrar;
class OtherInstanceTerminator;

// The launch and the end of the copy that holds the single-instance lock, over its service graph.
// The lock, the hand-over listener, the library's alerts and the main window are main()'s; this
// object runs what follows them (launch()) and what precedes the graph's destruction (terminate()).
// GUI thread only.
class AppDelegate final : public QObject {
    Q_OBJECT

public:
    // The steps that reach outside the process; tests replace them.
    struct Steps {
        // Asks older copies to quit; whether there was one. By default OtherInstanceTerminator.
        std::function<bool()> terminateOtherInstances;
        // Removes the temporary libraries that no running copy uses (by default those in the
        // temporary folder whose database nobody has open).
        std::function<void()> removeTemporaryLibraries;
        // Moves into place the files of killed imports that the library names (only on the user's
        // own library: on a temporary or fresh one what they staged stays for a later start), then
        // removes what those imports left in the attachment store and the temporary folder and what
        // exports that died midway left beside their destinations (by default on a pool thread: it
        // reads folders and may remove large trees; quitting stops it, and the next start goes on).
        std::function<void()> removeUnfinishedTransfers;
        // Removes the private temporary folders that tool runs of a copy no longer running left
        // (by default on a pool thread).
        std::function<void()> removeToolTemporaryFolders;
        // How long older copies get to let go of their files before recovery and the watcher.
        std::chrono::milliseconds othersQuitWait{1000};
        // What that wait and the forced quit of older copies are timed on; the system's when none.
        const MonotonicClock *clock = nullptr;
    };

    explicit AppDelegate(AppEnvironment &environment, QObject *parent = nullptr);
    AppDelegate(AppEnvironment &environment, Steps steps, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Asks older copies to quit, refreshes every profile's availability, listens for clicks on
    // failure notifications, registers the hot keys (and again whenever their settings change) and
    // shows the prompt sidebar when it was left open; then, one turn later (and after the wait when
    // older copies were asked to quit), marks the runs a previous process left open as cancelled,
    // starts the folder watcher, removes leftover temporary libraries, unfinished exports and
    // imports and the tools' temporary folders, and emits launchFinished.
    void launch();
    bool hasFinishedLaunching() const { return m_finished; }

    // The termination steps: the folder watcher stops, the hot keys go, the shortcut settings are no
    // longer followed. Then every run is brought to its final state and the backend pool drained
    // (waiting at most `drain`). The graph may be destroyed afterwards; the lock goes after that.
    void terminate(std::chrono::milliseconds drain = std::chrono::milliseconds(5000));

    // The default removal: the temporary libraries in `temporaryFolder` none of whose files any
    // process has open (this one's own included).
    static void removeUnusedTemporaryLibraries(const QString &temporaryFolder);

Q_SIGNALS:
    // Recovery has run and the watcher has started.
    void launchFinished();

private:
    void finishLaunching();

    AppEnvironment &m_environment;
    Steps m_steps;
    const MonotonicClock &m_clock;
    std::unique_ptr<OtherInstanceTerminator> m_terminator;
    std::unique_ptr<GlobalShortcutRegistrar> m_shortcuts;
    CancellationToken m_quitting;
    bool m_launched = false;
    bool m_finished = false;
    bool m_terminated = false;
};
