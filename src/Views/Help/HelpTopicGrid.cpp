/*
 * Draws the help topics as a grid of chips that acts as a single tab stop. The grid makes a chip
 * per topic and watches each with an event filter: arrow keys, Home and End move the focus, and
 * the chip that gains focus becomes the one Tab reaches. A click only emits topicClicked(); the
 * chips change when setSelectedTopic() is called. Focus and selection are therefore separate
 * states, both worked out over m_chips, which is in topic order.
 */
#include "Views/Help/HelpTopicGrid.h"

#include "Views/Controls/CardGridLayout.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr qreal chipRadius = 7;
constexpr int chipPaddingX = 10;
constexpr int chipPaddingY = 7;

} // namespace

HelpTopicChip::HelpTopicChip(HelpTopic topic, QWidget *parent) : ReturnKeyButton(parent), m_topic(topic)
{
    const QString title = helpTopicTitle(topic);
    // A literal "&" in a title ("Safety & Legal") is no mnemonic.
    setText(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    Accessibility::setLabel(this, title);
    setObjectName(QStringLiteral("helpTopicChip-") + rawValue(topic));
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(TextStyle::callout));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void HelpTopicChip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    Accessibility::setSelected(this, selected);
    QFont font = Theme::font(TextStyle::callout);
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    setFont(font);
    update();
}

QSize HelpTopicChip::sizeHint() const
{
    // Measured semibold, so a chip keeps its size when it is selected.
    QFont bold = Theme::font(TextStyle::callout);
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    return QSize(metrics.horizontalAdvance(helpTopicTitle(m_topic)) + 2 * chipPaddingX,
                 metrics.height() + 2 * chipPaddingY);
}

void HelpTopicChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor text;
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ReadableColors::accentFillFor(this));
        text = ReadableColors::onAccentFill();
    } else {
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        painter.setPen(QPen(Theme::faded(secondary, 0.16), 1));
        painter.setBrush(Theme::faded(secondary, 0.1));
        text = Theme::colorFor(this, ThemeColor::label);
    }
    painter.drawRoundedRect(frame, chipRadius, chipRadius);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), chipRadius);
    // The branches above used the pen for the outline, so the text colour is set only now. The
    // title is drawn with its single ampersand, because drawText() treats one as a mnemonic only
    // when asked to.
    painter.setPen(text);
    painter.setFont(font());
    // One line, never wrapped: the column is at least as wide as the longest title.
    painter.drawText(rect().adjusted(chipPaddingX, 0, -chipPaddingX, 0), Qt::AlignCenter | Qt::TextSingleLine,
                     helpTopicTitle(m_topic));
}

HelpTopicGrid::HelpTopicGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("helpTopicGrid"));
    Accessibility::setRole(this, QAccessible::Grouping);
    Accessibility::setLabel(this, QStringLiteral("Help topic"));
    m_layout = new CardGridLayout(this);
    m_layout->setSpacing(spacing);
    int widest = 0;
    for (const HelpTopic topic : allCases<HelpTopic>()) {
        auto *chip = new HelpTopicChip(topic, this);
        chip->installEventFilter(this);
        connect(chip, &QAbstractButton::clicked, this, [this, topic] { Q_EMIT topicClicked(topic); });
        m_layout->addWidget(chip);
        m_chips.append(chip);
        widest = qMax(widest, chip->sizeHint().width());
    }
    // A wide system font could make a title longer than the narrowest column; the column then
    // grows so that no title is ever cut.
    m_layout->setAdaptive({qBound(minimumColumnWidth, widest, maximumColumnWidth), maximumColumnWidth});
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Has to follow the loop: it marks the first selection and makes one of the new chips the tab
    // stop.
    setSelectedTopic(HelpTopic::overview);
}

void HelpTopicGrid::setSelectedTopic(HelpTopic topic)
{
    for (HelpTopicChip *chip : std::as_const(m_chips))
        chip->setSelected(chip->topic() == topic);
    Accessibility::setValue(this, helpTopicTitle(topic));
    // If a chip already is the focus widget, the tab stop is left alone, so a change of selection
    // does not pull the keyboard position away. Otherwise Tab enters the grid at the selected
    // topic.
    if (HelpTopicChip *selected = chip(topic); selected && !m_chips.contains(focusWidget()))
        makeTabStop(selected);
}

HelpTopicChip *HelpTopicGrid::chip(HelpTopic topic) const
{
    for (HelpTopicChip *chip : m_chips)
        if (chip->topic() == topic)
            return chip;
    return nullptr;
}

int HelpTopicGrid::columnCount() const
{
    return m_layout->columnCount();
}

// The other chips get ClickFocus, so Tab skips them but the mouse and setFocus() still reach them.
void HelpTopicGrid::makeTabStop(HelpTopicChip *stop)
{
    for (HelpTopicChip *chip : std::as_const(m_chips))
        chip->setFocusPolicy(chip == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

bool HelpTopicGrid::eventFilter(QObject *watched, QEvent *event)
{
    auto *chip = qobject_cast<HelpTopicChip *>(watched);
    if (!chip)
        return QWidget::eventFilter(watched, event);
    // Covers focus gained by mouse as well as by key. Returning false lets the chip handle the
    // event itself.
    if (event->type() == QEvent::FocusIn) {
        makeTabStop(chip);
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    // Keypad keys carry KeypadModifier, as arrow keys do on macOS, so it is ignored; with any
    // other modifier the key is left to the chip.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int columns = qMax(1, m_layout->columnCount());
    int step = 0;
    switch (key->key()) {
    // In a right-to-left layout the next chip is on the left, so Left and Right swap their steps.
    case Qt::Key_Left:
        step = layoutDirection() == Qt::RightToLeft ? 1 : -1;
        break;
    case Qt::Key_Right:
        step = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        break;
    case Qt::Key_Up:
        step = -columns;
        break;
    case Qt::Key_Down:
        step = columns;
        break;
    case Qt::Key_Home:
        step = -int(m_chips.indexOf(chip));
        break;
    case Qt::Key_End:
        step = int(m_chips.size() - 1 - m_chips.indexOf(chip));
        break;
    default:
        return false;
    }
    // With 11 chips in 4 columns, Down from index 5 goes to 9; from 9 it would be 13, so the focus
    // stays. Left from 4 goes to 3, the end of the row above. End from 5 gives a step of 11 - 1 -
    // 5 = 5 and lands on 10.
    const qsizetype target = m_chips.indexOf(chip) + step;
    if (target >= 0 && target < m_chips.size()) {
        makeTabStop(m_chips.at(target));
        m_chips.at(target)->setFocus(Qt::OtherFocusReason);
    }
    // The key counts as used even at the edge, so neither the chip nor an enclosing scroll area
    // acts on it.
    return true;
}
