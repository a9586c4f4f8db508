#pragma once

#include "Services/Shell/AccessibilityAnnouncer.h"

#include <QObject>

class QLabel;

// Announces through Qt's accessibility bridge: the text becomes the name of a small object that is
// never shown, which then raises an alert event. Best effort: Qt 6.4 has no announcement call, and
// what a screen reader makes of the alert is up to it. Nothing happens while no assistive technology
// listens.
class AccessibleAlertAnnouncer final : public QObject, public AccessibilityAnnouncer {
    Q_OBJECT

public:
    explicit AccessibleAlertAnnouncer(QObject *parent = nullptr);
    ~AccessibleAlertAnnouncer() override;

    void announce(const QString &text) override;

    // The object whose name carries the last announcement.
    QObject *announcementObject() const;

private:
    QLabel *m_label;
};
