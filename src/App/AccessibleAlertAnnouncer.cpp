#include "App/AccessibleAlertAnnouncer.h"

#include "Views/Style/Accessibility.h"

#include <QApplication>
#include <QWidget>

namespace {

// Where a reader listens: the window the user is in, else the first one shown.
QWidget *hostWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isVisible() && window->isWindow() && !(window->windowType() == Qt::ToolTip) &&
            !(window->windowType() == Qt::Popup))
            return window;
    }
    return nullptr;
}

} // namespace

AccessibleAlertAnnouncer::AccessibleAlertAnnouncer(QObject *parent) : QObject(parent) {}

AccessibleAlertAnnouncer::~AccessibleAlertAnnouncer()
{
    delete m_alert.data();
}

QWidget *AccessibleAlertAnnouncer::alert()
{
    if (!m_alert) {
        m_alert = new QWidget;
        m_alert->setObjectName(QStringLiteral("accessibleAnnouncement"));
        // Heard, not seen: it paints nothing, takes no clicks and no focus.
        m_alert->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_alert->setFocusPolicy(Qt::NoFocus);
        m_alert->setGeometry(0, 0, 1, 1);
        Accessibility::setRole(m_alert, QAccessible::AlertMessage);
    }
    return m_alert;
}

void AccessibleAlertAnnouncer::announce(const QString &text)
{
    QWidget *object = alert();
    object->hide();
    Accessibility::setLabel(object, text);
    QWidget *window = hostWindow();
    if (!window)
        return;
    if (object->parentWidget() != window) {
        object->setParent(window);
        object->setGeometry(0, 0, 1, 1);
    }
    // Showing it is the event a reader speaks (an alert that appears); hidden first, so that each
    // announcement appears anew.
    object->show();
}

QObject *AccessibleAlertAnnouncer::announcementObject() const
{
    return m_alert;
}
