/*
 * Draws a round info button that opens its explanation in a popover below it. setShowingInfo() is
 * the way in for clicks and code; a popover that closes by itself reports back through its
 * hideEvent() to popoverClosed(). Both keep m_isShowingInfo and m_popover in step, and the flag is
 * changed before anything is closed or emitted, so showingInfoChanged() comes once for each
 * change.
 */
#include "Views/Controls/InfoHelpIcon.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The popover: a popup frame that tells its button when it closes, and keeps a press on that
// button from reaching it again (the press that closes the popover must not reopen it).
class InfoPopover final : public QFrame {
public:
    InfoPopover(const QString &text, QWidget *button, std::function<void()> closed)
        : QFrame(button, Qt::Popup), m_button(button), m_closed(std::move(closed))
    {
        setObjectName(QStringLiteral("infoHelpPopover"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFrameShape(QFrame::StyledPanel);
        auto *layout = new QVBoxLayout(this);
        const int padding = InfoHelpIcon::popoverPadding;
        layout->setContentsMargins(padding, padding, padding, padding);
        auto *label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("infoHelpText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        label->setFont(Theme::font(TextStyle::callout));
        layout->addWidget(label);
        setFixedWidth(InfoHelpIcon::popoverWidth);
        // Word-wrapped text has no height until its width is known, so the height is worked out
        // for the same fixed width, margins included.
        setFixedHeight(layout->totalHeightForWidth(InfoHelpIcon::popoverWidth));
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // The popup receives presses made outside it, so the position is mapped to the button. The
        // attribute has to be set before the base class handles the press, which is where the
        // popup closes; presses elsewhere keep the usual replay.
        if (m_button && m_button->rect().contains(m_button->mapFromGlobal(event->globalPosition().toPoint())))
            setAttribute(Qt::WA_NoMouseReplay);
        QFrame::mousePressEvent(event);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

    // Escape, a press outside and close() all end in a hide, so this one place reports them all.
    void hideEvent(QHideEvent *event) override
    {
        QFrame::hideEvent(event);
        if (m_closed) {
            // The callback is taken out before it runs, so a second hide event cannot report the
            // closing again.
            const auto closed = std::move(m_closed);
            m_closed = nullptr;
            closed();
        }
    }

private:
    // Becomes null when the button is destroyed, which mousePressEvent() checks before using it.
    QPointer<QWidget> m_button;
    std::function<void()> m_closed;
};

} // namespace

InfoHelpIcon::InfoHelpIcon(const QString &title, const QString &text, QWidget *parent)
    : QAbstractButton(parent), m_title(title), m_text(text)
{
    setObjectName(QStringLiteral("infoHelpIcon"));
    // The button is reached by Tab; a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    Symbols::tag(this, QStringLiteral("info.circle"));
    setToolTip(text);
    Accessibility::setLabel(this, QStringLiteral("About ") + title);
    Accessibility::setHint(this, QStringLiteral("Shows a short explanation. ") + text);
    connect(this, &QAbstractButton::clicked, this, [this] { setShowingInfo(!m_isShowingInfo); });
}

InfoHelpIcon::~InfoHelpIcon()
{
    if (m_popover) {
        // Closing from here must not call back into a half-destroyed button.
        QFrame *popover = m_popover;
        // The popover is deleted rather than closed, since close() would run its hideEvent() and,
        // through it, popoverClosed().
        m_popover = nullptr;
        delete popover;
    }
}

QFrame *InfoHelpIcon::popover() const
{
    return m_popover;
}

QSize InfoHelpIcon::sizeHint() const
{
    return {buttonSize, buttonSize};
}

void InfoHelpIcon::setShowingInfo(bool showing)
{
    if (showing == m_isShowingInfo)
        return;
    // Set before closing: close() leads to popoverClosed(), which then finds the flag already
    // false and leaves the signal to this method.
    m_isShowingInfo = showing;
    if (showing)
        openPopover();
    else if (m_popover)
        m_popover->close();
    Q_EMIT showingInfoChanged(showing);
}

void InfoHelpIcon::openPopover()
{
    // The guard turns null with the button, so a late callback does nothing.
    auto *popover = new InfoPopover(m_text, this, [guard = QPointer<InfoHelpIcon>(this)] {
        if (guard)
            guard->popoverClosed();
    });
    m_popover = popover;
    // Centred under the button, kept on the button's screen.
    QPoint topLeft = mapToGlobal(QPoint(width() / 2 - popover->width() / 2, height()));
    if (const QScreen *shown = screen()) {
        const QRect area = shown->availableGeometry();
        // On an area from 0 to 1919, a popover 300 wide is held between 0 and 1619. The qMax keeps
        // the upper bound from falling below the lower one when the popover is wider than the
        // screen.
        topLeft.setX(qBound(area.left(), topLeft.x(), qMax(area.left(), area.right() - popover->width())));
    }
    popover->move(topLeft);
    popover->show();
}

void InfoHelpIcon::popoverClosed()
{
    m_popover = nullptr;
    // Still true only when the popover closed by itself, so listeners hear of it from here.
    if (m_isShowingInfo) {
        m_isShowingInfo = false;
        Q_EMIT showingInfoChanged(false);
    }
}

void InfoHelpIcon::focusInEvent(QFocusEvent *event)
{
    // The ring marks where the keyboard is, not a window that just took the focus back.
    m_focusFromKeyboard = event->reason() == Qt::TabFocusReason ||
                          event->reason() == Qt::BacktabFocusReason ||
                          event->reason() == Qt::ShortcutFocusReason;
    QAbstractButton::focusInEvent(event);
}

// Only the circle reacts, not the corners of the square. Half a pixel is added to measure from the
// pixel's centre: at 16 by 16, (0, 0) is 10.6 from the middle and misses the radius of 8, while
// (0, 8) is 7.5 away and hits.
bool InfoHelpIcon::hitButton(const QPoint &pos) const
{
    const QPointF center = QRectF(rect()).center();
    const qreal radius = qMin(width(), height()) / 2.0;
    return std::hypot(pos.x() + 0.5 - center.x(), pos.y() + 0.5 - center.y()) <= radius;
}

void InfoHelpIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const qreal box = Symbols::boxSize(12);
    const QRectF square(width() / 2.0 - box / 2, height() / 2.0 - box / 2, box, box);
    Symbols::paint(painter, square, QStringLiteral("info.circle"),
                   Theme::colorFor(this, ThemeColor::secondaryLabel), SymbolWeight::medium);
    // Half the shorter side is also the radius hitButton() uses, so the ring follows the area that
    // can be clicked.
    if (m_focusFromKeyboard)
        FocusVisibility::paintRing(painter, this, QRectF(rect()), std::min(width(), height()) / 2.0);
}
