#include "Views/Style/SchemeFollower.h"

#include "Views/Style/Theme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QSet>
#include <QWidget>

namespace {

// One filter on the application for every follower: the application hears of a new palette
// whatever the widgets' own palettes hold.
class ApplicationPaletteWatch final : public QObject {
public:
    static ApplicationPaletteWatch &instance()
    {
        static auto *watch = new ApplicationPaletteWatch;
        return *watch;
    }

    void add(SchemeFollower *follower)
    {
        if (!m_installed && QCoreApplication::instance()) {
            QCoreApplication::instance()->installEventFilter(this);
            m_installed = true;
        }
        m_followers.insert(follower);
    }
    void remove(QObject *follower) { m_followers.remove(follower); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
            // A restyle may delete other followers' widgets: each is looked up again before its turn.
            const QSet<QObject *> followers = m_followers;
            for (QObject *follower : followers) {
                if (m_followers.contains(follower))
                    QCoreApplication::sendEvent(follower, event);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QSet<QObject *> m_followers;
    bool m_installed = false;
};

} // namespace

SchemeFollower::SchemeFollower(QWidget *widget, std::function<void()> restyle)
    : QObject(widget), m_restyle(std::move(restyle)), m_applied(Theme::currentScheme())
{
    setObjectName(QStringLiteral("schemeFollower"));
    widget->installEventFilter(this);
    ApplicationPaletteWatch::instance().add(this);
    connect(this, &QObject::destroyed,
            [](QObject *gone) { ApplicationPaletteWatch::instance().remove(gone); });
}

SchemeFollower *SchemeFollower::follow(QWidget *widget, std::function<void()> restyle)
{
    return new SchemeFollower(widget, std::move(restyle));
}

void SchemeFollower::restyle()
{
    if (m_running)
        return;
    QScopedValueRollback running(m_running, true);
    m_applied = Theme::currentScheme();
    ++m_restyles;
    m_restyle();
}

bool SchemeFollower::eventFilter(QObject *watched, QEvent *event)
{
    // A switch reaches the widget as one of these, depending on whether its palette is inherited;
    // a hidden widget is checked again when it shows.
    switch (event->type()) {
    case QEvent::ApplicationPaletteChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::Show:
        if (Theme::currentScheme() != m_applied)
            restyle();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool SchemeFollower::event(QEvent *event)
{
    // The application's own palette change, passed on by the watch.
    if (event->type() == QEvent::ApplicationPaletteChange) {
        if (Theme::currentScheme() != m_applied)
            restyle();
        return true;
    }
    return QObject::event(event);
}
