#pragma once

#include <QObject>

class QDBusServiceWatcher;

// Watches the session bus for a StatusNotifierItem tray (KDE, Xfce, GNOME's AppIndicator
// extension ...): its watcher's name appearing, and a tray host registering with that watcher.
class StatusNotifierWatch final : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifierWatch(QObject *parent = nullptr);
    ~StatusNotifierWatch() override;

    // False without a session bus: then nothing is ever reported.
    bool isWatching() const { return m_service != nullptr; }
    // Whether a watcher is there and a tray host has registered with it: what Qt asks, once, before
    // it uses the bus's tray. Panels own the watcher's name a moment before their host registers.
    static bool hostRegistered();

Q_SIGNALS:
    // The watcher appeared or a host registered: ask hostRegistered() again.
    void trayMayHaveAppeared();

private Q_SLOTS:
    void hostRegistrationSeen();

private:
    QDBusServiceWatcher *m_service = nullptr;
};
