/*
 * Builds the layout rows and paints the small widgets that a trigger editor is put together from.
 * The free functions return layouts without a parent, while the widgets they create already belong
 * to the passed parent, so the caller has to install the layout. The widgets carry display state
 * only: a setter stores a flag, refreshes the accessibility texts and asks for a repaint, and the
 * paint methods read that flag and look up their colours again each time. No click is connected
 * here, so the owner reacts to presses and passes the new state back through the setters.
 */
#include "Views/Triggers/TriggerEditorParts.h"

#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace TriggerEditorParts {

namespace {

ThemedLabel *wrappingLabel(const QString &text, const QFont &font, ThemeColor role, QWidget *parent)
{
    auto *label = new ThemedLabel(text, role, parent);
    label->setFont(font);
    label->setWordWrap(true);
    // Plain text stops Qt from guessing the format: a title such as "<b>x</b>" shows its
    // characters instead of turning bold.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

// The layout is installed on the card itself, so widgets added to m_content become the card's
// children and are deleted with it.
Card::Card(QWidget *parent, bool inner) : QWidget(parent), m_inner(inner)
{
    m_content = new QVBoxLayout(this);
    m_content->setContentsMargins(inner ? 12 : 16, inner ? 12 : 16, inner ? 12 : 16, inner ? 12 : 16);
    m_content->setSpacing(14);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box is inset by half the 1 pixel border. A 100 pixel
    // wide card gets a path from 0.5 to 99.5 and a stroke that fills the outermost pixels; without
    // the inset, half of it would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // An inner card takes another background role, so it does not share the fill role of the card
    // around it.
    QColor fill = Theme::colorFor(this, ThemeColor::controlBackground);
    if (m_inner)
        fill = Theme::colorFor(this, ThemeColor::windowBackground);
    painter.setBrush(fill);
    painter.setPen(QPen(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.18), 1));
    painter.drawRoundedRect(box, 8, 8);
}

NumberBadge::NumberBadge(int number, QWidget *parent) : QWidget(parent), m_number(number)
{
    setFixedSize(side, side);
    // The number is decoration beside a title that has its own label, so assistive tools are not
    // given it separately.
    Accessibility::setHidden(this);
}

void NumberBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ReadableColors::accentFillFor(this));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(ReadableColors::onAccentFill());
    painter.setFont(Theme::font(14, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

// Both labels wrap, so the stack grows in height when the row is narrow. The caption style gets a
// 2 pixel gap, other styles 5.
QVBoxLayout *titleStack(const QString &title, const QString &subtitle, TextStyle subtitleStyle,
                        QWidget *parent)
{
    auto *stack = new QVBoxLayout;
    stack->setSpacing(subtitleStyle == TextStyle::caption ? 2 : 5);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *titleLabel = wrappingLabel(title, Theme::font(TextStyle::headline), ThemeColor::label, parent);
    // Each stack uses the same object name, so a lookup by it can match several titles under one
    // parent.
    titleLabel->setObjectName(QStringLiteral("sectionTitle"));
    stack->addWidget(titleLabel);
    stack->addWidget(wrappingLabel(subtitle, Theme::font(subtitleStyle), ThemeColor::secondaryLabel, parent));
    return stack;
}

QHBoxLayout *numberedSectionHeader(int number, const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->setContentsMargins(0, 0, 0, 0);
    // Top alignment keeps the badge beside the first title line when the title or subtitle wraps.
    row->addWidget(new NumberBadge(number, parent), 0, Qt::AlignTop);
    row->addLayout(titleStack(title, subtitle, TextStyle::subheadline, parent), 1);
    return row;
}

QHBoxLayout *switchRow(QAbstractButton *toggle, const QString &title, const QString &subtitle,
                       QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The visible title is a separate label with no link to the switch, so the switch needs the
    // title as its own accessible name.
    Accessibility::setLabel(toggle, title);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    row->addLayout(titleStack(title, subtitle, TextStyle::caption, parent), 1);
    return row;
}

QHBoxLayout *labeledSettingRow(const QString &title, const QString &symbol, QWidget *content, QWidget *parent)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *label = new QWidget(parent);
    // A fixed label width makes the contents of rows stacked above each other start at the same x
    // position; a long title wraps inside the column instead of pushing the content aside.
    label->setFixedWidth(labelColumnWidth);
    auto *labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(5);
    labelRow->addWidget(new SymbolView(symbol, 12, SymbolWeight::regular, ThemeColor::secondaryLabel, label));
    auto *text = wrappingLabel(title, Theme::font(TextStyle::subheadline), ThemeColor::secondaryLabel, label);
    labelRow->addWidget(text, 1);
    row->addWidget(label, 0, Qt::AlignTop);
    row->addWidget(content, 1, Qt::AlignTop);
    return row;
}

TrashButton::TrashButton(QWidget *parent) : ReturnKeyButton(parent)
{
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
    Symbols::tag(this, QStringLiteral("trash"));
}

void TrashButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red = Theme::colorFor(this, ThemeColor::red);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::faded(red, 0.08));
    // Keyboard focus shows in the border itself: it goes from 0.35 to full opacity and from 1 to
    // 1.5 pixels wide.
    painter.setPen(QPen(Theme::faded(red, hasFocus() ? 1.0 : 0.35), hasFocus() ? 1.5 : 1));
    // The radius is half the box height. At the fixed 28 by 28 size the box is 27 wide and high,
    // so a radius of 13.5 gives a circle.
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const qreal side = Symbols::boxSize(12);
    Symbols::paint(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side),
                   QStringLiteral("trash"), red, SymbolWeight::semibold);
}

