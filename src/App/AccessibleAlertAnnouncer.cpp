#include "App/AccessibleAlertAnnouncer.h"

#include "Views/Style/Accessibility.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

// Alerts kept alive after they appeared: a reader asks for an alert's name a moment later.
constexpr qsizetype keptAlerts = 8;
// How long the latest alert stays in the window's tree: long past the moment a reader asks about
// it, and gone before one browsing the window comes upon it as if it were news.
constexpr std::chrono::milliseconds alertShownFor = std::chrono::seconds(5);

bool canHost(const QWidget *window)
{
    return window && window->isVisible() && window->windowType() != Qt::ToolTip &&
           window->windowType() != Qt::Popup;
}

// Where a reader listens: the window the user is in, or the window it belongs to when that one has
// closed (a sheet that a button closed in the same turn), else the first one shown.
QWidget *hostWindow()
{
    for (QWidget *window = QApplication::activeWindow(); window;
         window = window->parentWidget() ? window->parentWidget()->window() : nullptr) {
        if (canHost(window))
            return window;
    }
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->isWindow() && canHost(window))
            return window;
    }
    return nullptr;
}

} // namespace

AccessibleAlertAnnouncer::AccessibleAlertAnnouncer(QObject *parent) : QObject(parent) {}

AccessibleAlertAnnouncer::~AccessibleAlertAnnouncer()
{
    for (const QPointer<QWidget> &alert : std::as_const(m_alerts))
        delete alert.data();
}

void AccessibleAlertAnnouncer::announce(const QString &text)
{
    if (m_pending.isEmpty())
        QTimer::singleShot(0, this, &AccessibleAlertAnnouncer::showPending);
    m_pending.append(text);
}

void AccessibleAlertAnnouncer::showPending()
{
    const QStringList texts = std::exchange(m_pending, {});
    QWidget *window = hostWindow();
    if (!window)
        return;
    m_alerts.removeAll(QPointer<QWidget>());
    // Only alerts of earlier turns go; the reader has yet to ask about these. Those kept leave
    // the tree, the new ones taking their place: one browsing the window comes upon the latest
    // news only, and a late question about an older one still finds it.
    while (!m_alerts.isEmpty() && m_alerts.size() + texts.size() > keptAlerts)
        delete m_alerts.takeFirst().data();
    for (const QPointer<QWidget> &alert : std::as_const(m_alerts))
        alert->hide();
    for (const QString &text : texts) {
        auto *alert = new QWidget(window);
        alert->setObjectName(QStringLiteral("accessibleAnnouncement"));
        // Heard, not seen: it paints nothing, takes no clicks and no focus.
        alert->setAttribute(Qt::WA_TransparentForMouseEvents);
        alert->setFocusPolicy(Qt::NoFocus);
        alert->setGeometry(0, 0, 1, 1);
        Accessibility::setRole(alert, QAccessible::AlertMessage);
        Accessibility::setLabel(alert, text);
        // Appearing is the event a reader speaks.
        alert->show();
        // Then it leaves the tree (kept, hidden, for a late question about it).
        QTimer::singleShot(alertShownFor, alert, &QWidget::hide);
        m_alerts.append(alert);
    }
}

QObject *AccessibleAlertAnnouncer::announcementObject() const
{
    for (auto alert = m_alerts.crbegin(); alert != m_alerts.crend(); ++alert) {
        if (*alert)
            return alert->data();
    }
    return nullptr;
}
