#include "Utilities/linux/X11HotKeyGrabBackend.h"

#include "Utilities/MonotonicClock.h"
#include "Utilities/UnavailableHotKeyGrabBackend.h"
#include "Utilities/linux/KeyboardKeeperProcess.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>

namespace {

quint32 currentPressTime = 0;

quint16 xModifiers(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

QString HotKeyGrabBackend::keeperProgram()
{
    return QCoreApplication::applicationDirPath() +
           QStringLiteral("/../lib/vellumcraft/vellumcraft-keyboard");
}

std::unique_ptr<HotKeyGrabBackend> HotKeyGrabBackend::createForSession(const QString &program)
{
    return createForSession(program, MonotonicClock::system());
}

std::unique_ptr<HotKeyGrabBackend> HotKeyGrabBackend::createForSession(const QString &program,
                                                                       const MonotonicClock &clock)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || !app->nativeInterface<QNativeInterface::QX11Application>())
        return std::make_unique<UnavailableHotKeyGrabBackend>();
    if (auto keeper = KeyboardKeeperProcess::start(program, clock))
        return std::make_unique<X11HotKeyGrabBackend>(std::move(keeper));
    return std::make_unique<UnavailableHotKeyGrabBackend>(
        QStringLiteral("The keyboard helper of global hot keys did not start."),
        QStringLiteral("the keyboard helper did not start."));
}

quint32 HotKeyGrabBackend::pressTime()
{
    return currentPressTime;
}

void HotKeyGrabBackend::setPressTime(quint32 time)
{
    currentPressTime = time;
}

X11HotKeyGrabBackend::X11HotKeyGrabBackend(std::shared_ptr<KeyboardKeeperProcess> keeper)
    : m_keeper(std::move(keeper))
{
    connect(m_keeper.get(), &KeyboardKeeperProcess::pressed, this,
            [this](quint32 id, quint32 time, quint64 press) {
                if (!m_ids.contains(id)) {
                    m_keeper->handled(press);
                    return;
                }
                setPressTime(time);
                Q_EMIT pressed(id);
                // Receivers queue their work; this runs after it. A window it showed asked the keeper to hold
                // the keys for it; without one they go on where they went before the press.
                QMetaObject::invokeMethod(
                    this,
                    [this, press] {
                        setPressTime(0);
                        m_keeper->handled(press);
                    },
                    Qt::QueuedConnection);
            });
    connect(m_keeper.get(), &KeyboardKeeperProcess::answeringAgain, this, &HotKeyGrabBackend::answeringAgain);
    connect(m_keeper.get(), &KeyboardKeeperProcess::ended, this, [this] {
        m_ids.clear();
        Q_EMIT grabsLost();
    });
}

bool X11HotKeyGrabBackend::isAvailable() const
{
    return m_keeper->offReason().isEmpty();
}

QString X11HotKeyGrabBackend::offReason() const
{
    return m_keeper->offReason();
}

X11HotKeyGrabBackend::~X11HotKeyGrabBackend()
{
    // The keeper may serve on for the floating panels; a grab answered later is undone by the keeper.
    for (quint32 id : std::as_const(m_ids))
        m_keeper->release(id);
}

void X11HotKeyGrabBackend::grab(quint32 id, const HotKeyCombination &keys, GrabAnswer answer)
{
    // The keeper replaces what the id held; until it answers, a press of the id is not ours to run.
    m_ids.remove(id);
    m_keeper->grab(id, keys.keysym, xModifiers(keys.modifiers), this,
                   [this, id, answer = std::move(answer)](Expected<void, HotKeyGrabError> grabbed) {
                       if (grabbed)
                           m_ids.insert(id);
                       answer(std::move(grabbed));
                   });
}

void X11HotKeyGrabBackend::release(quint32 id)
{
    // Sent even while a grab of the id is unanswered: the keeper takes requests in order.
    m_ids.remove(id);
    m_keeper->release(id);
}
