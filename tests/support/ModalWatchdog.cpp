/*
 * Filters the events of the whole application for modal windows being shown and asks the test's
 * predicate about each. A window it does not accept is reported as a test failure at once and
 * closed later, from the event loop. The predicate is called without a check, so it must not be
 * empty.
 */
#include "support/ModalWatchdog.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>

ModalWatchdog::ModalWatchdog(Expected expected) : m_expected(std::move(expected))
{
    qApp->installEventFilter(this);
}

ModalWatchdog::~ModalWatchdog()
{
    // The application may already be gone when the watchdog is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ModalWatchdog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType())
        return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || !window->isModal() || m_expected(*window))
        return false;
    QString report = QStringLiteral("A modal window nobody expected opened (%1, \"%2\")")
                         .arg(QString::fromLatin1(window->metaObject()->className()), window->windowTitle());
    if (auto *box = qobject_cast<QMessageBox *>(window))
        report += QStringLiteral(": ") + box->text();
    if (QWidget *active = QApplication::activeModalWidget(); active && active != window)
        report += QStringLiteral(", over %1").arg(QString::fromLatin1(active->metaObject()->className()));
    m_lastReport = report;
    // qFail() records the failure but does not leave this function, so the closing below is still
    // queued.
    QTest::qFail(qPrintable(report), __FILE__, __LINE__);
    // Closed from the loop it runs in (a message box's exec), so that the call that opened it
    // returns and the test goes on to its end.
    QMetaObject::invokeMethod(
        window,
        [window = QPointer<QWidget>(window)] {
            // The window may be deleted before this runs. The QPointer is then null and neither
            // branch does anything.
            if (auto *dialog = qobject_cast<QDialog *>(window))
                dialog->done(QDialog::Rejected);
            else if (window)
                window->close();
        },
        Qt::QueuedConnection);
    // The event is never swallowed, so the window finishes showing before it is closed.
    return false;
}
