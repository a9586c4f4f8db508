#pragma once

#include "Views/Presenters/DestructiveConfirmation.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class DestructiveConfirmationPresenter;
class QWidget;

// Quitting from the menus while the library cannot be written: the run results and folder events
// kept in memory until it can would be lost, so the user is asked first, keeping the application
// running by default. With nothing kept, it quits at once. A quit by signal never comes here.
// GUI thread only.
class QuitConfirmation final : public QObject {
    Q_OBJECT

public:
    struct Sources {
        std::function<qsizetype()> unsavedRuns; // ExecutionService::unsavedRunCount
        std::function<qsizetype()> heldEvents;  // WatchedFolderService::heldEventCount
        std::function<void()> quit;             // QCoreApplication::quit
        // Whether runs not stored are kept for the next start (RunLedger::keepsRunsForNextStart).
        std::function<bool()> runsKept;
    };

    // The question opens over `window` while it is shown, on its own otherwise.
    QuitConfirmation(Sources sources, QWidget *window, QObject *parent = nullptr);
    ~QuitConfirmation() override;

    // Quits, or asks first; a question already open stays open.
    void requestQuit();

    // The question for these counts, or none when nothing would be lost.
    static std::optional<DestructiveConfirmation> question(qsizetype unsavedRuns, qsizetype heldEvents,
                                                           bool runsKept = true);

    const std::optional<DestructiveConfirmation> &pendingQuestion() const { return m_question; }
    DestructiveConfirmationPresenter &presenter() const { return *m_presenter; }

private:
    void setQuestion(std::optional<DestructiveConfirmation> question);

    Sources m_sources;
    QPointer<QWidget> m_window;
    std::optional<DestructiveConfirmation> m_question;
    DestructiveConfirmationPresenter *m_presenter = nullptr;
};
