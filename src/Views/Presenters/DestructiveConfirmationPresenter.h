#pragma once

#include "Views/Presenters/DestructiveConfirmation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QMessageBox>
#include <QWidget>

// Shows a view model's pending confirmation as a window-modal message box while the bound value
// holds one. The title is the box's main text (window managers may hide a dialog's title), the
// message its informative text, the destructive button carries the action label and "Cancel"
// closes. The destructive button runs the action once and then clears the value; "Cancel", Escape
// or closing the box only clears it.
class DestructiveConfirmationPresenter : public QObject {
    Q_OBJECT

public:
    using Read = std::function<std::optional<DestructiveConfirmation>()>;
    using Clear = std::function<void()>;

    DestructiveConfirmationPresenter(QWidget *window, Read read, Clear clear);
    ~DestructiveConfirmationPresenter() override;

    // Call after every change of the bound value: opens, replaces or closes the box.
    void refresh();
    // The window the next box opens over (a box already open stays where it is).
    void setWindow(QWidget *window) { m_window = window; }
    // Where the keyboard goes after an answer took away the control it came from: the list, when
    // the item open in the editor beside it was deleted.
    void setKeyboardWhenGone(QWidget *place) { m_keyboardWhenGone = place; }

    // The open box and its buttons, or null.
    QMessageBox *dialog() const { return m_dialog; }
    QAbstractButton *destructiveButton() const { return m_destructive; }
    QAbstractButton *cancelButton() const { return m_cancel; }

private:
    void open(const DestructiveConfirmation &confirmation);
    void show(const DestructiveConfirmation &confirmation);
    void answered(QMessageBox *dialog);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_keyboardWhenGone;
    Read m_read;
    Clear m_clear;
    QPointer<QMessageBox> m_dialog;
    QPointer<QAbstractButton> m_destructive;
    QPointer<QAbstractButton> m_cancel;
    std::optional<DestructiveConfirmation> m_presented;
};

// Presents `model`'s pendingDeletion (any model with pendingDeletion(), setPendingDeletion() and
// pendingDeletionChanged) for as long as `window` lives.
template <class Model>
DestructiveConfirmationPresenter *presentDestructiveConfirmations(QWidget *window, Model *model)
{
    const QPointer<Model> bound(model);
    auto *presenter = new DestructiveConfirmationPresenter(
        window,
        [bound]() -> std::optional<DestructiveConfirmation> {
            return bound ? bound->pendingDeletion() : std::nullopt;
        },
        [bound] {
            if (bound)
                bound->setPendingDeletion(std::nullopt);
        });
    presenter->setParent(window);
    QObject::connect(model, &Model::pendingDeletionChanged, presenter,
                     &DestructiveConfirmationPresenter::refresh);
    presenter->refresh();
    return presenter;
}
