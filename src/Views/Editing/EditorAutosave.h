#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>

class Motion;
class MonotonicClock;
class QObject;

// The timing of an editor's autosave, on the injected clock: the debounce (only the save of the
// latest schedule runs, 0.4 s after it) and the "Saved" notice (shown per save and gone 1.2 s
// later; one timer per save, never moved, so a series of saves ends it 1.2 s after the first).
// What a save does and when it counts as stored stays with the editor. GUI thread only.
class EditorAutosave {
public:
    static constexpr std::chrono::milliseconds saveDelay{400};
    static constexpr std::chrono::milliseconds savedNoticeDuration{1200};

    // `save` runs when a schedule comes due; `noticeChanged(visible, animated)` after every change
    // of the notice (`animated` is false while reduce motion is on). The timers die with `context`;
    // `clock`, `context` and `motion` (may be null) must outlive this.
    EditorAutosave(const MonotonicClock &clock, QObject *context, const Motion *motion,
                   std::function<void()> save,
                   std::function<void(bool visible, bool animated)> noticeChanged);

    // Runs the save after the delay, unless another schedule or a cancel comes first.
    void schedule();
    void cancel();
    bool isScheduled() const { return m_scheduled; }

    bool showNotice() const { return m_showNotice; }
    void setNoticeVisible(bool visible);
    // Shows the notice for a save that stored, until its own timer ends it.
    void showSavedNotice();

private:
    const MonotonicClock &m_clock;
    QObject *m_context;
    const Motion *m_motion;
    std::function<void()> m_save;
    std::function<void(bool, bool)> m_noticeChanged;
    bool m_scheduled = false;
    quint64 m_schedule = 0;
    bool m_showNotice = false;
};
