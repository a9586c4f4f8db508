#pragma once

#include "Services/Shell/AccessibilityAnnouncer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

// Announces through Qt's accessibility bridge. Qt 6.4 has no announcement call and its AT-SPI bridge
// drops alert events; what a screen reader does speak is an alert that appears in a window. So each
// announcement shows a small unpainted object of its own with the alert role, named by the text: a
// reader asks for the name after the object appeared, so one object renamed twice would be heard
// with its last name twice. Announcements made in one turn of the event loop appear together on the
// next, in the order they were made, in the window the user is in once that turn's work is done (a
// sheet closed meanwhile passes them to the window under it). An alert leaves the window's tree a
// few seconds after it appeared, or when the next ones appear. Nothing is heard while no assistive
// technology listens.
class AccessibleAlertAnnouncer final : public QObject, public AccessibilityAnnouncer {
    Q_OBJECT

public:
    explicit AccessibleAlertAnnouncer(QObject *parent = nullptr);
    ~AccessibleAlertAnnouncer() override;

    void announce(const QString &text) override;

    // The object that carries the last announcement shown (none before the first).
    QObject *announcementObject() const;

private:
    void showPending();

    QStringList m_pending;
    // The latest alerts, oldest first; a few stay so that a reader's question about one that just
    // appeared still finds it.
    QList<QPointer<QWidget>> m_alerts;
};
