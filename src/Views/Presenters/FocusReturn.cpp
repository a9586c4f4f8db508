#include "Views/Presenters/FocusReturn.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace {

void focusFirstControl(QWidget *window)
{
    for (QWidget *next = window->nextInFocusChain(); next && next != window;
         next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) {
            next->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
    }
}

class FocusReturner final : public QObject {
public:
    explicit FocusReturner(QWidget *dialog) : QObject(dialog), m_dialog(dialog)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        if (event->type() == QEvent::Show)
            remember();
        else if (event->type() == QEvent::Hide)
            giveBack();
        return false;
    }

private:
    void remember()
    {
        QWidget *focus = QApplication::focusWidget();
        if (focus && focus->window() == m_dialog)
            return; // shown again while open
        QWidget *parent = m_dialog->parentWidget();
        m_window = parent ? parent->window() : focus ? focus->window() : QApplication::activeWindow();
        m_control = focus && m_window && focus->window() == m_window ? focus : nullptr;
        if (!m_control && m_window)
            m_control = m_window->focusWidget();
    }

    void giveBack()
    {
        // On the next turn: the dialog's answer (handed over right after it hides) may rebuild
        // what the window shows, and the display has yet to take the focus from the closed dialog.
        QMetaObject::invokeMethod(
            qApp,
            [dialog = QPointer<QWidget>(m_dialog), window = m_window, control = m_control] {
                if (dialog && dialog->isVisible())
                    return; // shown again meanwhile
                giveBackTo(window, control, dialog);
            },
            Qt::QueuedConnection);
    }

    static void giveBackTo(QWidget *window, QWidget *control, QWidget *dialog)
    {
        if (!window || !window->isVisible())
            return;
        // The user went to another window meanwhile: leave it there.
        QWidget *active = QApplication::activeWindow();
        if (active && active != dialog && active != window)
            return;
        // Another dialog opened meanwhile (an alert about the answer): the keyboard is its.
        if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != dialog && modal != window)
            return;
        // Asked of the display itself: while the closed dialog still holds Qt's focus, Qt counts
        // the window under it as active and QWidget::activateWindow would ask nothing. Without a
        // window manager the focus would then stay on the root window.
        if (QWindow *handle = window->windowHandle())
            handle->requestActivate();
        else
            window->activateWindow();
        if (control && control->window() == window && control->isVisible() && control->isEnabled() &&
            control->focusPolicy() != Qt::NoFocus)
            control->setFocus(Qt::ActiveWindowFocusReason);
        else if (QWidget *kept = window->focusWidget(); kept && kept->isVisible() && kept->isEnabled())
            kept->setFocus(Qt::ActiveWindowFocusReason);
        else
            focusFirstControl(window);
    }

    QWidget *m_dialog;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};

} // namespace

void FocusReturn::whenClosed(QWidget *dialog)
{
    static const char *const marker = "vcFocusReturns";
    if (!dialog || dialog->property(marker).toBool())
        return;
    dialog->setProperty(marker, true);
    new FocusReturner(dialog);
}
