#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>

// The celebration after the tour's last step: a checkmark badge that fades in and grows and a
// burst of coloured dots. It covers its host, takes no clicks and is hidden from assistive
// technology. It reports completion once, after the delay, or when it goes away earlier.
class GuidedDemoCompletionView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal progress READ progress WRITE setProgress)

public:
    static constexpr std::chrono::milliseconds delay{1400};
    static constexpr std::chrono::milliseconds reducedMotionDelay{700};
    static constexpr std::chrono::milliseconds burstDuration{380};

    // Calls `fire` once after `delay`, unless `context` is gone by then.
    using DelayTimer =
        std::function<void(std::chrono::milliseconds delay, QObject *context, std::function<void()> fire)>;
    // A single-shot QTimer.
    static DelayTimer realTimer();

    // Covers `host` and starts at once. `onComplete` runs once: after the delay or when the view
    // is destroyed before it.
    GuidedDemoCompletionView(QWidget &host, bool reduceMotion, std::function<void()> onComplete,
                             DelayTimer timer = realTimer());
    ~GuidedDemoCompletionView() override;

    bool reduceMotion() const { return m_reduceMotion; }
    // 0 as the view comes, 1 once the burst has settled (the spring may overshoot on the way).
    qreal progress() const { return m_progress; }
    void setProgress(qreal progress);
    bool hasCompleted() const { return m_completed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void complete();

    QWidget &m_host;
    bool m_reduceMotion;
    std::function<void()> m_onComplete;
    bool m_completed = false;
    qreal m_progress = 0;
    QVariantAnimation m_burst;
};