// The size is fixed, so switching between "Enabled" and "Paused" does not move the neighbouring
// widgets. The setter call fills in the text, tooltip and accessibility values before the owner
// passes the real state.
EnableButton::EnableButton(QWidget *parent) : ReturnKeyButton(parent)
{
    setFixedSize(104, 28);
    setCursor(Qt::PointingHandCursor);
    setEnabledState(true);
}

QString EnableButton::symbolName() const
{
    return m_enabledState ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash");
}

void EnableButton::setEnabledState(bool enabled)
{
    // Stored first, because symbolName() reads it on the next line. This flag is separate from
    // QWidget's own enabled state, so a paused button can still be pressed.
    m_enabledState = enabled;
    Symbols::tag(this, symbolName());
    const QString action = enabled ? QStringLiteral("Pause trigger") : QStringLiteral("Enable trigger");
    // Named by what it shows and what a press does, so the two never seem to disagree.
    Accessibility::setLabel(this, (enabled ? QStringLiteral("Enabled, ") : QStringLiteral("Paused, ")) +
                                      action.toLower());
    // This only mentions the shortcut; the method does not register it.
    setToolTip(action + QStringLiteral(" (Alt+E)"));
    Accessibility::setValue(this, enabled ? QStringLiteral("Enabled") : QStringLiteral("Paused"));
    setText(enabled ? QStringLiteral("Enabled") : QStringLiteral("Paused"));
    update();
}

void EnableButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color =
        Theme::colorFor(this, m_enabledState ? ThemeColor::accent : ThemeColor::secondaryLabel);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::faded(color, 0.08));
    painter.setPen(QPen(Theme::faded(color, 0.2), 1));
    painter.drawRoundedRect(box, 8, 8);
    FocusVisibility::paintRing(painter, this, box, 8);
    const QFont font = Theme::font(11, QFont::DemiBold);
    const QString label = text();
    const int textWidth = QFontMetrics(font).horizontalAdvance(label);
    const qreal symbol = 14;
    // Symbol, 6 pixel gap and text are centred as one group. With a text width of 46 the total is
    // 66, so the symbol starts at (104 - 66) / 2 = 19 and the text at 39.
    const qreal total = symbol + 6 + textWidth;
    const qreal left = (width() - total) / 2;
    Symbols::paint(painter, QRectF(left, (height() - symbol) / 2, symbol, symbol), symbolName(), color,
                   SymbolWeight::semibold);
    painter.setPen(
        Theme::textColorFor(this, m_enabledState ? ThemeColor::accent : ThemeColor::secondaryLabel));
    painter.setFont(font);
    painter.drawText(QRectF(left + symbol + 6, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     label);
}

StatusChip::StatusChip(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setEnabledState(true);
}

QString StatusChip::text() const
{
    return m_enabledState ? QStringLiteral("Enabled") : QStringLiteral("Paused");
}

