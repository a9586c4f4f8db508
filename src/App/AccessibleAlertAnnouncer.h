#pragma once

#include "Services/Shell/AccessibilityAnnouncer.h"

#include <QObject>
#include <QPointer>

class QWidget;

// Announces through Qt's accessibility bridge. Qt 6.4 has no announcement call and its AT-SPI bridge
// drops alert events; what a screen reader does speak is an alert that appears in a window. So each
// announcement shows a small unpainted object with the alert role, named by the text, inside the
// active window (or the first shown one). Nothing is heard while no assistive technology listens.
class AccessibleAlertAnnouncer final : public QObject, public AccessibilityAnnouncer {
    Q_OBJECT

public:
    explicit AccessibleAlertAnnouncer(QObject *parent = nullptr);
    ~AccessibleAlertAnnouncer() override;

    void announce(const QString &text) override;

    // The object whose name carries the last announcement.
    QObject *announcementObject() const;

private:
    QWidget *alert();

    QPointer<QWidget> m_alert;
};
