#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AccessibilityAnnouncer;
class GuidedDemoInstructionCard;
class GuidedDemoManager;
class Motion;

// The tour over a host's content: a ring around the current step's target and, when the host
// shows the card, the instruction card beside it joined by a connector line. The overlay covers
// the host and lets every click through; the card is its sibling (a child of the host raised
// above it), since a widget deaf to the mouse makes its children deaf too.
//
// The target is the last widget marked for it that is visible in the host's own window, so the
// main window never finds the project sheet's fields (another window). While a tour runs the
// overlay watches the widgets of that window move, resize, show and hide (a scroll moves them too)
// and follows its target; while idle it watches nothing.
class GuidedDemoOverlay : public QWidget {
    Q_OBJECT

public:
    struct Options {
        // Draw the card and the connector (the main window), or only the ring (the sheet).
        bool showsCard = true;
        // Stay empty on the two steps whose targets live in the project sheet.
        bool ignoresSheetOnlyTargets = true;
    };
    using ActionHandler = std::function<void(GuidedDemoAction)>;

    static constexpr std::chrono::milliseconds ringMoveDuration{200};
    static constexpr qreal ringRadius = 9;

    // `manager`, `host`, `motion` and `announcer` must outlive the overlay; `motion` and
    // `announcer` may be null. Actions other than Next and Finish go to `onPrimaryAction`.
    GuidedDemoOverlay(GuidedDemoManager &manager, QWidget &host, Options options,
                      ActionHandler onPrimaryAction, const Motion *motion = nullptr,
                      AccessibilityAnnouncer *announcer = nullptr);
    ~GuidedDemoOverlay() override;

    // Null when the overlay shows no card.
    GuidedDemoInstructionCard *card() const;
    // Whether anything is drawn now (a ring, a card or both).
    bool isDrawing() const { return m_drawing; }
    // The current target in the host's coordinates, or none (no tour, or not found).
    std::optional<QRect> targetRect() const { return m_target; }
    // Where the ring settles: 4 px outside the target, within the list that shows the target.
    std::optional<QRectF> ringRect() const;
    // The card's centre in the host's coordinates, while the card shows.
    std::optional<QPointF> cardCenter() const { return m_cardCenter; }

    // Next and Finish advance step 1 and finish the last step, and do nothing elsewhere; any other
    // action goes to the host.
    void handlePrimaryAction(GuidedDemoAction action);
    // Reads the manager and the target again now; hosts call it after replacing their content.
    void refresh();
    // The host is opening the control that carries `target` (the title of a prompt just made, whose
    // editor shows a turn later), or no longer is (none). While the step points at it and it is
    // not there yet, the overlay draws and says nothing rather than tell the user where to look;
    // the step is told once, when the control shows, which ends the wait.
    void setTargetOnItsWay(std::optional<GuidedDemoTarget> target);

    // The last marked, visible widget for `target` in `host`'s window, mapped into `host`.
    static std::optional<QRect> findTarget(const QWidget &host, GuidedDemoTarget target);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void scheduleRefresh();
    void setFollowing(bool following);
    void moveRing(const std::optional<QRectF> &ring);
    bool isOwnWidget(const QWidget *widget) const;
    // The rectangle the ring must stay within for `target`, when the target sits in a scrolled view.
    std::optional<QRectF> ringBounds(GuidedDemoTarget target) const;
    // Where the step after `step` points now, when that control shows.
    std::optional<QRect> nextStepTarget(const GuidedDemoStep &step) const;
    // The host window's small focusable controls, in the host's coordinates.
    QList<QRectF> controlRects() const;

    GuidedDemoManager &m_manager;
    QWidget &m_host;
    Options m_options;
    ActionHandler m_onPrimaryAction;
    const Motion *m_motion;
    QPointer<GuidedDemoInstructionCard> m_card;
    // The same card as a plain widget, for the event filter: it still asks while the card is
    // being destroyed, when the card is no longer a GuidedDemoInstructionCard.
    QPointer<QWidget> m_cardWidget;

    bool m_drawing = false;
    bool m_following = false;
    std::optional<QRect> m_target;
    std::optional<GuidedDemoTarget> m_targetOnItsWay;
    std::optional<QRectF> m_ringBounds;
    std::optional<QPointF> m_cardCenter;
    std::optional<QRectF> m_drawnRing;
    QVariantAnimation m_ringAnimation;
    QTimer m_refreshSoon;
};
