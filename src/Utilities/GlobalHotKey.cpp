#include "Utilities/GlobalHotKey.h"

#include "Utilities/AppLog.h"
#include "Utilities/HotKeyModifiers.h"
#include "Utilities/KeyCodeTable.h"

namespace {

QString describe(const GlobalHotKey::Keys &keys)
{
    return QStringLiteral("key code %1 (\"%2\") with modifiers %3")
        .arg(keys.keyCode)
        .arg(keys.keyName.left(16))
        .arg(keys.modifiers);
}

} // namespace

GlobalHotKey::GlobalHotKey(std::unique_ptr<HotKeyGrabBackend> backend, QObject *parent)
    : QObject(parent), m_backend(std::move(backend))
{
    connect(m_backend.get(), &HotKeyGrabBackend::pressed, this, &GlobalHotKey::onPressed);
}

GlobalHotKey::~GlobalHotKey()
{
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (it->registered)
            m_backend->release(it.key());
    }
}

void GlobalHotKey::registerHotKey(quint32 id, const Keys &keys, std::function<void()> action)
{
    Registration &registration = m_registrations[id];
    if (registration.registered)
        m_backend->release(id);
    registration.keys = keys;
    registration.action = std::move(action);
    // While suspended the keys are taken on resume().
    setRegistered(id, registration, !m_suspended && take(id, keys));
}

void GlobalHotKey::registerHotKey(const Keys &keys, std::function<void()> action)
{
    registerHotKey(defaultID, keys, std::move(action));
}

void GlobalHotKey::unregisterHotKey(quint32 id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    const bool wasRegistered = it->registered;
    if (wasRegistered)
        m_backend->release(id);
    m_registrations.erase(it);
    if (wasRegistered)
        Q_EMIT registrationChanged(id, false);
}

void GlobalHotKey::unregisterAll()
{
    const QList<quint32> ids = m_registrations.keys();
    for (quint32 id : ids)
        unregisterHotKey(id);
}

bool GlobalHotKey::isRegistered(quint32 id) const
{
    const auto it = m_registrations.constFind(id);
    return it != m_registrations.cend() && it->registered;
}

bool GlobalHotKey::isAvailable() const
{
    return m_backend->isAvailable();
}

void GlobalHotKey::invokeCallback(quint32 id)
{
    const auto it = m_registrations.constFind(id);
    if (it == m_registrations.cend() || !it->action)
        return;
    // A copy: the action may replace or remove its own registration.
    const std::function<void()> action = it->action;
    action();
}

void GlobalHotKey::suspend()
{
    if (m_suspended)
        return;
    m_suspended = true;
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (it->registered)
            m_backend->release(it.key());
    }
    Q_EMIT suspendedChanged(true);
}

void GlobalHotKey::resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    const QList<quint32> ids = m_registrations.keys();
    for (quint32 id : ids) {
        auto it = m_registrations.find(id);
        if (it == m_registrations.end())
            continue;
        const bool taken = take(id, it->keys);
        // take() may log and nothing else; the entry is still there.
        setRegistered(id, m_registrations[id], taken);
    }
    Q_EMIT suspendedChanged(false);
}

bool GlobalHotKey::take(quint32 id, const Keys &keys)
{
    if (!m_backend->isAvailable()) {
        // Once per registry: the session stays what it is.
        if (!m_reportedUnavailable) {
            m_reportedUnavailable = true;
            AppLog::error(AppLog::shell(),
                          "Global hot keys are unavailable in this session; they need an X11 session.");
        }
        return false;
    }
    const std::optional<quint32> keysym = KeyCodeTable::keysym(keys.keyCode, keys.keyName);
    if (!keysym) {
        AppLog::error(AppLog::shell(), "Global hot key %1 was not registered: no key is known for %2.",
                      QString::number(id), describe(keys));
        return false;
    }
    const auto grabbed = m_backend->grab(id, {*keysym, HotKeyModifiers::eventModifiers(keys.modifiers)});
    if (!grabbed) {
        AppLog::error(AppLog::shell(), "Global hot key %1 was not registered for %2: %3", QString::number(id),
                      describe(keys), grabbed.error().description());
        return false;
    }
    return true;
}

void GlobalHotKey::setRegistered(quint32 id, Registration &registration, bool registered)
{
    if (registration.registered == registered)
        return;
    registration.registered = registered;
    Q_EMIT registrationChanged(id, registered);
}

void GlobalHotKey::onPressed(quint32 id)
{
    if (m_suspended)
        return;
    QMetaObject::invokeMethod(
        this, [this, id] { invokeCallback(id); }, Qt::QueuedConnection);
}
