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
    connect(m_backend.get(), &HotKeyGrabBackend::grabsLost, this, &GlobalHotKey::onGrabsLost);
    connect(m_backend.get(), &HotKeyGrabBackend::answeringAgain, this, &GlobalHotKey::onAnsweringAgain);
}

GlobalHotKey::~GlobalHotKey()
{
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        if (it->holds())
            m_backend->release(it.key());
    }
}

void GlobalHotKey::registerHotKey(quint32 id, const Keys &keys, std::function<void()> action)
{
    // Released before the registration is looked up: a backend may answer other requests while it
    // sends, and such an answer may change the registrations.
    if (const auto held = m_registrations.constFind(id);
        held != m_registrations.cend() && held->holds() && !m_suspended)
        m_backend->release(id);
    Registration &registration = m_registrations[id];
    registration.keys = keys;
    registration.action = std::move(action);
    // While suspended the keys are taken on resume().
    if (m_suspended) {
        setRegistered(id, false);
    } else {
        take(id);
    }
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
    const bool wasWaiting = it->attempt != 0;
    const bool held = it->holds() && !m_suspended;
    m_registrations.erase(it);
    if (held)
        m_backend->release(id);
    if (wasWaiting)
        Q_EMIT waitingChanged(id, false);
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

bool GlobalHotKey::isWaiting(quint32 id) const
{
    const auto it = m_registrations.constFind(id);
    return it != m_registrations.cend() && it->attempt != 0;
}

bool GlobalHotKey::isUnanswered(quint32 id) const
{
    const auto it = m_registrations.constFind(id);
    return it != m_registrations.cend() && it->unanswered && it->attempt == 0 && !it->registered;
}

bool GlobalHotKey::isAvailable() const
{
    return m_backend->isAvailable();
}

QString GlobalHotKey::offReason() const
{
    return m_backend->offReason();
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
    const QList<quint32> ids = m_registrations.keys();
    for (quint32 id : ids) {
        if (m_registrations.value(id).holds())
            m_backend->release(id);
        // An answer still on its way is not waited for: the release came after it.
        setAttempt(id, 0);
    }
    Q_EMIT suspendedChanged(true);
}

void GlobalHotKey::resume()
{
    if (!m_suspended)
        return;
    m_suspended = false;
    const QList<quint32> ids = m_registrations.keys();
    for (quint32 id : ids)
        take(id);
    Q_EMIT suspendedChanged(false);
}

void GlobalHotKey::take(quint32 id)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    it->unanswered = false;
    if (!m_backend->isAvailable()) {
        // Once per registry: the session stays what it is. Hot keys that went off were reported
        // by whoever turned them off.
        if (!m_reportedUnavailable && m_backend->offReason().isEmpty()) {
            m_reportedUnavailable = true;
            AppLog::error(AppLog::shell(),
                          "Global hot keys are unavailable in this session; they need an X11 session.");
        }
        setAttempt(id, 0);
        setRegistered(id, false);
        return;
    }
    const std::optional<quint32> keysym = KeyCodeTable::keysym(it->keys.keyCode, it->keys.keyName);
    if (!keysym) {
        AppLog::error(AppLog::shell(), "Global hot key %1 was not registered: no key is known for %2.",
                      QString::number(id), describe(it->keys));
        setAttempt(id, 0);
        setRegistered(id, false);
        return;
    }
    const HotKeyCombination combination{*keysym, HotKeyModifiers::eventModifiers(it->keys.modifiers)};
    const quint64 attempt = ++m_attempts;
    setAttempt(id, attempt);
    // The answer may come at once.
    m_backend->grab(id, combination, [this, id, attempt](Expected<void, HotKeyGrabError> grabbed) {
        onAnswered(id, attempt, grabbed);
    });
}

void GlobalHotKey::onAnswered(quint32 id, quint64 attempt, const Expected<void, HotKeyGrabError> &grabbed)
{
    const auto it = m_registrations.find(id);
    // A later registration, release or suspension replaced the request.
    if (it == m_registrations.end() || it->attempt != attempt)
        return;
    if (!grabbed) {
        AppLog::error(AppLog::shell(), "Global hot key %1 was not registered for %2: %3", QString::number(id),
                      describe(it->keys), grabbed.error().description());
    }
    it->unanswered = !grabbed && grabbed.error().kind == HotKeyGrabError::Kind::noAnswer;
    // Settled first, so that whoever hears of the registration sees it no longer waiting.
    setAttempt(id, 0);
    setRegistered(id, bool(grabbed));
}

void GlobalHotKey::setAttempt(quint32 id, quint64 attempt)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end())
        return;
    const bool waited = it->attempt != 0;
    it->attempt = attempt;
    if (waited != (attempt != 0))
        Q_EMIT waitingChanged(id, attempt != 0);
}

void GlobalHotKey::setRegistered(quint32 id, bool registered)
{
    const auto it = m_registrations.find(id);
    if (it == m_registrations.end() || it->registered == registered)
        return;
    it->registered = registered;
    Q_EMIT registrationChanged(id, registered);
}

void GlobalHotKey::onPressed(quint32 id)
{
    if (m_suspended)
        return;
    QMetaObject::invokeMethod(
        this, [this, id] { invokeCallback(id); }, Qt::QueuedConnection);
}

void GlobalHotKey::onAnsweringAgain()
{
    // A grab given up for want of an answer was no refusal: asked again, now that it answers.
    if (m_suspended)
        return;
    const QList<quint32> ids = m_registrations.keys();
    for (quint32 id : ids) {
        if (isUnanswered(id))
            take(id);
    }
}

void GlobalHotKey::onGrabsLost()
{
    // Taken again from a new helper; while suspended, resume() takes them. When none could be started
    // they all go off, and the reason is for whoever shows them.
    if (!m_suspended) {
        const QList<quint32> ids = m_registrations.keys();
        for (quint32 id : ids)
            take(id);
    }
    Q_EMIT availabilityChanged();
}
