/*
 * Turns help page data into widgets. helpSection() looks at the kind of block a section holds and
 * fills the section's card with a term table, a bullet list or a token example. Most labels come
 * from helpText() without a parent and get one when a layout that belongs to a widget takes them
 * in. The card, the example and the buttons draw themselves and ask the theme for colours on each
 * paint, so none of them stores a colour.
 */
#include "Views/Help/HelpBlocks.h"

#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/ReadableColors.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A wrapped label is as tall as its text at the width it gets: the layouts ask it through
// height-for-width, which a plain size policy would switch off.
QSizePolicy wrappingPolicy()
{
    // Minimum makes the hinted height a floor: a layout may stretch the label but not squeeze it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    return policy;
}

} // namespace

// A given weight replaces only the weight, so the style's size stays. Without a parent the label
// belongs to the caller until a layout adopts it.
QLabel *helpText(const QString &text, TextStyle style, ThemeColor color, std::optional<QFont::Weight> weight,
                 bool wrap, QWidget *parent)
{
    auto *label = new ThemedLabel(text, color, parent);
    // QLabel guesses the format by default, and a text with tags in it could then be taken for
    // markup.
    label->setTextFormat(Qt::PlainText);
    QFont font = Theme::font(style);
    if (weight)
        font.setWeight(*weight);
    label->setFont(font);
    label->setWordWrap(wrap);
    label->setSizePolicy(wrap ? wrappingPolicy() : QSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed));
    return label;
}

HelpCard::HelpCard(QWidget *parent, int padding, int spacing) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(padding, padding, padding, padding);
    m_layout->setSpacing(spacing);
}

void HelpCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 pixel pen is centred on its path. In a card 100 wide the path runs from 0.5 to 99.5, so
    // the stroke fills whole pixels and is not cut off at the edge.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(Theme::colorFor(this, ThemeColor::windowBackground));
    painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
    painter.drawRoundedRect(frame, 8, 8);
}

HelpPageHeader::HelpPageHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QLabel *heading = helpText(title, TextStyle::headline);
    Accessibility::setHeading(heading, title);
    layout->addWidget(heading);
    layout->addWidget(helpText(subtitle, TextStyle::callout, ThemeColor::secondaryLabel));
}

HelpSection::HelpSection(const QString &title, QWidget *parent) : QWidget(parent), m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel *heading = helpText(title, TextStyle::headline);
    Accessibility::setHeading(heading, title);
    layout->addWidget(heading);
    m_card = new HelpCard(this);
    layout->addWidget(m_card);
}

HelpBulletList::HelpBulletList(const QStringList &items, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const QString &item : items) {
        // The row has no parent yet, so its labels have none either until addLayout() takes the
        // row in and gives them to this widget.
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        // Top alignment keeps the dash level with the first line of an item that wraps.
        row->addWidget(helpText(QStringLiteral("-"), TextStyle::callout, ThemeColor::secondaryLabel,
                                std::nullopt, false),
                       0, Qt::AlignTop);
        row->addWidget(helpText(item, TextStyle::callout, ThemeColor::secondaryLabel), 1, Qt::AlignTop);
        layout->addLayout(row);
    }
}

