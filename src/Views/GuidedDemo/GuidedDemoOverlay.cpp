/*
 * Draws a tour step's spotlight over the host widget: a ring around the target, a line to the
 * instruction card and the card's shadows. Everything goes through refresh(), which reads the
 * current step from the manager, finds the target, places the card and stores what paintEvent
 * draws. State changes and host resizes call it at once, while widget events seen by the
 * application-wide filter during a tour are gathered into one delayed call. Stored rectangles are
 * in the host's coordinates, which equal the overlay's own because it covers the host from its
 * origin.
 */
#include "Views/GuidedDemo/GuidedDemoOverlay.h"

#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoPlacement.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/SoftShadow.h"
#include "Views/Style/Theme.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

GuidedDemoOverlay::GuidedDemoOverlay(GuidedDemoManager &manager, QWidget &host, Options options,
                                     ActionHandler onPrimaryAction, const Motion *motion,
                                     AccessibilityAnnouncer *announcer)
    : QWidget(&host), m_manager(manager), m_host(host), m_options(options),
      m_onPrimaryAction(std::move(onPrimaryAction)), m_motion(motion)
{
    setObjectName(QStringLiteral("guidedDemoOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The ring and the connector only point; the card says what they point at.
    Accessibility::setHidden(this);
    setGeometry(host.rect());
    hide();

    if (m_options.showsCard) {
        // The card is a child of the host, not of the overlay, because
        // WA_TransparentForMouseEvents also keeps the mouse from a widget's children and the card
        // has to take clicks. As a sibling it must be kept stacked above the overlay, which
        // refresh() does.
        m_card = new GuidedDemoInstructionCard(announcer, &host);
        m_cardWidget = m_card.data();
        m_card->hide();
        m_card->serveTour(m_manager, host);
        m_card->skipOnEscapeIn(host);
        connect(m_card, &GuidedDemoInstructionCard::primaryActionRequested, this,
                &GuidedDemoOverlay::handlePrimaryAction);
    }

    m_ringAnimation.setDuration(int(ringMoveDuration.count()));
    m_ringAnimation.setEasingCurve(QEasingCurve::OutCubic);
    // The animation moves only m_drawnRing, the ring as painted; ringRect() already gives the
    // place it is heading for.
    connect(&m_ringAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_drawnRing = value.toRectF();
        update();
    });

    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(0);
    connect(&m_refreshSoon, &QTimer::timeout, this, &GuidedDemoOverlay::refresh);

    host.installEventFilter(this);
    connect(&m_manager, &GuidedDemoManager::stateChanged, this, &GuidedDemoOverlay::refresh);
    // The manager may have started a tour when it was created, before this connection existed, so
    // the present state is read here.
    refresh();
}

GuidedDemoOverlay::~GuidedDemoOverlay()
{
    // Following stops first, so events sent while the card is deleted schedule no refresh. The
    // card belongs to the host and would otherwise outlive the overlay.
    setFollowing(false);
    if (m_card)
        delete m_card.data();
}

GuidedDemoInstructionCard *GuidedDemoOverlay::card() const
{
    return m_card;
}

// Depends on m_target and m_ringBounds, so refresh() has to set both before it asks for the ring.
std::optional<QRectF> GuidedDemoOverlay::ringRect() const
{
    if (!m_target)
        return std::nullopt;
    const QRectF ring = GuidedDemoPlacement::ringRect(QRectF(*m_target));
    return m_ringBounds ? ring.intersected(*m_ringBounds) : ring;
}

std::optional<QRectF> GuidedDemoOverlay::ringBounds(GuidedDemoTarget target) const
{
    // A target that fills a list's row (the sidebar's) would push the ring past the list's edges
    // into the next column: the ring stays inside the scrolled viewport that shows the target.
    const QWidget *window = m_host.window();
    const QList<QObject *> marked = guidedDemoMarkedObjects(target);
    // The order and the tests are those of findTarget(), so the bounds belong to the same widget
    // as the target rectangle; keep the two in step.
    for (auto it = marked.crbegin(); it != marked.crend(); ++it) {
        const auto *widget = qobject_cast<const QWidget *>(*it);
        if (!widget || !widget->isVisible() || widget->window() != window)
            continue;
        for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget()) {
            const auto *area = qobject_cast<const QAbstractScrollArea *>(up->parentWidget());
            // The walk goes outwards, so the nearest scroll area wins. Positions are mapped
            // through the window because the host need not be an ancestor of the viewport.
            if (area && area->viewport() == up)
                return QRectF(QRect(m_host.mapFrom(window, up->mapTo(window, QPoint(0, 0))), up->size()));
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QRect> GuidedDemoOverlay::nextStepTarget(const GuidedDemoStep &step) const
{
    const QList<GuidedDemoStep> &steps = m_manager.gettingStartedSteps();
    // Stopping one short of the end keeps i + 1 valid: with 14 steps, i goes no further than 12,
    // and the last step has no next target.
    for (qsizetype i = 0; i + 1 < steps.size(); ++i) {
        if (steps.at(i).id == step.id && steps.at(i + 1).target)
            return findTarget(m_host, *steps.at(i + 1).target);
    }
    return std::nullopt;
}

QList<QRectF> GuidedDemoOverlay::controlRects() const
{
    // The controls a card could hide: visible, enabled, reached by Tab, and small (a field, a
    // button, a row); a list or an editor is larger than any card and is the screen itself.
    QList<QRectF> rects;
    const QWidget *window = m_host.window();
    const QRect hostRect = m_host.rect();
    for (const QWidget *widget : window->findChildren<QWidget *>()) {
        if (isOwnWidget(widget) || !widget->isVisible() || !widget->isEnabled() ||
            !(widget->focusPolicy() & Qt::TabFocus) || widget->height() > 64)
            continue;
        // Only the part its ancestors show: a control scrolled out of its view is not there.
        QRect shown(widget->mapTo(window, QPoint(0, 0)), widget->size());
        // Each ancestor trims the rectangle in window coordinates: a button 30 high at y 190, in a
        // viewport covering 0 to 199, keeps 190 to 199 and counts as 10 high.
        for (const QWidget *up = widget->parentWidget(); up && up != window; up = up->parentWidget())
            shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        if (shown.isEmpty())
            continue;
        const QRect rect(m_host.mapFrom(window, shown.topLeft()), shown.size());
        if (rect.intersects(hostRect))
            rects.append(QRectF(rect));
    }
    return rects;
}

std::optional<QRect> GuidedDemoOverlay::findTarget(const QWidget &host, GuidedDemoTarget target)
{
    const QWidget *window = host.window();
    const QList<QObject *> marked = guidedDemoMarkedObjects(target);
    // The latest mark is tried first, so a newly built screen wins over an older one still alive.
    // Hidden widgets and those in a window other than the host's are passed over.
    for (auto it = marked.crbegin(); it != marked.crend(); ++it) {
        const auto *widget = qobject_cast<const QWidget *>(*it);
        if (!widget || !widget->isVisible() || widget->window() != window)
            continue;
        const QPoint inWindow = widget->mapTo(window, QPoint(0, 0));
        return QRect(host.mapFrom(window, inWindow), widget->size());
    }
    return std::nullopt;
}

// Works out the whole picture afresh, so callers need not say what changed. The order matters: the
// target and its bounds first, then the card, which is placed with regard to the ring, then the
// ring's move and the stacking.
void GuidedDemoOverlay::refresh()
{
    m_refreshSoon.stop();
    const std::optional<GuidedDemoStep> step = m_manager.currentStep();
    setFollowing(step.has_value());
    // A control on its way has arrived once it shows; outside a tour nothing waits for it.
    if (m_targetOnItsWay && (!step || findTarget(m_host, *m_targetOnItsWay)))
        m_targetOnItsWay.reset();

    std::optional<QRect> target;
    std::optional<QString> fallback;
    bool drawing = false;
    // When a target is missing, an overlay with a card still draws: for name-profile without its
    // field, target stays empty, fallback holds the message and the card shows without a ring. An
    // overlay without a card draws nothing then.
    if (step && !(m_options.ignoresSheetOnlyTargets && isProjectSheetTarget(step->target))) {
        if (step->target)
            target = findTarget(m_host, *step->target);
        if (target) {
            drawing = true;
        } else if (step->target && step->target == m_targetOnItsWay) {
            // It is being opened: its Show brings the step, with no word of where to look first.
        } else if (!isProjectSheetTarget(step->target)) {
            // Not on screen: the corner card says where to look. The sheet's two steps never
            // fall back to it.
            fallback = GuidedDemoStep::fallbackMessage(step->id);
            drawing = m_options.showsCard;
        }
    }

    m_drawing = drawing;
    m_target = drawing ? target : std::nullopt;
    m_ringBounds = m_target ? ringBounds(*step->target) : std::nullopt;
    const QSizeF area = m_host.size();
    if (geometry() != m_host.rect())
        setGeometry(m_host.rect());

    if (m_drawing && m_options.showsCard && m_card) {
        const std::optional<QRectF> targetF = m_target ? std::optional(QRectF(*m_target)) : std::nullopt;
        const QPointF preferred = GuidedDemoPlacement::cardCenter(area, targetF, step->target);
        // The text goes in before contentHeight() is asked, so the card is placed at the height
        // reported for this step.
        m_card->display(*step, fallback, m_manager.errorMessage());
        const int width = GuidedDemoInstructionCard::floatingWidth;
        const QSizeF size(width, m_card->contentHeight(width));
        QList<QRectF> nextStep;
        if (const std::optional<QRect> next = nextStepTarget(*step))
            nextStep.append(QRectF(*next));
        const QRectF placed = GuidedDemoPlacement::placeCard(area, size, preferred, ringRect(), step->target,
                                                             nextStep, controlRects());
        // The connector aims at a fixed offset from the card's top left corner, taken from the
        // placement constants and not from the measured height.
        m_cardCenter = placed.topLeft() +
                       QPointF(GuidedDemoPlacement::cardWidth / 2, GuidedDemoPlacement::cardHeight / 2);
        m_card->setGeometry(placed.toRect());
        m_card->show();
        m_card->raise();
        m_card->moveToEndOfTabOrder();
    } else {
        m_cardCenter.reset();
        if (m_card && m_card->isVisible()) {
            // The keyboard goes back to the control the user was on before the card goes, so that
            // Qt does not pass it on to whatever follows the card.
            if (m_card->isAncestorOf(QApplication::focusWidget()))
                m_card->giveFocusBack();
            m_card->hide();
        }
    }

    moveRing(ringRect());
    setVisible(m_drawing);
    if (m_drawing) {
        // Raising the overlay puts it above the card, so the card is raised once more; otherwise
        // the ring and the line could be painted over it.
        raise();
        if (m_card && m_card->isVisible())
            m_card->raise();
    }
    update();
}

// While a target is awaited, refresh() holds back the fallback card. The wait ends within this
// call if the target already shows or no tour is running; passing none also ends it.
void GuidedDemoOverlay::setTargetOnItsWay(std::optional<GuidedDemoTarget> target)
{
    if (target == m_targetOnItsWay)
        return;
    m_targetOnItsWay = target;
    refresh();
}

void GuidedDemoOverlay::moveRing(const std::optional<QRectF> &ring)
{
    if (!ring) {
        m_ringAnimation.stop();
        m_drawnRing.reset();
        return;
    }
    // A refresh during the move must not restart it, or frequent refreshes would keep the ring
    // from arriving.
    if (m_ringAnimation.state() == QAbstractAnimation::Running &&
        m_ringAnimation.endValue().toRectF() == *ring)
        return;
    const bool animate =
        m_drawnRing && *m_drawnRing != *ring && isVisible() && !(m_motion && m_motion->reduceMotion());
    m_ringAnimation.stop();
    if (!animate) {
        m_drawnRing = ring;
        return;
    }
    // The move starts from the ring as drawn: if one from x 10 to 110 has reached 60 when the
    // target changes to 210, the new one runs from 60 to 210.
    m_ringAnimation.setStartValue(*m_drawnRing);
    m_ringAnimation.setEndValue(*ring);
    m_ringAnimation.start();
}

void GuidedDemoOverlay::handlePrimaryAction(GuidedDemoAction action)
{
    // Next and finish are settled here and never reach the handler. The step's id picks the call,
    // not the action; on steps other than these two they do nothing.
    if (action == GuidedDemoAction::next || action == GuidedDemoAction::finish) {
        const std::optional<GuidedDemoStep> step = m_manager.currentStep();
        if (!step)
            return;
        if (step->id == QLatin1String("open-ai-profiles"))
            m_manager.advance();
        else if (step->id == QLatin1String("review-run-summary"))
            m_manager.finish();
        return;
    }
    if (m_onPrimaryAction)
        m_onPrimaryAction(action);
}

// A filter on the application sees the events of every widget, so it is in place only while a step
// is active. The host's own filter stays on between tours.
void GuidedDemoOverlay::setFollowing(bool following)
{
    if (following == m_following)
        return;
    m_following = following;
    if (following)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// The card's children count as well. Without this test the moves and shows that refresh() causes
// would schedule another refresh, and controlRects() would make the card avoid its own controls.
bool GuidedDemoOverlay::isOwnWidget(const QWidget *widget) const
{
    const QWidget *card = m_cardWidget.data();
    return widget == this || (card && (widget == card || card->isAncestorOf(widget)));
}

void GuidedDemoOverlay::scheduleRefresh()
{
    if (!m_refreshSoon.isActive())
        m_refreshSoon.start();
}

bool GuidedDemoOverlay::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (watched == &m_host) {
        if (type == QEvent::Resize)
            refresh();
        else if (type == QEvent::ChildAdded && m_drawing)
            // New content lands above the overlay; raise it and the card again.
            scheduleRefresh();
    }
    if (m_following && watched->isWidgetType() &&
        (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide ||
         type == QEvent::ParentChange || type == QEvent::ChildRemoved)) {
        // isWidgetType() above makes the cast valid. The window test leaves out changes in other
        // windows, which cannot move a target found here.
        const auto *widget = static_cast<QWidget *>(watched);
        if (!isOwnWidget(widget) && widget->window() == m_host.window())
            scheduleRefresh();
    }
    return QWidget::eventFilter(watched, event);
}

void GuidedDemoOverlay::paintEvent(QPaintEvent *)
{
    if (!m_drawing)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);

    if (m_options.showsCard && m_card && m_card->isVisible()) {
        // The card's two shadows, which the card cannot paint outside itself.
        const QRectF card = m_card->geometry();
        SoftShadow::paintRoundedRect(painter, card, GuidedDemoInstructionCard::cornerRadius,
                                     QColor(0, 0, 0, int(255 * 0.16)), 16, QPointF(0, 8));
        SoftShadow::paintRoundedRect(painter, card, GuidedDemoInstructionCard::cornerRadius,
                                     Theme::faded(accent, 0.16), 12, QPointF(0, 0));
    }
    if (!m_drawnRing)
        return;
    const QRectF ring = *m_drawnRing;
    const qreal outset = GuidedDemoPlacement::ringOutset;
    // Taken from the drawn ring and not from m_target, so the line travels with the ring while it
    // moves.
    const QRectF target = ring.adjusted(outset, outset, -outset, -outset);
    if (m_options.showsCard && m_cardCenter) {
        QPen line(Theme::faded(accent, 0.45), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        painter.setPen(line);
        painter.drawLine(GuidedDemoPlacement::connector(target, *m_cardCenter));
    }
    QPainterPath shape;
    shape.addRoundedRect(ring, ringRadius, ringRadius);
    // The glow stays outside the ring, so the target itself keeps its own look, and inside the
    // list that shows the target.
    QPainterPath outside;
    outside.addRect(m_ringBounds ? m_ringBounds->adjusted(-1, -1, 1, 1) : QRectF(rect()));
    painter.save();
    painter.setClipPath(outside.subtracted(shape));
    SoftShadow::paintRoundedRect(painter, ring, ringRadius, Theme::faded(accent, 0.3), 7, QPointF(0, 0));
    // The clip ends here because the fill lies inside the shape it cut out, and the stroke, 2
    // wide, straddles the edge with 1 on each side.
    painter.restore();
    painter.fillPath(shape, Theme::faded(accent, 0.08));
    QPen stroke(accent, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    stroke.setMiterLimit(10);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}
