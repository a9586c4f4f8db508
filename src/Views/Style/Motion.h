#pragma once

#include <QByteArray>
#include <QEasingCurve>
#include <QObject>
#include <QVariant>

#include <chrono>
#include <functional>

class DesktopAppearance;
class QPropertyAnimation;
class QWidget;

// The application's few animations: a short cross-fade where a symbol is replaced, and the spring
// of the minified layout (0.18 s response, 0.85 damping). With reduce motion on, changes happen
// at once and nothing animates.
class Motion : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds symbolReplaceDuration{160};
    static constexpr std::chrono::milliseconds springResponse{180};
    // Hover effects and the fades of titles that come and go with the hover.
    static constexpr std::chrono::milliseconds hoverDuration{150};
    // The object name of the overlay that fades out the replaced look.
    static constexpr const char *crossFadeOverlayName = "motionCrossFade";

    using QObject::QObject;

    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);
    // Takes the desktop's setting now and on every change.
    void follow(DesktopAppearance &appearance);

    // Runs `change` on `widget`, then fades the look it had before over the new one.
    void symbolReplace(QWidget *widget, const std::function<void()> &change,
                       std::chrono::milliseconds duration = symbolReplaceDuration) const;
    // Animates `property` of `target` to `endValue`, easing out over `duration`, and returns the
    // running animation (deleted when it ends), or sets the value at once and returns nullptr.
    QPropertyAnimation *easeOut(QObject *target, const QByteArray &property, const QVariant &endValue,
                                std::chrono::milliseconds duration = hoverDuration) const;
    // Animates `property` of `target` to `endValue` with the spring and returns the running
    // animation (deleted when it ends), or sets the value at once and returns nullptr.
    QPropertyAnimation *spring(QObject *target, const QByteArray &property, const QVariant &endValue) const;
    // A damped spring's settle with a slight overshoot (damping fraction 0.85).
    static QEasingCurve springCurve();

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private:
    bool m_reduceMotion = false;
};
