/*
 * Runs a copy and shows its success for a limited time. A click goes to runCopy, which prefers the
 * deferred action when one is set and otherwise calls the immediate one; both reach confirmCopy
 * only on success. confirmCopy switches the button to its copied look through setCopied and
 * schedules the way back on the clock, while hideEvent can end it early. The stored deadline ties
 * these together, since a scheduled call acts only while its own deadline is the stored one.
 */
#include "Views/Controls/CopyFeedbackButton.h"

#include "Services/Shell/AccessibilityAnnouncer.h"
#include "Utilities/MonotonicClock.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Motion.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

CopyFeedbackButton::CopyFeedbackButton(const QString &helpTitle, const QString &copiedAnnouncement,
                                       std::function<bool()> copyAction, AccessibilityAnnouncer &announcer,
                                       const Motion *motion, QWidget *parent)
    : ReturnKeyButton(parent), m_helpTitle(helpTitle), m_copiedAnnouncement(copiedAnnouncement),
      m_copyAction(std::move(copyAction)), m_announcer(announcer), m_motion(motion),
      m_clock(&MonotonicClock::system())
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, &CopyFeedbackButton::runCopy);
    Accessibility::setLabelAndToolTip(this, m_helpTitle);
    Symbols::tag(this, currentSymbolName());
}

CopyFeedbackButton::CopyFeedbackButton(const QString &helpTitle, const QString &copiedAnnouncement,
                                       DeferredCopyAction copyAction, AccessibilityAnnouncer &announcer,
                                       const Motion *motion, QWidget *parent)
    : CopyFeedbackButton(helpTitle, copiedAnnouncement, std::function<bool()>(), announcer, motion, parent)
{
    // The delegated constructor got an empty immediate action, so runCopy has only this one to
    // run.
    m_deferredCopyAction = std::move(copyAction);
}

void CopyFeedbackButton::setSymbolFont(qreal pointSize, SymbolWeight weight)
{
    m_pointSize = pointSize;
    m_weight = weight;
    updateGeometry();
    update();
}

void CopyFeedbackButton::setDefaultForeground(const std::optional<QColor> &color)
{
    m_defaultForeground = color;
    update();
}

QString CopyFeedbackButton::currentSymbolName() const
{
    return m_copied ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("doc.on.doc");
}

QColor CopyFeedbackButton::currentForeground() const
{
    if (m_copied)
        return Theme::colorFor(this, ThemeColor::green);
    return m_defaultForeground.value_or(Theme::colorFor(this, ThemeColor::secondaryLabel));
}

void CopyFeedbackButton::runCopy()
{
    if (m_deferredCopyAction) {
        // The button may be destroyed before the action reports; the guarded pointer is then null
        // and the late answer is dropped.
        m_deferredCopyAction([button = QPointer<CopyFeedbackButton>(this)](bool copied) {
            if (button && copied)
                button->confirmCopy();
        });
        return;
    }
    // Calling an empty std::function would throw, so it is tested before the call.
    if (!m_copyAction || !m_copyAction())
        return;
    confirmCopy();
}

void CopyFeedbackButton::confirmCopy()
{
    setCopied(true);
    m_announcer.announce(m_copiedAnnouncement);
    // A new copy restarts the 1.4 s from now.
    const qint64 deadline = m_clock->monotonicMilliseconds() + confirmationDuration.count();
    m_resetDeadline = deadline;
    // With copies at 1000 and 1800 ms the deadlines are 2400 and 3200: the call at 2400 finds 3200
    // stored and returns, and the one at 3200 resets the button.
    m_clock->callAt(deadline, this, [this, deadline] {
        if (m_resetDeadline != deadline)
            return;
        m_resetDeadline.reset();
        setCopied(false);
    });
}

void CopyFeedbackButton::setCopied(bool copied)
{
    // State, symbol tag, label and repaint change together, so the symbol transition can take them
    // as one step.
    const auto apply = [this, copied] {
        m_copied = copied;
        Symbols::tag(this, currentSymbolName());
        Accessibility::setLabelAndToolTip(this, copied ? QStringLiteral("Copied") : m_helpTitle);
        update();
    };
    // A second copy while the checkmark shows has no symbol to swap, so it is applied without a
    // transition.
    if (copied == m_copied) {
        apply();
        return;
    }
    if (m_motion && isVisible())
        m_motion->symbolReplace(this, apply);
    else
        apply();
}

void CopyFeedbackButton::hideEvent(QHideEvent *event)
{
    QAbstractButton::hideEvent(event);
    // Emptying the deadline also disarms the call still scheduled, as an empty optional equals no
    // deadline.
    if (m_resetDeadline) {
        m_resetDeadline.reset();
        setCopied(false);
    }
}

QSize CopyFeedbackButton::sizeHint() const
{
    const int side = int(std::ceil(Symbols::boxSize(m_pointSize))) + 6;
    return {side, side};
}

void CopyFeedbackButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 6);
    const qreal box = Symbols::boxSize(m_pointSize);
    Symbols::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box), currentSymbolName(),
                   currentForeground(), m_weight);
}
