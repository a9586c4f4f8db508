#include "Utilities/linux/KeyboardKeeperProcess.h"

#include "Utilities/AppLog.h"

#include <QScopeGuard>

#include <unistd.h>

namespace {

std::weak_ptr<KeyboardKeeperProcess> running;
constexpr quint8 badAccess = 10;

QByteArray number(quint64 value)
{
    return QByteArray::number(value);
}

} // namespace

KeyboardKeeperProcess::KeyboardKeeperProcess(const MonotonicClock &clock) : m_clock(clock)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A session of its own: job control stops the application's process group (Ctrl+Z in its
    // terminal), and a stopped keeper could not let the desktop's keyboard go. It still ends with the
    // application: with its input, and by the parent-death signal it sets itself, which follows this
    // thread, the GUI thread that lives as long as the application.
    m_process.setChildProcessModifier([] { ::setsid(); });
    connect(&m_process, &QProcess::readyReadStandardOutput, this, &KeyboardKeeperProcess::readLines);
    connect(&m_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        onEnded(status == QProcess::CrashExit ? QStringLiteral("crashed")
                                              : QStringLiteral("exit status %1").arg(exitCode));
    });
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        // A keeper that ran reports its end through finished().
        if (error == QProcess::FailedToStart)
            onEnded(m_process.errorString());
    });
}

std::shared_ptr<KeyboardKeeperProcess> KeyboardKeeperProcess::start(const QString &program,
                                                                    const MonotonicClock &clock)
{
    if (auto shared = running.lock(); shared && shared->m_offReason.isEmpty())
        return shared;
    std::shared_ptr<KeyboardKeeperProcess> keeper(new KeyboardKeeperProcess(clock));
    QProcess &process = keeper->m_process;
    process.setProgram(program);
    {
        // Told here, as null, rather than through the restarts.
        const QSignalBlocker quiet(process);
        process.start();
        if (!process.waitForStarted(answerLimitMs)) {
            AppLog::error(AppLog::shell(),
                          "Global hot keys are off: the keyboard helper %1 did not start (%2).", program,
                          process.errorString());
            return nullptr;
        }
    }
    running = keeper;
    return keeper;
}

KeyboardKeeperProcess::~KeyboardKeeperProcess()
{
    m_process.disconnect(this);
    // The end of its input ends it, and the server drops its grabs with its connection.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(answerLimitMs))
        m_process.kill();
}

KeyboardKeeperProcess *KeyboardKeeperProcess::current()
{
    const auto shared = running.lock();
    return shared && shared->m_offReason.isEmpty() ? shared.get() : nullptr;
}

qint64 KeyboardKeeperProcess::processId() const
{
    return m_process.state() == QProcess::Running ? m_process.processId() : 0;
}

void KeyboardKeeperProcess::launch()
{
    m_process.start();
}

void KeyboardKeeperProcess::request(const QByteArray &verb, const QByteArray &subject,
                                    const QByteArray &arguments, QObject *context,
                                    std::function<void(const QList<QByteArray> &)> answer,
                                    std::function<void(const QList<QByteArray> &)> undo)
{
    const quint64 n = m_nextNumber++;
    m_latest.insert(subject, n);
    const bool answered = bool(answer);
    Pending pending;
    pending.subject = subject;
    pending.context = context;
    pending.answer = std::move(answer);
    pending.undo = std::move(undo);
    m_pending.insert(n, std::move(pending));
    if (answered)
        m_clock.callAt(m_clock.monotonicMilliseconds() + answerLimitMs, this, [this, n] { giveUp(n); });
    send(verb + ' ' + number(n) + ' ' + arguments);
}

void KeyboardKeeperProcess::send(const QByteArray &line)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.write(line + '\n');
    // Out now, not when the event loop next turns: the keyboard may be frozen until it arrives. A pipe
    // takes a line at once, so this does not wait on the keeper.
    if (m_process.state() == QProcess::Running)
        m_process.waitForBytesWritten(0);
}

void KeyboardKeeperProcess::readLines()
{
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        const QList<QByteArray> words = line.split(' ');
        const QByteArray &word = words.first();
        if (word == "expired") {
            // Read with its press or before it is run: the press waits for the next turn.
            m_expiredPress = qMax(m_expiredPress, words.value(1).toULongLong());
            continue;
        }
        if (word != "pressed") {
            handleAnswer(words);
            continue;
        }
        if (words.size() != 4)
            continue;
        const quint32 id = words.at(1).toUInt();
        const quint32 time = words.at(2).toUInt();
        const quint64 press = words.at(3).toULongLong();
        const qint64 keeper = m_process.processId();
        // From the event loop: receivers never run inside the keeper's reading. A press the keeper
        // gave up on before it ran took its time already: the keys typed since went on to the window
        // the user typed into, and taking the keyboard now would take the ones typed next.
        QMetaObject::invokeMethod(
            this,
            [this, id, time, press, keeper] {
                if (keeper != m_process.processId())
                    return;
                if (press <= m_expiredPress) {
                    if (id < firstWindowKeyId)
                        AppLog::info(
                            AppLog::shell(),
                            "A global hot key pressed while the application did not answer was dropped.");
                    else
                        AppLog::info(AppLog::shell(), "A key pressed while the application did not answer "
                                                      "went on to its window as typed.");
                    return;
                }
                if (id >= firstWindowKeyId)
                    Q_EMIT windowKeyPressed(id, press);
                else
                    Q_EMIT pressed(id, time, press);
            },
            Qt::QueuedConnection);
    }
}

