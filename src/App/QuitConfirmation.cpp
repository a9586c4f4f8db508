/*
 * Decides whether quitting needs a question first, and asks it when unsaved work is held.
 * requestQuit() reads the counts from the sources, question() turns them into text, and the
 * presenter reads the pending question back through a callback. m_question is the shared state:
 * while it is set, further quit requests are ignored.
 */
#include "App/QuitConfirmation.h"

#include "Utilities/UuidText.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"

#include <QWidget>

namespace {

QString counted(qsizetype count, const char *one, const char *many)
{
    return count == 1 ? QStringLiteral("1 ") + QLatin1String(one)
                      : QString::number(count) + u' ' + QLatin1String(many);
}

} // namespace

QuitConfirmation::QuitConfirmation(Sources sources, QWidget *window, QObject *parent)
    : QObject(parent), m_sources(std::move(sources)), m_window(window)
{
    // The first callback supplies the pending question, the second clears it, which lets a later
    // request ask again.
    m_presenter = new DestructiveConfirmationPresenter(
        window, [this] { return m_question; }, [this] { setQuestion(std::nullopt); });
    m_presenter->setParent(this);
}

QuitConfirmation::~QuitConfirmation() = default;

// Returns nothing when neither count is above zero. Otherwise only the kinds that are present are
// named: 2 runs and 1 event give "2 run results and 1 folder event could not be saved yet. Quit
// anyway?".
std::optional<DestructiveConfirmation> QuitConfirmation::question(qsizetype unsavedRuns, qsizetype heldEvents,
                                                                  bool runsKept)
{
    if (unsavedRuns <= 0 && heldEvents <= 0)
        return std::nullopt;
    QStringList parts;
    if (unsavedRuns > 0)
        parts.append(counted(unsavedRuns, "run result", "run results"));
    if (heldEvents > 0)
        parts.append(counted(heldEvents, "folder event", "folder events"));
    DestructiveConfirmation question;
    question.id = UuidText::generate();
    question.title =
        parts.join(QStringLiteral(" and ")) + QStringLiteral(" could not be saved yet. Quit anyway?");
    question.message = QStringLiteral("The library cannot be written now (free space on its disk); what is "
                                      "kept is saved as soon as it can be.");
    // Only the user's own library keeps them for its next start.
    if (unsavedRuns > 0 && runsKept)
        question.message += QStringLiteral(" The run results are stored at the next start when they can be "
                                           "noted on the disk.");
    else if (unsavedRuns > 0)
        question.message += QStringLiteral(" Quitting loses the run results.");
    if (heldEvents > 0)
        question.message += QStringLiteral(" The folder events are offered again at the next start when "
                                           "they can be noted on the disk.");
    question.actionLabel = QStringLiteral("Quit Anyway");
    return question;
}

void QuitConfirmation::requestQuit()
{
    if (m_question)
        return;
    // A count source that is not set counts as zero, and a missing runsKept counts as true. The
    // quit source has no such fallback and must be set.
    std::optional<DestructiveConfirmation> asked = question(
        m_sources.unsavedRuns ? m_sources.unsavedRuns() : 0,
        m_sources.heldEvents ? m_sources.heldEvents() : 0, !m_sources.runsKept || m_sources.runsKept());
    if (!asked) {
        m_sources.quit();
        return;
    }
    // Quitting is left to the question's action, so nothing ends here until that action runs.
    asked->action = [this] { m_sources.quit(); };
    // A hidden or deleted window is not used as the presenter's window; it gets null instead.
    m_presenter->setWindow(m_window && m_window->isVisible() ? m_window.data() : nullptr);
    setQuestion(std::move(asked));
}

void QuitConfirmation::setQuestion(std::optional<DestructiveConfirmation> question)
{
    // Stored before the refresh, since the presenter reads m_question through its callback.
    m_question = std::move(question);
    m_presenter->refresh();
}