void StatusChip::setEnabledState(bool enabled)
{
    m_enabledState = enabled;
    Accessibility::setLabel(this, text());
    // The two words differ in width and the size policy is fixed, so the layout has to ask
    // sizeHint() again; otherwise the chip would keep the width of the old word.
    updateGeometry();
    update();
}

QSize StatusChip::sizeHint() const
{
    const QFontMetrics metrics(Theme::font(13, QFont::Medium));
    // Left margin 10, dot 8, gap 7, text, right margin 10. The first three add up to 25, the x
    // position where paintEvent() starts the text, so both places must change together. A text
    // width of 50 gives a chip 85 wide.
    return {10 + 8 + 7 + metrics.horizontalAdvance(text()) + 10, metrics.height() + 12};
}

void StatusChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = Theme::colorFor(this, colorRole());
    const QRectF box(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(color, 0.12));
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(10, (height() - 8) / 2.0, 8, 8));
    painter.setPen(Theme::textColorFor(this, colorRole()));
    painter.setFont(Theme::font(13, QFont::Medium));
    painter.drawText(QRectF(25, 0, width() - 25, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

SelectionChip::SelectionChip(const QString &text, const QString &symbol, Theme *theme, QWidget *parent,
                             Look look, ThemeColor symbolTint)
    : ReturnKeyButton(parent), m_symbol(symbol), m_theme(theme), m_look(look), m_symbolTint(symbolTint)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A layout may stretch the chip or squeeze it below sizeHint(), so the painting has to cope
    // with too little room for the text.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumWidth(0);
    Symbols::tag(this, symbol);
    Accessibility::setLabel(this, text);
    // The theme may be null: the chip then shows no badge, uses the normal border and does not
    // follow changes of these two settings. With `this` as context, the connections end when the
    // chip is destroyed.
    if (theme) {
        connect(theme, &Theme::increasedContrastChanged, this, [this] { update(); });
        connect(theme, &Theme::differentiateWithoutColorChanged, this, [this] { update(); });
    }
    setSelectedState(false);
}

void SelectionChip::setSelectedState(bool selected)
{
    m_selected = selected;
    Accessibility::setSelected(this, selected);
    Accessibility::setValue(this, selected ? QStringLiteral("Selected") : QString());
    update();
}

// The checkmark marks selection by shape as well as colour, and needs a selected chip, a theme and
// the setting switched on.
bool SelectionChip::showsBadge() const
{
    return m_selected && m_theme && m_theme->differentiateWithoutColor();
}

qreal SelectionChip::borderWidth() const
{
    return m_theme && m_theme->increasedContrast() ? 1.5 : 1.0;
}

// A selected chip keeps the plain accent colour in either contrast mode, where only borderWidth()
// changes. An unselected border also becomes more opaque, for example from 0.18 to 0.36.
QColor SelectionChip::borderColor() const
{
    const bool contrast = m_theme && m_theme->increasedContrast();
    if (m_selected)
        return Theme::colorFor(this, ThemeColor::accent);
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    if (m_look == Look::fileType)
        return Theme::faded(secondary, contrast ? 0.34 : 0.16);
    return Theme::faded(secondary, contrast ? 0.36 : 0.18);
}

QSize SelectionChip::sizeHint() const
{
    if (m_look == Look::fileType) {
        const QFontMetrics metrics(Theme::font(14, QFont::Medium));
        // The 6 is the gap after the symbol and the 20 is the two 10 pixel margins that
        // paintFileTypeContent() uses. The height has a floor of 38: a font height of 17 would
        // give 33 and is raised, while 24 gives 40.
        return {metrics.horizontalAdvance(text()) + int(Symbols::boxSize(14)) + 6 + 20,
                std::max(38, metrics.height() + 16)};
    }
    const QFontMetrics metrics(Theme::font(14, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 60, metrics.height() + 20};
}

// Draws the content left-aligned at a constant font size and shortens text that does not fit. The
// symbol keeps its own tint when selected; only the text colour changes.
void SelectionChip::paintFileTypeContent(QPainter &painter)
{
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);
    const QColor foreground =
        m_selected ? Theme::textColorFor(this, ThemeColor::accent) : Theme::colorFor(this, ThemeColor::label);
    const QFont font = Theme::font(14, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal symbol = Symbols::boxSize(14);
    const qreal left = 10;
    // Clamped at zero, since a very narrow chip would otherwise give the text a negative width.
    const qreal available = std::max(0.0, width() - left - symbol - 6 - 10);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, available);
    Symbols::paint(painter, QRectF(left, (height() - symbol) / 2, symbol, symbol), m_symbol,
                   Theme::colorFor(this, m_symbolTint), SymbolWeight::medium);
    painter.setPen(foreground);
    painter.setFont(font);
    painter.drawText(QRectF(left + symbol + 6, 0, available + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    if (showsBadge()) {
        const qreal badge = Symbols::boxSize(11);
        Symbols::paint(painter, QRectF(width() - 4 - badge, 4, badge, badge),
                       QStringLiteral("checkmark.circle.fill"), accent, SymbolWeight::semibold);
    }
}

void SelectionChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = borderWidth();
    // The inset follows the border width: a 1.5 pixel border moves the path in by 0.75, so the
    // stroke stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);
    const QColor selectedFill =
        m_look == Look::fileType ? Theme::faded(accent, 0.08) : ReadableColors::accentFillFor(this);
    painter.setBrush(m_selected ? selectedFill : Theme::colorFor(this, ThemeColor::controlBackground));
    painter.setPen(QPen(borderColor(), border));
    painter.drawRoundedRect(box, 8, 8);
    FocusVisibility::paintRing(painter, this, box.adjusted(-0.5, -0.5, 0.5, 0.5), 8);
    if (m_look == Look::fileType) {
        paintFileTypeContent(painter);
        return;
    }

    const QColor foreground =
        m_selected ? ReadableColors::onAccentFill() : Theme::colorFor(this, ThemeColor::label);
    QFont font = Theme::font(14, QFont::DemiBold);
    const qreal symbol = Symbols::boxSize(14);
    QFontMetricsF metrics(font);
    qreal textWidth = metrics.horizontalAdvance(text());
    // The 16 is 8 pixels on each side, matching the smallest left position used below.
    const qreal available = width() - symbol - 6 - 16;
    // Text that is too wide is first shrunk, to no less than 85 percent, and only then elided.
    // With 90 pixels for a 100 pixel text the size is int(14 * 0.9) = 12; with 50 pixels the limit
    // applies and gives int(11.9) = 11.
    if (textWidth > available && textWidth > 0)
        font.setPixelSize(std::max(1, int(14 * std::max(0.85, available / textWidth))));
    // The metrics still describe the old font, so they are rebuilt before eliding; otherwise text
    // that fits after shrinking could be cut.
    metrics = QFontMetricsF(font);
    const QString shown = metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, available));
    textWidth = metrics.horizontalAdvance(shown);
    // Centres the symbol and the text actually shown as one group, but never closer than 8 pixels
    // to the left edge.
    const qreal left = std::max(8.0, (width() - symbol - 6 - textWidth) / 2);
    Symbols::paint(painter, QRectF(left, (height() - symbol) / 2, symbol, symbol), m_symbol, foreground,
                   SymbolWeight::semibold);
    painter.setPen(foreground);
    painter.setFont(font);
    painter.drawText(QRectF(left + symbol + 6, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     shown);
    if (showsBadge()) {
        const qreal badge = Symbols::boxSize(11);
        // White, because a selected chip of this look is filled with the accent, against which the
        // accent-coloured badge of the file type look would hardly show.
        Symbols::paint(painter, QRectF(width() - 5 - badge, 5, badge, badge),
                       QStringLiteral("checkmark.circle.fill"), Qt::white, SymbolWeight::semibold);
    }
}

// Keeps colour roles and opacities instead of finished colours, so each paint resolves them again
// for the widget.
RoundedBox::RoundedBox(ThemeColor fill, qreal fillOpacity, ThemeColor border, qreal borderOpacity,
                       QWidget *parent)
    : QWidget(parent), m_fill(fill), m_fillOpacity(fillOpacity), m_border(border),
      m_borderOpacity(borderOpacity)
{
}

void RoundedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Theme::faded(Theme::colorFor(this, m_fill), m_fillOpacity));
    painter.setPen(QPen(Theme::faded(Theme::colorFor(this, m_border), m_borderOpacity), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace TriggerEditorParts