HelpTermTable::HelpTermTable(const QList<HelpReferenceRow> &rows, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Rows are told apart by id, so two rows with the same words still get a divider between them.
    // The null id of an empty list is never compared, as the loop does not run.
    const QUuid last = rows.isEmpty() ? QUuid() : rows.constLast().id;
    QList<QLabel *> terms;
    // Grows to the widest word plus 2 pixels of slack: words measuring 120, 168 and 231 leave it
    // at 170 twice and then make it 233.
    int columnWidth = termColumnWidth;
    for (const HelpReferenceRow &row : rows) {
        auto *line = new QWidget(this);
        auto *lineLayout = new QHBoxLayout(line);
        // The table's own spacing is 0, so these margins alone put 8 pixels above and below each
        // divider.
        lineLayout->setContentsMargins(0, 8, 0, 8);
        lineLayout->setSpacing(termSpacing);
        QLabel *term = helpText(row.term, TextStyle::subheadline, ThemeColor::label, QFont::DemiBold);
        term->setObjectName(QStringLiteral("helpTerm"));
        // The label breaks a word too wide for its line anywhere, and a token at its hyphens.
        const QFontMetrics metrics(term->font());
        for (const QString &word : row.term.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            columnWidth = std::max(columnWidth, metrics.horizontalAdvance(word) + 2);
        terms.append(term);
        lineLayout->addWidget(term, 0, Qt::AlignTop);
        QLabel *detail = helpText(row.detail, TextStyle::callout, ThemeColor::secondaryLabel);
        detail->setObjectName(QStringLiteral("helpDetail"));
        lineLayout->addWidget(detail, 1, Qt::AlignTop);
        layout->addWidget(line);
        m_lines.append(line);
        if (row.id != last)
            layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    }
    // One width for the table, so that every detail starts at the same place.
    for (QLabel *term : terms)
        term->setFixedWidth(columnWidth);
}

HelpTokenExample::HelpTokenExample(const QString &example, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    m_label = new ThemedLabel(example, ThemeColor::label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(Theme::monospacedFont(Theme::font(TextStyle::callout).pixelSize()));
    m_label->setWordWrap(true);
    // This call sets a focus policy of its own, so the explicit one has to come after it.
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selectable by keyboard makes it a Tab stop; Tab itself still moves on.
    m_label->setFocusPolicy(Qt::StrongFocus);
    m_label->setSizePolicy(wrappingPolicy());
    Accessibility::setLabel(m_label, example);
    layout->addWidget(m_label);
}

void HelpTokenExample::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::faded(Theme::colorFor(this, ThemeColor::secondaryLabel), 0.08));
    // With no pen there is no stroke to fit in, so the fill takes the whole rectangle without an
    // inset.
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

void addHelpTokenExample(HelpCard &card, const QString &example, const QString &note)
{
    card.contentLayout()->addWidget(new HelpTokenExample(example, &card));
    card.contentLayout()->addWidget(helpText(note, TextStyle::callout, ThemeColor::secondaryLabel));
}

// Only the fields that go with content.block are read: rows, bullets, or example and note. An
// empty list still gives a titled card.
HelpSection *helpSection(const HelpSectionContent &content, QWidget *parent)
{
    auto *section = new HelpSection(content.title, parent);
    HelpCard &card = *section->card();
    switch (content.block) {
    case HelpSectionContent::Block::termTable:
        card.contentLayout()->addWidget(new HelpTermTable(content.rows, &card));
        break;
    case HelpSectionContent::Block::bulletList:
        card.contentLayout()->addWidget(new HelpBulletList(content.bullets, &card));
        break;
    case HelpSectionContent::Block::tokenExample:
        addHelpTokenExample(card, content.example, content.note);
        break;
    }
    return section;
}

HelpActionButton::HelpActionButton(const QString &text, QWidget *parent) : ReturnKeyButton(text, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Keeps a dialog from making this its default button, which Return pressed elsewhere could
    // trigger.
    setAutoDefault(false);
    setFont(Theme::font(TextStyle::body));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void HelpActionButton::setProminent(bool prominent)
{
    // Only painting depends on the flag, not sizeHint(), so a repaint is enough and no new layout
    // is needed.
    if (prominent == m_prominent)
        return;
    m_prominent = prominent;
    update();
}

QSize HelpActionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    QString shown = text();
    // Drops an "&" unless another follows, to match what TextShowMnemonic draws: "&Open" is
    // measured as "Open" and "Save && Close" as "Save & Close".
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    // A text 60 wide and 16 high gives 88 by 26, that is 14 pixels at each side and 5 above and
    // below.
    return QSize(metrics.horizontalAdvance(shown) + 28, metrics.height() + 10);
}

void HelpActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill;
    QColor foreground;
    if (m_prominent) {
        fill = ReadableColors::accentFillFor(this);
        if (isDown())
            fill = fill.darker(115);
        foreground = ReadableColors::onAccentFill();
        painter.setPen(Qt::NoPen);
    } else {
        fill = Theme::colorFor(this, ThemeColor::controlBackground);
        foreground = Theme::colorFor(this, ThemeColor::label);
        painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
    }
    // Fading waits until both looks have picked their colours, so it applies to either.
    if (!isEnabled()) {
        fill = Theme::faded(fill, 0.5);
        foreground = Theme::faded(foreground, 0.4);
    }
    painter.setBrush(fill);
    painter.drawRoundedRect(frame, 6, 6);
    painter.setPen(foreground);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    // Drawn last, so that neither the fill nor the text covers the ring.
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 6);
}

// QAbstractButton takes no text in its constructor, so setText() follows in the body; it also
// registers the mnemonic's shortcut.
HelpLinkButton::HelpLinkButton(const QString &text, QWidget *parent) : ReturnKeyButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize HelpLinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    QString shown = text();
    shown.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return QSize(metrics.horizontalAdvance(shown) + 8, metrics.height() + 6);
}

// QAbstractButton draws nothing itself, so all that the link shows is painted here.
void HelpLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Theme::textColorFor(this, ThemeColor::accent));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 4);
}
