#pragma once

#include <QObject>
#include <QUuid>

#include <optional>

// What the main window uses of the folder triggers' model.
class TriggerViewModelInterface : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<QUuid> selectedID() const = 0;
    virtual void setSelectedID(const std::optional<QUuid> &id) = 0;
    // Reads every trigger and prompt; keeps a selection that still exists, else the first.
    virtual void reload() = 0;

Q_SIGNALS:
    void selectedIDChanged();
};
