#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>

#include <chrono>
#include <functional>
#include <optional>

class AccessibilityAnnouncer;
class MonotonicClock;
class Motion;

// The small copy button of every screen: runs the host's copy action and, when it reports a
// copy, swaps its symbol for a green checkmark for 1.4 s and announces the host's text. A failed
// copy changes nothing. Leaving the screen ends the confirmation at once. A copy whose text takes
// longer than a turn to make reports later, once made.
class CopyFeedbackButton : public ReturnKeyButton<QAbstractButton> {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds confirmationDuration{1400};

    // `announcer` (and `motion`, when given) must outlive the button.
    CopyFeedbackButton(const QString &helpTitle, const QString &copiedAnnouncement,
                       std::function<bool()> copyAction, AccessibilityAnnouncer &announcer,
                       const Motion *motion = nullptr, QWidget *parent = nullptr);
    // The action starts the copy and calls `done` on the button's thread, in this turn or a later
    // one, with whether it copied.
    using DeferredCopyAction = std::function<void(std::function<void(bool)> done)>;
    CopyFeedbackButton(const QString &helpTitle, const QString &copiedAnnouncement,
                       DeferredCopyAction copyAction, AccessibilityAnnouncer &announcer,
                       const Motion *motion = nullptr, QWidget *parent = nullptr);

    // The clock the confirmation is timed on; the system's by default. Must outlive the button.
    void setClock(const MonotonicClock &clock) { m_clock = &clock; }
    // The symbol's font; 13 points, regular weight by default.
    void setSymbolFont(qreal pointSize, SymbolWeight weight);
    // The symbol's colour while no copy is confirmed; the secondary label colour by default.
    void setDefaultForeground(const std::optional<QColor> &color);

    bool isCopied() const { return m_copied; }
    QString currentSymbolName() const;
    QColor currentForeground() const;
    bool isResetPending() const { return m_resetDeadline.has_value(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void runCopy();
    void confirmCopy();
    void setCopied(bool copied);

    QString m_helpTitle;
    QString m_copiedAnnouncement;
    std::function<bool()> m_copyAction;
    DeferredCopyAction m_deferredCopyAction;
    AccessibilityAnnouncer &m_announcer;
    const Motion *m_motion;
    qreal m_pointSize = 13;
    SymbolWeight m_weight = SymbolWeight::regular;
    std::optional<QColor> m_defaultForeground;
    bool m_copied = false;
    const MonotonicClock *m_clock;
    // When the current confirmation ends; a later copy moves it, and the earlier call then finds
    // its deadline gone.
    std::optional<qint64> m_resetDeadline;
};
