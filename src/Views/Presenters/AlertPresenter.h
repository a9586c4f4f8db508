#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include <QMessageBox>
#include <QWidget>

// Shows a view model's alert message (a failed save or delete) in a window-modal box while the
// bound value holds one; dismissing the box clears it.
class AlertPresenter : public QObject {
    Q_OBJECT

public:
    using Read = std::function<std::optional<QString>()>;
    using Clear = std::function<void()>;

    AlertPresenter(QWidget *window, Read read, Clear clear);
    ~AlertPresenter() override;

    // A title shown above the message (the message becomes the box's informative text).
    void setTitle(const QString &title) { m_title = title; }

    // Call after every change of the bound value.
    void refresh();
    QMessageBox *dialog() const { return m_dialog; }

private:
    void show(QMessageBox &dialog, const QString &message) const;

    QPointer<QWidget> m_window;
    Read m_read;
    Clear m_clear;
    QPointer<QMessageBox> m_dialog;
    QString m_title;
};

// Presents `model`'s alertMessage (alertMessage(), setAlertMessage(), alertMessageChanged).
template <class Model> AlertPresenter *presentAlerts(QWidget *window, Model *model)
{
    const QPointer<Model> bound(model);
    auto *presenter = new AlertPresenter(
        window, [bound]() -> std::optional<QString> { return bound ? bound->alertMessage() : std::nullopt; },
        [bound] {
            if (bound)
                bound->setAlertMessage(std::nullopt);
        });
    presenter->setParent(window);
    QObject::connect(model, &Model::alertMessageChanged, presenter, &AlertPresenter::refresh);
    presenter->refresh();
    return presenter;
}
