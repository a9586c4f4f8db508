/*
 * Paints a two-line switch whose symbol, texts and accessible values all derive from one flag,
 * m_on. A click leaves that flag alone: it only emits clicked, and the look changes when setOn is
 * called with the new state. setOn then brings the checked state, the accessible description and
 * the painting into line in one step. The size hints and paintEvent work from the same fonts and
 * constants, so a change to the layout has to be made in both.
 */
#include "Views/Sidebar/FolderWatchingToggle.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

QFont titleFont()
{
    return Theme::font(12, QFont::DemiBold);
}

QFont subtitleFont()
{
    return Theme::font(TextStyle::caption);
}

// Pixels between title and subtitle; sizeHint and paintEvent both add it, so the hinted height
// matches the painted text.
constexpr int lineSpacing = 1;

} // namespace

FolderWatchingToggle::FolderWatchingToggle(QWidget *parent) : ReturnKeyButton(parent)
{
    setObjectName(QStringLiteral("folder-watching-toggle"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Checkable, so that readers report the checked state; the state itself follows setOn.
    setCheckable(true);
    Accessibility::setLabel(this, QStringLiteral("Folder watching"));
    // m_on starts as false and setOn(false) returns early, so without this call the first off
    // state would have no symbol tag, value or hint.
    describe();
}

void FolderWatchingToggle::setOn(bool on)
{
    if (m_on == on)
        return;
    m_on = on;
    // setChecked does not emit clicked, so an owner that listens to clicks is not called back from
    // here.
    setChecked(on);
    describe();
    update();
}

// The base class calls this on a click and would flip the checked state at once, which could then
// differ from m_on.
void FolderWatchingToggle::nextCheckState()
{
    // A click asks; the owner's answer comes back through setOn.
}

QString FolderWatchingToggle::symbolName() const
{
    return m_on ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash");
}

QString FolderWatchingToggle::title() const
{
    return m_on ? QStringLiteral("Triggers On") : QStringLiteral("Triggers Paused");
}

QString FolderWatchingToggle::subtitle() const
{
    return m_on ? QStringLiteral("Click to pause folder watching")
                : QStringLiteral("Click to resume folder watching");
}

void FolderWatchingToggle::describe()
{
    Symbols::tag(this, symbolName());
    Accessibility::setValue(this, m_on ? QStringLiteral("On") : QStringLiteral("Off"));
    Accessibility::setHint(this, m_on ? QStringLiteral("Pauses folder watching")
                                      : QStringLiteral("Resumes folder watching"));
}

QSize FolderWatchingToggle::sizeHint() const
{
    const QFontMetrics title(titleFont());
    const QFontMetrics subtitle(subtitleFont());
    const int textHeight = title.height() + lineSpacing + subtitle.height();
    const int textWidth =
        qMax(title.horizontalAdvance(this->title()), subtitle.horizontalAdvance(this->subtitle()));
    // The width is 2 * 12 + 24 + 10 = 58 pixels plus the text. The height is 20 plus the taller of
    // badge and text: a text height of 31 gives 51.
    return {2 * horizontalPadding + int(badgeSize) + spacing + textWidth,
            2 * verticalPadding + qMax(int(badgeSize), textHeight)};
}

QSize FolderWatchingToggle::minimumSizeHint() const
{
    // Leaves the text out, so the control can shrink to 58 pixels; paintEvent cuts the texts to
    // what remains.
    return {2 * horizontalPadding + int(badgeSize) + spacing, sizeHint().height()};
}

void FolderWatchingToggle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), Theme::colorFor(this, ThemeColor::barMaterial));
    if (isDown()) {
        QColor pressed = Theme::colorFor(this, ThemeColor::label);
        pressed.setAlphaF(0.06f);
        painter.fillRect(rect(), pressed);
    }

    const QColor tint = Theme::colorFor(this, m_on ? ThemeColor::green : ThemeColor::secondaryLabel);
    QColor fill = tint;
    // Scales the tint's own alpha instead of replacing it: a tint of alpha 0.5 gives 0.09 when on.
    fill.setAlphaF(tint.alphaF() * (m_on ? 0.18f : 0.12f));
    const QRectF badge(horizontalPadding, (height() - badgeSize) / 2.0, badgeSize, badgeSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(badge);
    const qreal box = Symbols::boxSize(11);
    Symbols::paint(painter, QRectF(badge.center().x() - box / 2, badge.center().y() - box / 2, box, box),
                   symbolName(), tint, SymbolWeight::semibold);

    const QFontMetrics titleMetrics(titleFont());
    const QFontMetrics subtitleMetrics(subtitleFont());
    const int textLeft = horizontalPadding + int(badgeSize) + spacing;
    // At a width of 200 the text starts at 46 and gets 200 - 46 - 12 = 142 pixels. Below 58 the
    // difference is negative, hence the floor of 0.
    const int textWidth = qMax(0, width() - textLeft - horizontalPadding);
    const int textHeight = titleMetrics.height() + lineSpacing + subtitleMetrics.height();
    const int top = (height() - textHeight) / 2;
    painter.setFont(titleFont());
    painter.setPen(Theme::colorFor(this, ThemeColor::label));
    painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title(), Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont());
    painter.setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
    painter.drawText(
        QRect(textLeft, top + titleMetrics.height() + lineSpacing, textWidth, subtitleMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, subtitleMetrics.elidedText(subtitle(), Qt::ElideRight, textWidth));

    // Comes last so that it lies over the background, and is drawn in by one pixel on each side to
    // stay within the widget.
    FocusVisibility::paintRing(painter, this, QRectF(rect()).adjusted(1, 1, -1, -1), 7);
}
