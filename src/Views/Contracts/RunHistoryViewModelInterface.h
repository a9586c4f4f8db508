#pragma once

#include "Models/Run.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <optional>

// What the main window and its routing use of the run history's model.
class RunHistoryViewModelInterface : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual std::optional<QUuid> selectedID() const = 0;
    // Writers call selectedIDDidChange with the previous value afterwards.
    virtual void setSelectedID(const std::optional<QUuid> &id) = 0;
    virtual std::optional<Run> selectedRun() const = 0;
    virtual bool isLoadingSelectedRun() const = 0;

    // Cancels a pending reload, reads the newest runs, then loads the selected run.
    virtual void reload() = 0;
    // The same reload with the library read off the GUI thread, where the model can: a window
    // showing for the first time over a large library answers at once. A reload made meanwhile
    // wins over it. By default the reload is done at once.
    virtual void reloadInBackground() { reload(); }
    // Replaces a pending reload with one that runs after `delay`.
    virtual void scheduleReload(std::chrono::milliseconds delay) = 0;
    // Loads the selected run when the id differs from `previous`.
    virtual void selectedIDDidChange(const std::optional<QUuid> &previous) = 0;

Q_SIGNALS:
    void selectedIDChanged();
    void selectedRunChanged();
    void loadingSelectedRunChanged();
};
