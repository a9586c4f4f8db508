#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

// Turns SIGTERM (logout, a newer copy asking this one to quit) and SIGINT (Ctrl+C) into a quit on
// the GUI thread, so that the application ends through its ordinary shutdown. The signal handler
// only writes to a pipe; whichever event loop runs reads it, a modal dialog's as well as the main
// one. One per process.
class QuitSignalHandler : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalHandler(QObject *parent = nullptr);
    // Catches both signals from now on, before any event loop can exist (the library starts opening
    // before the application object, and its failure may already be on screen when a signal comes).
    // A signal caught meanwhile waits in the pipe for the handler object, whose first loop reads it.
    static void catchEarly();
    // The pipe's read end, readable while a caught signal waits for the handler to read it; -1 when
    // signals are not caught. For waits before any event loop runs (a launch waiting for the copy
    // that holds the lock), which poll it beside what they wait for and leave the byte in place.
    static int pendingRequestDescriptor();
    // Blocks for at most `timeout` or until a quit signal is pending, whichever comes first; true
    // when one is. Reads nothing: the handler's loop still sees the request.
    static bool waitForPendingRequest(std::chrono::milliseconds timeout);
    // Restores the default handling of both signals.
    ~QuitSignalHandler() override;

    bool isInstalled() const { return m_notifier != nullptr; }
    bool wasRequested() const { return m_requested; }

    // Runs the application's main loop; after a request that came before it, returns at once.
    int exec();

Q_SIGNALS:
    // Before quit() is called; the signal's number.
    void quitRequested(int signal);

private:
    void onReadable();
    // Closes open modal dialogs and menus and ends every running loop, nested ones included.
    static void endModalLoops();

    bool m_requested = false;

    QSocketNotifier *m_notifier = nullptr;
};
