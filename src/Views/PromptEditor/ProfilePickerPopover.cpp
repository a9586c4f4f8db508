/*
 * Lists the profiles and a last entry for no profile in a popup, and passes the choice to the
 * shared PromptProfileSelection. Rows are built once in the constructor with the selection of that
 * moment, so the popup is a snapshot and does not follow later changes. A click stores the choice
 * and closes the popup, and hiding it by whatever route clears the picker flag in the selection.
 * After construction, popUp() places and shows it.
 */
#include "Views/PromptEditor/ProfilePickerPopover.h"

#include "Views/Controls/SeparatorLine.h"
#include "Views/PromptEditor/ProfileSummaryView.h"
#include "Views/PromptEditor/PromptProfileSelection.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

ProfileMenuRow::ProfileMenuRow(const std::optional<AIProfile> &profile, bool selected, QWidget *parent)
    : ReturnKeyButton(parent), m_profile(profile), m_selected(selected),
      m_summary(new ProfileSummaryView(this))
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_summary->setProfile(profile);
    // Lets clicks on the summary fall through to the row, which is the button.
    m_summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(12);
    layout->addWidget(m_summary, 1);
    // Room for the check mark, drawn by paintEvent.
    layout->addSpacing(14);
    Accessibility::setLabel(this, m_summary->title() + QStringLiteral(", ") + m_summary->subtitle());
    Accessibility::setValue(this, selected ? tr("Selected") : QString());
    Accessibility::setSelected(this, selected);
    if (selected)
        Symbols::tag(this, QStringLiteral("checkmark"));
}

QSize ProfileMenuRow::sizeHint() const
{
    // The constructor installs the layout, so it is not null here.
    return layout()->sizeHint();
}

void ProfileMenuRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);
    QColor fill = m_selected ? accent : Theme::colorFor(this, ThemeColor::controlBackground);
    if (m_selected)
        fill.setAlphaF(0.1f);
    QColor line = m_selected ? accent : Theme::colorFor(this, ThemeColor::secondaryLabel);
    // Scales the colour's own alpha instead of replacing it, so a theme colour that is already
    // half transparent ends at 0.07 with the factor 0.14.
    line.setAlphaF(line.alphaF() * (m_selected ? 0.35f : 0.14f));
    if (underMouse() && !m_selected)
        fill = fill.darker(104);
    painter.setBrush(fill);
    painter.setPen(QPen(line, 1));
    // The half pixel inset keeps the whole outline, 1 wide, inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    FocusVisibility::paintRing(painter, this, QRectF(rect()), 8);
    if (m_selected) {
        const qreal box = Symbols::boxSize(10);
        // Sits 12 from the right edge, like the layout's margin, in the space the constructor left
        // free.
        Symbols::paint(painter, QRectF(width() - 12 - box, (height() - box) / 2, box, box),
                       QStringLiteral("checkmark"), accent, SymbolWeight::bold);
    }
}

ProfilePickerPopover::ProfilePickerPopover(PromptProfileSelection &selection, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_selection(selection)
{
    setObjectName(QStringLiteral("profilePicker"));
    // The popup deletes itself once closed, so a caller must not keep a plain pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(popoverWidth);

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(8, 8, 8, 8);
    stack->setSpacing(6);
    const auto addRow = [&](const std::optional<AIProfile> &profile) {
        auto *row = new ProfileMenuRow(profile, m_selection.isProfileSelected(profile), content);
        // The profile is captured by value, since the loop variable it came from is gone by the
        // time of a click. The choice is stored before close(), whose deletion is deferred, so the
        // clicked row outlives its own signal.
        connect(row, &QAbstractButton::clicked, this, [this, profile] {
            m_selection.chooseProfile(profile);
            close();
        });
        stack->addWidget(row);
        m_rows.append(row);
    };
    for (const AIProfile &profile : m_selection.profiles())
        addRow(profile);
    if (!m_selection.profiles().isEmpty()) {
        // The divider, 2 points clear of the rows on either side.
        stack->addSpacing(2);
        stack->addWidget(new SeparatorLine(Qt::Horizontal, content));
        stack->addSpacing(2);
        m_hasDivider = true;
    }
    // Added even when there are no profiles, so the popup has at least one row.
    addRow(std::nullopt);

    auto *scroll = new QScrollArea(this);
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    // Measured after all rows are in. A longer list is capped at maximumHeight and scrolls.
    const int wanted = content->sizeHint().height();
    setFixedHeight(qMin(wanted, maximumHeight));
}

void ProfilePickerPopover::popUp(QWidget *anchor)
{
    QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height() + 4));
    if (const QScreen *screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Moves the popup left where it would pass the screen's edge: on an area from 0 to 1919, a
        // popup 300 wide wanted at 1800 goes to 1619. The inner qMax keeps the upper bound from
        // falling below the lower one on a screen narrower than the popup, which qBound requires.
        below.setX(qBound(area.left(), below.x(), qMax(area.left(), area.right() - width())));
    }
    move(below);
    show();
    // Keyboard use starts at the first row, once the popup is visible.
    if (!m_rows.isEmpty())
        m_rows.first()->setFocus();
}

void ProfilePickerPopover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    // Done on hiding rather than in the click handler, so Escape and a click outside reset the
    // flag too.
    m_selection.setShowProfilePicker(false);
}

void ProfilePickerPopover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Theme::colorFor(this, ThemeColor::windowBackground));
    painter.setPen(QPen(Theme::colorFor(this, ThemeColor::separator), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}
