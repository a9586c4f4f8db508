#pragma once

#include "Models/Run.h"

#include <QObject>
#include <QUuid>

#include <chrono>
#include <optional>
#include <utility>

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

    // A run opened from another screen (one just started, a recent run) brings the keyboard to its
    // row, or it would stay behind on whatever followed the screen that went: the list that shows
    // the selection takes the request once, now or when it shows.
    void requestKeyboardOnSelection()
    {
        m_keyboardOnSelection = true;
        Q_EMIT keyboardOnSelectionRequested();
    }
    bool takeKeyboardRequest() { return std::exchange(m_keyboardOnSelection, false); }

Q_SIGNALS:
    void selectedIDChanged();
    void selectedRunChanged();
    void loadingSelectedRunChanged();
    void keyboardOnSelectionRequested();

private:
    bool m_keyboardOnSelection = false;
};
