#include "Views/Presenters/FocusReturn.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <algorithm>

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

// A list the dialog opened (a field's completions, a combo's entries) is a window of its own and
// outlives the dialog's hiding. While one is open Qt takes the activation of the window under the
// dialog for a stray one and ignores it: that window would have the display's focus but no active
// window, no focus widget and no Tab in Qt. So they close with the dialog.
void closeListsOf(QWidget *dialog)
{
    const QList<QCompleter *> completers = dialog->findChildren<QCompleter *>();
    const auto opened = [&](const QWidget *popup) {
        return dialog->isAncestorOf(popup) ||
               std::any_of(completers.cbegin(), completers.cend(),
                           [popup](const QCompleter *completer) { return completer->popup() == popup; });
    };
    while (QWidget *popup = QApplication::activePopupWidget()) {
        if (!opened(popup))
            return;
        popup->hide();
        // One that will not close stays; the loop must end.
        if (QApplication::activePopupWidget() == popup)
            return;
    }
}

// A control that is turned off while the work it started runs (an export's button) gets the
// keyboard once it is on again, unless the keyboard went elsewhere meanwhile: the window keeps it
// where it was put for the wait until then.
class ReturnWhenEnabled final : public QObject {
public:
    ReturnWhenEnabled(QWidget *control, QWidget *window)
        : QObject(control), m_control(control), m_window(window), m_waitingOn(window->focusWidget())
    {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_control || event->type() != QEvent::EnabledChange || !m_control->isEnabled())
            return false;
        QWidget *focus = m_window ? m_window->focusWidget() : nullptr;
        const bool kept = !focus || focus == m_waitingOn || !focus->isVisible() || !focus->isEnabled();
        if (m_window && m_control->window() == m_window && m_control->isVisible() && kept)
            m_control->setFocus(Qt::OtherFocusReason);
        deleteLater();
        m_control->removeEventFilter(this);
        return false;
    }

private:
    QWidget *m_control;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_waitingOn;
};

class FocusReturner final : public QObject {
public:
    FocusReturner(QWidget *dialog, QWidget *whenGone)
        : QObject(dialog), m_dialog(dialog), m_whenGone(whenGone)
    {
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_dialog)
            return false;
        if (event->type() == QEvent::Show) {
            remember();
        } else if (event->type() == QEvent::Hide) {
            closeListsOf(m_dialog);
            giveBack();
        } else if (event->type() == QEvent::ChildPolished) {
            // A dialog of its own (Qt's file dialog telling that a folder does not exist) gives
            // the keyboard back to this one in turn.
            auto *child = qobject_cast<QDialog *>(static_cast<QChildEvent *>(event)->child());
            if (child && child->isWindow())
                FocusReturn::whenClosed(child);
        }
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
            [dialog = QPointer<QWidget>(m_dialog), window = m_window, control = m_control,
             whenGone = m_whenGone] {
                if (dialog && dialog->isVisible())
                    return; // shown again meanwhile
                giveBackTo(window, control, whenGone, dialog);
            },
            Qt::QueuedConnection);
    }

    static void giveBackTo(QWidget *window, QWidget *control, QWidget *whenGone, QWidget *dialog)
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
        // Without a window manager nobody else activates it: the focus would stay on the root
        // window.
        window->activateWindow();
        const bool present = control && control->window() == window && control->isVisible() &&
                             control->focusPolicy() != Qt::NoFocus;
        if (present && control->isEnabled()) {
            control->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        // Hiding the control moved the window's focus on along the chain, somewhere the user was not.
        if (!present && whenGone && whenGone->window() == window && whenGone->isVisible() &&
            whenGone->isEnabled()) {
            whenGone->setFocus(Qt::ActiveWindowFocusReason);
            return;
        }
        if (QWidget *kept = window->focusWidget(); kept && kept->isVisible() && kept->isEnabled())
            kept->setFocus(Qt::ActiveWindowFocusReason);
        else
            focusFirstControl(window);
        // Turned off by what the answer started: its own again once it is back on.
        if (present)
            new ReturnWhenEnabled(control, window);
    }

    QWidget *m_dialog;
    QPointer<QWidget> m_whenGone;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};

// Opens the dialog once its window is the active one again.
class OpenWhenActive final : public QObject {
public:
    OpenWhenActive(QDialog *dialog, QWidget *window) : QObject(dialog), m_dialog(dialog), m_window(window)
    {
        window->installEventFilter(this);
    }
    ~OpenWhenActive() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::WindowActivate) {
            // After the activation is through, so that the dialog opens over an active window.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (m_window && m_window->isActiveWindow() && !m_dialog->isVisible())
                        m_dialog->open();
                    if (m_dialog->isVisible())
                        deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QDialog *m_dialog;
    QPointer<QWidget> m_window;
};

} // namespace

void FocusReturn::openWhenBack(QDialog *dialog)
{
    QWidget *parent = dialog->parentWidget();
    QWidget *window = parent ? parent->window() : nullptr;
    if (!window || !window->isVisible() || window->isActiveWindow()) {
        dialog->open();
        return;
    }
    new OpenWhenActive(dialog, window);
}

void FocusReturn::whenClosed(QWidget *dialog, QWidget *whenGone)
{
    static const char *const marker = "vcFocusReturns";
    if (!dialog || dialog->property(marker).toBool())
        return;
    dialog->setProperty(marker, true);
    new FocusReturner(dialog, whenGone);
}