void KeyboardKeeperProcess::handleAnswer(const QList<QByteArray> &words)
{
    bool valid = false;
    const quint64 n = words.value(1).toULongLong(&valid);
    const auto it = valid ? m_pending.find(n) : m_pending.end();
    if (it == m_pending.end())
        return;
    const Pending pending = std::move(*it);
    m_pending.erase(it);
    // A later request about the same combination or window replaced it, in the keeper too.
    const bool latest = m_latest.value(pending.subject) == n;
    if (latest)
        m_latest.remove(pending.subject);
    // After the undo below, so that a grab asked for again comes after the release of the late one.
    const auto answersAgain = qScopeGuard([this, givenUp = pending.givenUp] {
        if (givenUp)
            Q_EMIT answeringAgain();
    });
    if (!pending.answer || !latest)
        return;
    if (!pending.givenUp && pending.context) {
        pending.answer(words);
        return;
    }
    // Nobody waits for it any more: what it did is undone.
    if (pending.undo)
        pending.undo(words);
}

void KeyboardKeeperProcess::giveUp(quint64 n)
{
    const auto it = m_pending.find(n);
    if (it == m_pending.end() || it->givenUp)
        return;
    it->givenUp = true;
    if (it->context) {
        const auto answer = it->answer;
        answer({});
    }
}

void KeyboardKeeperProcess::grab(quint32 id, quint32 keysym, quint16 modifiers, QObject *context,
                                 GrabAnswer answer)
{
    request(
        "grab", "id " + number(id), number(id) + ' ' + number(keysym) + ' ' + number(modifiers), context,
        [keysym, answer = std::move(answer)](const QList<QByteArray> &words) -> void {
            const QByteArray result = words.value(0);
            if (result == "grabbed")
                return answer({});
            if (result == "nokey")
                return answer(unexpected(HotKeyGrabError{
                    HotKeyGrabError::Kind::noKey,
                    QStringLiteral("The keyboard has no key for keysym 0x%1.").arg(keysym, 0, 16)}));
            if (result == "refused") {
                const int errorCode = words.value(3).toInt();
                return answer(unexpected(HotKeyGrabError{
                    HotKeyGrabError::Kind::refused,
                    errorCode == badAccess
                        ? QStringLiteral("Another program already uses this key combination.")
                        : QStringLiteral("The X server refused the key combination (error %1).")
                              .arg(errorCode)}));
            }
            answer(unexpected(HotKeyGrabError{HotKeyGrabError::Kind::noAnswer,
                                              QStringLiteral("The keyboard helper does not answer.")}));
        },
        [this, id](const QList<QByteArray> &words) {
            if (words.value(0) == "grabbed")
                release(id);
        });
}

quint32 KeyboardKeeperProcess::grabOnWindow(quint32 window, quint32 keysym, quint16 modifiers)
{
    const quint32 id = m_nextWindowKeyId++;
    if (m_nextWindowKeyId < firstWindowKeyId)
        m_nextWindowKeyId = firstWindowKeyId;
    // Nobody waits for the answer: a key pressed before it came acts as it would without the keeper.
    request("grab", "id " + number(id),
            number(id) + ' ' + number(keysym) + ' ' + number(modifiers) + ' ' + number(window));
    return id;
}

void KeyboardKeeperProcess::release(quint32 id)
{
    request("release", "id " + number(id), number(id));
}

void KeyboardKeeperProcess::hold(quint32 window, QObject *context)
{
    request(
        "hold", "window " + number(window), number(window), context, [](const QList<QByteArray> &) {},
        [this, window](const QList<QByteArray> &words) {
            if (words.value(0) == "held")
                unhold(window);
        });
}

void KeyboardKeeperProcess::unhold(quint32 window)
{
    request("unhold", "window " + number(window), number(window));
}

void KeyboardKeeperProcess::handled(quint64 press)
{
    send("handled " + number(press));
}

void KeyboardKeeperProcess::onEnded(const QString &how)
{
    // Its grabs and holds went with it; nothing it was asked will be answered.
    m_pending.clear();
    m_latest.clear();
    m_expiredPress = 0;
    const qint64 now = m_clock.monotonicMilliseconds();
    m_restarts.removeIf([now](qint64 restart) { return now - restart >= restartWindowMs; });
    if (m_restarts.size() >= maxRestarts) {
        m_offReason =
            QStringLiteral("the keyboard helper ended %1 times within a minute.").arg(m_restarts.size() + 1);
        AppLog::error(AppLog::shell(),
                      "Global hot keys are off: the keyboard helper ended (%1), %2 times within a minute.",
                      how, QString::number(m_restarts.size() + 1));
    } else {
        m_restarts.append(now);
        AppLog::error(AppLog::shell(),
                      "The keyboard helper of global hot keys ended (%1); it is started again.", how);
        launch();
    }
    Q_EMIT ended();
}
