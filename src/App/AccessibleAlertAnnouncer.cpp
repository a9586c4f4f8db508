#include "App/AccessibleAlertAnnouncer.h"

#include <QAccessible>
#include <QLabel>

AccessibleAlertAnnouncer::AccessibleAlertAnnouncer(QObject *parent) : QObject(parent), m_label(new QLabel) {}

AccessibleAlertAnnouncer::~AccessibleAlertAnnouncer()
{
    delete m_label;
}

void AccessibleAlertAnnouncer::announce(const QString &text)
{
    // Qt drops the event itself while no assistive technology listens.
    m_label->setText(text);
    m_label->setAccessibleName(text);
    QAccessibleEvent event(m_label, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QObject *AccessibleAlertAnnouncer::announcementObject() const
{
    return m_label;
}
