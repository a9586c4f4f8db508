/*
 * Holds the state of one transfer between begin() and end(), and the outcomes kept until take()
 * collects them.
 */
#include "Views/Settings/TransferOutcomes.h"

void TransferOutcomes::begin(const std::optional<Progress> &progress, const CancellationToken &cancellation)
{
    m_running = true;
    m_progress = progress;
    m_cancellation = cancellation;
    Q_EMIT progressChanged();
    Q_EMIT runningChanged(true);
}

void TransferOutcomes::end()
{
    // A repeated end() emits nothing.
    if (!m_running)
        return;
    m_running = false;
    m_progress.reset();
    Q_EMIT runningChanged(false);
    Q_EMIT progressChanged();
}

void TransferOutcomes::setProgress(const Progress &progress)
{
    // A transfer begun without progress cannot be cancelled and shows none later; a repeated value
    // is not announced again.
    if (!m_running || !m_progress || *m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void TransferOutcomes::cancel()
{
    if (m_running && m_progress)
        m_cancellation.cancel();
}

bool TransferOutcomes::keep(const Outcome &outcome)
{
    m_kept.append(outcome);
    if (!m_screen)
        return false;
    Q_EMIT kept();
    return true;
}
