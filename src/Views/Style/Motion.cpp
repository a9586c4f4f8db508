/*
 * Carries out visual changes at once when motion is reduced, and otherwise through animations
 * owned by the object they act on. One flag, fed by hand or by the desktop's setting, decides this
 * at the start of each call, so switching it on does not stop an animation already running.
 * Callers of spring and easeOut have to expect a null result.
 */
#include "Views/Style/Motion.h"

#include "Views/Style/DesktopAppearance.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QWidget>

#include <cmath>

void Motion::setReduceMotion(bool reduce)
{
    if (reduce == m_reduceMotion)
        return;
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

void Motion::follow(DesktopAppearance &appearance)
{
    // The connection keeps later changes coming; the direct call after it takes the value that
    // holds now, for which no signal would arrive.
    connect(&appearance, &DesktopAppearance::reduceMotionChanged, this,
            [this, &appearance] { setReduceMotion(appearance.reduceMotion()); });
    setReduceMotion(appearance.reduceMotion());
}

void Motion::symbolReplace(QWidget *widget, const std::function<void()> &change,
                           std::chrono::milliseconds duration) const
{
    // Without a widget `change` is not run at all, unlike the case below, where it runs without a
    // fade.
    if (!widget)
        return;
    if (m_reduceMotion || !widget->isVisible() || widget->size().isEmpty()) {
        change();
        return;
    }
    // Has to come before `change`, or the old look is lost. The grab includes child widgets, so an
    // overlay still fading is part of the picture; that is why it is deleted only afterwards.
    const QPixmap before = widget->grab();
    change();
    // A fade already running restarts from the look as it is now.
    if (auto *previous = widget->findChild<QLabel *>(QString::fromLatin1(crossFadeOverlayName),
                                                     Qt::FindDirectChildrenOnly))
        delete previous;
    auto *overlay = new QLabel(widget);
    overlay->setObjectName(QString::fromLatin1(crossFadeOverlayName));
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    overlay->setPixmap(before);
    overlay->setGeometry(widget->rect());
    auto *effect = new QGraphicsOpacityEffect(overlay);
    effect->setOpacity(1.0);
    overlay->setGraphicsEffect(effect);
    overlay->show();
    // Effect and animation are children of the overlay, so deleting the overlay at the end of the
    // fade removes all three.
    auto *fade = new QPropertyAnimation(effect, "opacity", overlay);
    fade->setDuration(int(duration.count()));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade, &QPropertyAnimation::finished, overlay, &QObject::deleteLater);
    fade->start();
}

QPropertyAnimation *Motion::spring(QObject *target, const QByteArray &property,
                                   const QVariant &endValue) const
{
    if (!target)
        return nullptr;
    if (m_reduceMotion) {
        target->setProperty(property.constData(), endValue);
        return nullptr;
    }
    // No start value is set, so the animation begins at the property's current value.
    auto *animation = new QPropertyAnimation(target, property, target);
    animation->setDuration(int(springResponse.count()));
    animation->setEndValue(endValue);
    animation->setEasingCurve(springCurve());
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QPropertyAnimation *Motion::easeOut(QObject *target, const QByteArray &property, const QVariant &endValue,
                                    std::chrono::milliseconds duration) const
{
    if (!target)
        return nullptr;
    // One animation per property: a new target value takes over from where the last one got to.
    const QString name = QStringLiteral("motionEaseOut:") + QString::fromLatin1(property);
    // Done before the reduce motion check, otherwise a running animation would overwrite the value
    // set at once. Deleting leaves the property where it was: stopped at 0.4, the next animation
    // starts from 0.4. The name holds the property, so animations of other properties go on.
    delete target->findChild<QPropertyAnimation *>(name, Qt::FindDirectChildrenOnly);
    if (m_reduceMotion) {
        target->setProperty(property.constData(), endValue);
        return nullptr;
    }
    auto *animation = new QPropertyAnimation(target, property, target);
    animation->setObjectName(name);
    animation->setDuration(int(duration.count()));
    animation->setEndValue(endValue);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
    return animation;
}

QEasingCurve Motion::springCurve()
{
    QEasingCurve curve(QEasingCurve::Custom);
    curve.setCustomType([](qreal t) {
        // Under-damped spring with damping ratio 0.85, normalised to reach 1 at t = 1.
        constexpr qreal zeta = 0.85;
        // At 9 the envelope has shrunk to about 0.0005 by t = 1. The curve peaks near t = 0.66 at
        // about 1.006, which is the slight overshoot.
        constexpr qreal omega = 9.0;
        const qreal damped = omega * std::sqrt(1 - zeta * zeta);
        const qreal envelope = std::exp(-zeta * omega * t);
        const qreal value =
            1 - envelope * (std::cos(damped * t) + (zeta * omega / damped) * std::sin(damped * t));
        // The formula itself gives about 1.0008 at t = 1, so the end is pinned to land exactly on
        // the end value.
        return t >= 1 ? 1.0 : value;
    });
    return curve;
}
