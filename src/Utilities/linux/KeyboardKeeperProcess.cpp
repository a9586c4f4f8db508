#include "Utilities/linux/KeyboardKeeperProcess.h"

#include "Utilities/AppLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

std::weak_ptr<KeyboardKeeperProcess> running;
// The keeper answers within a round trip to the X server; a keeper gone silent must not keep the
// settings page waiting long.
constexpr int answerLimitMs = 3000;
constexpr quint8 badAccess = 10;

} // namespace

std::shared_ptr<KeyboardKeeperProcess> KeyboardKeeperProcess::start(const QString &program)
{
    if (auto shared = running.lock())
        return shared;
    std::shared_ptr<KeyboardKeeperProcess> keeper(new KeyboardKeeperProcess);
    QProcess &process = keeper->m_process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setProgram(program);
    process.start();
    if (!process.waitForStarted(answerLimitMs)) {
        AppLog::error(AppLog::shell(), "Global hot keys are off: the keyboard helper %1 did not start (%2).",
                      program, process.errorString());
        return nullptr;
    }
    KeyboardKeeperProcess *self = keeper.get();
    connect(&process, &QProcess::readyReadStandardOutput, self, &KeyboardKeeperProcess::readLines);
    connect(&process, &QProcess::finished, self, [](int exitCode, QProcess::ExitStatus status) {
        AppLog::error(
            AppLog::shell(),
            "The keyboard helper of global hot keys ended (%1); they are off until the next launch.",
            status == QProcess::CrashExit ? QStringLiteral("crashed")
                                          : QStringLiteral("exit status %1").arg(exitCode));
    });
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
    return running.lock().get();
}

void KeyboardKeeperProcess::send(const QByteArray &line)
{
    m_process.write(line + '\n');
    // Out now, not when the event loop next turns: the keyboard may be frozen until it arrives.
    m_process.waitForBytesWritten(0);
}

void KeyboardKeeperProcess::readLines()
{
    while (m_process.canReadLine()) {
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("pressed ")) {
            m_answers.append(line);
            continue;
        }
        const QList<QByteArray> words = line.split(' ');
        if (words.size() != 4)
            continue;
        const quint32 id = words.at(1).toUInt();
        const quint32 time = words.at(2).toUInt();
        const quint64 press = words.at(3).toULongLong();
        // From the event loop, even when read while waiting for an answer: receivers never run
        // inside a grab.
        QMetaObject::invokeMethod(
            this, [this, id, time, press] { Q_EMIT pressed(id, time, press); }, Qt::QueuedConnection);
    }
}

QByteArray KeyboardKeeperProcess::answer()
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        readLines();
        if (!m_answers.isEmpty())
            return m_answers.takeFirst();
        const qint64 left = answerLimitMs - waited.elapsed();
        if (left <= 0 || m_process.state() != QProcess::Running || !m_process.waitForReadyRead(int(left)))
            return {};
    }
}

Expected<void, HotKeyGrabError> KeyboardKeeperProcess::grab(quint32 id, quint32 keysym, quint16 modifiers)
{
    send(QByteArrayLiteral("grab ") + QByteArray::number(id) + ' ' + QByteArray::number(keysym) + ' ' +
         QByteArray::number(modifiers));
    const QList<QByteArray> words = answer().split(' ');
    const QByteArray result = words.value(0);
    if (result == "grabbed")
        return {};
    if (result == "nokey")
        return unexpected(
            HotKeyGrabError{HotKeyGrabError::Kind::noKey,
                            QStringLiteral("The keyboard has no key for keysym 0x%1.").arg(keysym, 0, 16)});
    if (result == "refused") {
        const int errorCode = words.value(2).toInt();
        return unexpected(HotKeyGrabError{
            HotKeyGrabError::Kind::refused,
            errorCode == badAccess
                ? QStringLiteral("Another program already uses this key combination.")
                : QStringLiteral("The X server refused the key combination (error %1).").arg(errorCode)});
    }
    return unexpected(HotKeyGrabError{HotKeyGrabError::Kind::unavailable,
                                      QStringLiteral("The keyboard helper does not answer.")});
}

void KeyboardKeeperProcess::release(quint32 id)
{
    send(QByteArrayLiteral("release ") + QByteArray::number(id));
    // Answered once the server let go: a key typed next reaches the application's own windows.
    answer();
}

bool KeyboardKeeperProcess::hold(quint32 window)
{
    send(QByteArrayLiteral("hold ") + QByteArray::number(window));
    // Held once answered: a key typed after the call waits for the window.
    return answer() == "held";
}

void KeyboardKeeperProcess::unhold(quint32 window)
{
    send(QByteArrayLiteral("unhold ") + QByteArray::number(window));
    answer();
}

void KeyboardKeeperProcess::handled(quint64 press)
{
    send(QByteArrayLiteral("handled ") + QByteArray::number(press));
}
