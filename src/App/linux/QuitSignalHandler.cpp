#include "App/QuitSignalHandler.h"

#include "Utilities/AppLog.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The pipe's two ends; the handler may only make async-signal-safe calls, so it reaches them
// through plain globals.
int pipeEnds[2] = {-1, -1};
// Whether a handler object reads the pipe; the pipe may exist before it (catchEarly).
bool handlerExists = false;
constexpr int quitSignals[] = {SIGTERM, SIGINT};

extern "C" void onQuitSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a pending request.
    (void)!::write(pipeEnds[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

void QuitSignalHandler::catchEarly()
{
    if (pipeEnds[0] >= 0)
        return;
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        AppLog::error(AppLog::shell(), "Quit signals cannot be handled: %1", qt_error_string(errno));
        return;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : quitSignals)
        ::sigaction(signal, &action, nullptr);
}

int QuitSignalHandler::pendingRequestDescriptor()
{
    return pipeEnds[0];
}

bool QuitSignalHandler::waitForPendingRequest(std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    // Without the pipe nothing can be pending; poll() then only waits, as the caller asked.
    pollfd watched{pipeEnds[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&watched, 1, int(std::max<qint64>(deadline.remainingTime(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (watched.revents & POLLIN);
    }
}

QuitSignalHandler::QuitSignalHandler(QObject *parent) : QObject(parent)
{
    if (handlerExists) {
        AppLog::error(AppLog::shell(), "Quit signals are already handled by another handler.");
        return;
    }
    catchEarly();
    if (pipeEnds[0] < 0)
        return;
    handlerExists = true;
    // A signal caught before this object existed is already in the pipe: the notifier reports it
    // as soon as a loop runs.
    m_notifier = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalHandler::onReadable);
}

QuitSignalHandler::~QuitSignalHandler()
{
    if (!m_notifier)
        return;
    for (int signal : quitSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
    handlerExists = false;
}

void QuitSignalHandler::onReadable()
{
    unsigned char bytes[16];
    ssize_t count;
    int last = 0;
    while ((count = ::read(pipeEnds[0], bytes, sizeof bytes)) > 0)
        last = bytes[count - 1];
    if (last == 0)
        return;
    AppLog::info(AppLog::shell(), "Quitting on signal %1.", QString::number(last));
    m_requested = true;
    Q_EMIT quitRequested(last);
    // quit() alone would neither end a modal dialog's loop nor act before the main loop runs.
    endModalLoops();
}

int QuitSignalHandler::exec()
{
    // The request was read by a loop before this one (a launch alert's), which it ended; this loop
    // ends as soon as it starts, so that the ordinary shutdown (aboutToQuit) runs.
    if (m_requested)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    return QCoreApplication::exec();
}

void QuitSignalHandler::endModalLoops()
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Menus first: a popup holds the input until it closes. Bounded, in case one refuses.
        for (int i = 0; i < 16 && QApplication::activePopupWidget(); ++i)
            QApplication::activePopupWidget()->close();
        QList<QPointer<QWidget>> modal;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && window->isModal())
                modal.append(window);
        // Rejected, as Escape would: no dialog takes a decision the user did not make.
        for (const QPointer<QWidget> &window : modal) {
            if (!window)
                continue;
            if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                dialog->done(QDialog::Rejected);
            else
                window->close();
        }
    }
    // Ends the main loop and every nested one.
    QCoreApplication::exit(0);
}
