#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (logout, a newer copy asking this one to quit) and SIGINT (Ctrl+C) into
// QCoreApplication::quit() on the GUI thread, so that the application ends through its ordinary
// shutdown. The signal handler only writes to a pipe; the event loop reads it. One per process.
class QuitSignalHandler : public QObject {
    Q_OBJECT

public:
    explicit QuitSignalHandler(QObject *parent = nullptr);
    // Restores the default handling of both signals.
    ~QuitSignalHandler() override;

    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // Before quit() is called; the signal's number.
    void quitRequested(int signal);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
