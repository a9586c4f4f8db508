/*
 * Keeps one message box in step with an optional message read through a callback. Each refresh()
 * opens a box, rewrites the one already open, or closes it when the value is empty; a dismissal by
 * the user travels back through the clear callback.
 */
#include "Views/Presenters/AlertPresenter.h"

#include "Views/Presenters/FocusReturn.h"
#include "Views/Presenters/MessageBoxText.h"

#include <QMessageBox>

AlertPresenter::AlertPresenter(QWidget *window, Read read, Clear clear)
    : m_window(window), m_read(std::move(read)), m_clear(std::move(clear))
{
}

AlertPresenter::~AlertPresenter()
{
    if (m_dialog) {
        m_dialog->disconnect(this);
        delete m_dialog;
    }
}

void AlertPresenter::show(QMessageBox &dialog, const QString &message) const
{
    if (m_title.isEmpty()) {
        MessageBoxText::set(dialog, message);
        return;
    }
    dialog.setWindowTitle(m_title);
    MessageBoxText::set(dialog, m_title, message);
}

void AlertPresenter::refresh()
{
    const std::optional<QString> message = m_read();
    if (!message) {
        if (m_dialog) {
            QMessageBox *dialog = m_dialog;
            // Disconnected before close(), whose finished signal would otherwise run the clear
            // callback for a value that is already empty.
            dialog->disconnect(this);
            m_dialog = nullptr;
            dialog->close();
            dialog->deleteLater();
        }
        return;
    }
    if (m_dialog) {
        show(*m_dialog, *message);
        return;
    }
    auto *dialog = new QMessageBox(m_window);
    dialog->setObjectName(QStringLiteral("alert"));
    dialog->setIcon(QMessageBox::Warning);
    show(*dialog, *message);
    dialog->setStandardButtons(QMessageBox::Ok);
    m_dialog = dialog;
    connect(dialog, &QMessageBox::finished, this, [this, dialog] {
        if (dialog != m_dialog)
            return;
        dialog->disconnect(this);
        // Forgotten before m_clear(), which can lead straight back into refresh(); that call must
        // find no box.
        m_dialog = nullptr;
        dialog->deleteLater();
        m_clear();
    });
    // Comes before opening, because the focus to restore is noted when the box is shown.
    FocusReturn::whenClosed(dialog);
    FocusReturn::openWhenBack(dialog);
}
