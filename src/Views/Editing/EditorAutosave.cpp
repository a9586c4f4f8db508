/*
 * Runs the debounced save and the saved notice on one-shot clock callbacks; a counter, not a timer
 * handle, tells which pending save still applies.
 */
#include "Views/Editing/EditorAutosave.h"

#include "Utilities/MonotonicClock.h"
#include "Views/Style/Motion.h"

EditorAutosave::EditorAutosave(const MonotonicClock &clock, QObject *context, const Motion *motion,
                               std::function<void()> save, std::function<void(bool, bool)> noticeChanged)
    : m_clock(clock), m_context(context), m_motion(motion), m_save(std::move(save)),
      m_noticeChanged(std::move(noticeChanged))
{
}

void EditorAutosave::schedule()
{
    const quint64 schedule = ++m_schedule;
    m_scheduled = true;
    // With schedules at 0 and 300 ms, the callback at 400 carries 1 against a counter of 2 and
    // returns; the one at 700 saves.
    m_clock.callAt(m_clock.monotonicMilliseconds() + saveDelay.count(), m_context, [this, schedule] {
        if (schedule != m_schedule)
            return;
        // Cleared first, so a save that schedules again keeps its flag.
        m_scheduled = false;
        m_save();
    });
}

void EditorAutosave::cancel()
{
    ++m_schedule;
    m_scheduled = false;
}

void EditorAutosave::setNoticeVisible(bool visible)
{
    if (visible == m_showNotice)
        return;
    m_showNotice = visible;
    m_noticeChanged(visible, !(m_motion && m_motion->reduceMotion()));
}

void EditorAutosave::showSavedNotice()
{
    setNoticeVisible(true);
    m_clock.callAt(m_clock.monotonicMilliseconds() + savedNoticeDuration.count(), m_context,
                   [this] { setNoticeVisible(false); });
}
