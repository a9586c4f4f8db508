/*
 * Lays out, paints and voices one search result as a row 88 high. The avatar and buttons are child
 * widgets, while title, project badge and excerpt are drawn by paintEvent in the space between
 * them. setSelected moves m_highlight, which sets the strength of the painted fill, then shows or
 * hides the buttons and tells assistive technology. Clicks, pointer moves and named accessibility
 * actions end in the callbacks of m_actions, so the row neither runs a prompt nor changes the
 * selection on its own.
 */
#include "Views/CommandBar/CommandBarResultRow.h"

#include "Views/CommandBar/CommandBarActionButton.h"
#include "Views/CommandBar/CommandBarColors.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"

#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <chrono>

namespace {

constexpr qreal titleSize = 18;
constexpr qreal excerptSize = 15;
constexpr qreal projectSize = 12;
// With the two values below, this puts the left edge of the texts at 12 + 42 + 22 = 76 within the
// row. CommandBarView indents its dividers by the same 76 as a separate number, so a change here
// has to be made there too.
constexpr int avatarSize = 42;
constexpr int padding = 12;
constexpr int avatarGap = 22;
constexpr std::chrono::milliseconds highlightDuration{120};

// These three names are both what a reader is offered and what performAccessibleAction compares
// with, so each has one source. The button captions are separate and carry & mnemonics.
QString runAction()
{
    return QStringLiteral("Run");
}
QString runWithFileAction()
{
    return QStringLiteral("Run with file");
}
QString pasteAndRunAction()
{
    return QStringLiteral("Paste and run");
}

// The row as one element: its own label, value, selected state and three named actions. The run
// buttons stay in the tree, so a reader names them when Tab reaches them.
class RowAccessible final : public QAccessibleWidget {
public:
    explicit RowAccessible(CommandBarResultRow *row) : QAccessibleWidget(row, QAccessible::ListItem) {}

    CommandBarResultRow *row() const { return static_cast<CommandBarResultRow *>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return row()->accessibleLabel();
        if (t == QAccessible::Value)
            return row()->isSelected() ? QStringLiteral("Selected") : QString();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = row()->isSelected();
        return state;
    }

    QStringList actionNames() const override
    {
        // Replaces the base class list instead of adding to it. "Run" is listed even for a prompt
        // that requires input; performAccessibleAction then ignores it.
        return {runAction(), runWithFileAction(), pasteAndRunAction()};
    }
    void doAction(const QString &name) override { row()->performAccessibleAction(name); }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// Qt asks its installed factories about objects of other classes too; null means "not mine" and
// lets the search go on.
QAccessibleInterface *rowFactory(const QString &, QObject *object)
{
    if (auto *row = qobject_cast<CommandBarResultRow *>(object))
        return new RowAccessible(row);
    return nullptr;
}

} // namespace

// The callbacks select, run, runWithFile and pasteAndRun are called without a test and have to be
// set; hover alone may be empty. A theme or motion that is given is kept as a plain pointer and
// has to outlive the row.
CommandBarResultRow::CommandBarResultRow(const PromptSearchResult &result, Actions actions, Theme *theme,
                                         Motion *motion, QWidget *parent)
    : QWidget(parent), m_result(result), m_actions(std::move(actions)), m_theme(theme), m_motion(motion)
{
    // The static's initializer runs once, for the first row built, so one factory serves all rows.
    static const bool installed = [] {
        QAccessible::installFactory(rowFactory);
        return true;
    }();
    Q_UNUSED(installed);

    setObjectName(QStringLiteral("CommandBarResultRow"));
    setFixedHeight(88);
    setAttribute(Qt::WA_Hover);
    // Hover selects on movement only: an Enter also comes when rows appear under a resting pointer.
    setMouseTracking(true);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, 0, padding, 0);
    layout->setSpacing(avatarGap);
    auto *avatar = new PromptAvatarView(avatarSize, this);
    Accessibility::setHidden(avatar);
    layout->addWidget(avatar, 0, Qt::AlignVCenter);
    // The texts are painted; this space keeps them clear of the buttons.
    layout->addStretch(1);
    layout->addSpacing(18);

    m_actionsGroup = new QWidget(this);
    auto *group = new QHBoxLayout(m_actionsGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(12);
    m_checkmark = new SymbolView(QStringLiteral("checkmark.circle.fill"), 14, SymbolWeight::semibold,
                                 ThemeColor::accent, m_actionsGroup);
    Accessibility::setHidden(m_checkmark);
    group->addWidget(m_checkmark);
    const bool requiresInput = m_result.prompt.requiresInput;
    m_run = new CommandBarActionButton(QStringLiteral("&Run"), QStringLiteral("play.fill"),
                                       CommandBarActionButton::Look::filled, m_actionsGroup);
    m_run->setEnabled(!requiresInput);
    m_run->setHelp(requiresInput ? QStringLiteral("This prompt requires input before it can run.")
                                 : QStringLiteral("Run this prompt"));
    m_runWithFile =
        new CommandBarActionButton(QStringLiteral("Run &with..."), QStringLiteral("doc.badge.plus"),
                                   CommandBarActionButton::Look::filled, m_actionsGroup);
    m_runWithFile->setHelp(QStringLiteral("Choose a file and run this prompt"));
    m_pasteAndRun = new CommandBarActionButton(QStringLiteral("&Paste and run"), QStringLiteral("clipboard"),
                                               CommandBarActionButton::Look::filled, m_actionsGroup);
    m_pasteAndRun->setHelp(QStringLiteral("Paste clipboard contents and run this prompt"));
    for (CommandBarActionButton *button : {m_run, m_runWithFile, m_pasteAndRun})
        group->addWidget(button);
    connect(m_run, &QAbstractButton::clicked, this, [this] { m_actions.run(); });
    connect(m_runWithFile, &QAbstractButton::clicked, this, [this] { m_actions.runWithFile(); });
    connect(m_pasteAndRun, &QAbstractButton::clicked, this, [this] { m_actions.pasteAndRun(); });
    layout->addWidget(m_actionsGroup, 0, Qt::AlignVCenter);

    m_highlightAnimation = new QVariantAnimation(this);
    m_highlightAnimation->setDuration(int(highlightDuration.count()));
    m_highlightAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_highlight = value.toReal();
        update();
    });
    if (m_theme)
        connect(m_theme, &Theme::differentiateWithoutColorChanged, this, &CommandBarResultRow::updateActions);
    // Comes last because it needs m_actionsGroup and m_checkmark. A new row is unselected, so this
    // hides the buttons.
    updateActions();
}

// Shared by the painted line and the spoken label. Each line feed becomes one space before the
// ends are trimmed, so "Sum up", a line feed and "this page" give "Sum up this page".
QString CommandBarResultRow::excerpt(const Prompt &prompt)
{
    QString text = prompt.description.isEmpty() ? prompt.promptText : prompt.description;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text = text.trimmed();
    return text.isEmpty() ? QStringLiteral("No description") : text;
}

QString CommandBarResultRow::projectLabel() const
{
    return m_result.projectName.isEmpty() ? QStringLiteral("Project") : m_result.projectName;
}

QString CommandBarResultRow::accessibleLabel() const
{
    return m_result.prompt.name + QStringLiteral(", ") + projectLabel() + QStringLiteral(", ") +
           excerpt(m_result.prompt);
}

void CommandBarResultRow::setSelected(bool selected)
{
    // CommandBarView::showSelection calls this on each row whenever the selection changes; rows
    // that keep their state must not restart the fade or send an event.
    if (selected == m_selected)
        return;
    m_selected = selected;
    // Stopped first, or a running fade would go on overwriting the value set directly below.
    m_highlightAnimation->stop();
    const qreal target = selected ? 1.0 : 0.0;
    if (m_motion && !m_motion->reduceMotion()) {
        // Starts from the strength shown now, so a reversal midway has no jump: deselected at 0.6,
        // the fill fades from 0.6 to 0.
        m_highlightAnimation->setStartValue(m_highlight);
        m_highlightAnimation->setEndValue(target);
        m_highlightAnimation->start();
    } else {
        m_highlight = target;
    }
    updateActions();
    update();
    QAccessible::State changed;
    // This marks which state changed, not its new value, so it is true for deselecting as well.
    // The value itself is read through RowAccessible::state, which is why m_selected is set before
    // the event goes out.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void CommandBarResultRow::performAccessibleAction(const QString &name)
{
    if (name == runAction()) {
        // The disabled button does not cover this path, so the test for required input is repeated
        // here. An unknown name matches no branch and does nothing.
        if (!m_result.prompt.requiresInput)
            m_actions.run();
    } else if (name == runWithFileAction()) {
        m_actions.runWithFile();
    } else if (name == pasteAndRunAction()) {
        m_actions.pasteAndRun();
    }
}

void CommandBarResultRow::updateActions()
{
    m_actionsGroup->setVisible(m_selected);
    // The checkmark is a child of the group, so even when switched on here it shows only on the
    // selected row.
    m_checkmark->setVisible(m_theme && m_theme->differentiateWithoutColor());
}

void CommandBarResultRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme scheme = Theme::currentScheme();
    if (m_highlight > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        QColor fill = commandBarColor(CommandBarColor::selectedRowFill, scheme);
        fill.setAlphaF(float(fill.alphaF() * m_highlight));
        painter.fillPath(path, fill);
    }

    // The texts between the avatar and the buttons (or the row's end).
    const int left = padding + avatarSize + avatarGap;
    // Unselected, a row 700 wide gives 700 - 12 - 18 = 670 and, with left at 76, a text width of
    // 594. Selected, the texts end 18 before the buttons instead. The max below keeps a narrow row
    // from giving a negative width.
    const int right =
        (m_actionsGroup->isVisible() ? m_actionsGroup->geometry().left() : width() - padding) - 18;
    const int textWidth = std::max(0, right - left);

    const QFont titleFont = Theme::font(titleSize, QFont::DemiBold);
    const QFont projectFont = Theme::font(projectSize, QFont::Bold);
    const QFont excerptFont = Theme::font(excerptSize, QFont::Normal);
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF projectMetrics(projectFont);
    const QFontMetricsF excerptMetrics(excerptFont);
    const qreal badgeHeight = projectMetrics.height() + 8;
    const qreal titleLine = std::max(titleMetrics.height(), badgeHeight);
    const qreal block = titleLine + 7 + excerptMetrics.height();
    // Title line, gap and excerpt are centred as one block. With a title 22 high, a badge of 15 +
    // 8 = 23 and an excerpt of 18, the block is 23 + 7 + 18 = 48 and top is (88 - 48) / 2 = 20.
    const qreal top = (height() - block) / 2;

    const QString project = projectLabel();
    const qreal badgeWidth = projectMetrics.horizontalAdvance(project) + 20;
    // The badge's room is set aside first and the title is cut to the rest: with a text width of
    // 594 and a project name 60 wide, the badge takes 60 + 20 = 80 and the title gets 594 - 80 -
    // 10 = 504.
    const qreal titleRoom = std::max<qreal>(0, textWidth - badgeWidth - 10);
    const QString title = titleMetrics.elidedText(m_result.prompt.name, Qt::ElideRight, titleRoom);
    const qreal titleWidth = titleMetrics.horizontalAdvance(title);

    painter.setFont(titleFont);
    painter.setPen(Theme::colorFor(this, ThemeColor::label));
    painter.drawText(QRectF(left, top, titleWidth + 1, titleLine), Qt::AlignLeft | Qt::AlignVCenter, title);

    // Follows the end of the drawn title by 10 instead of sitting at the row's edge. It shrinks
    // when room is short: a badge of 80 in a text width of 60, beside a title of no width, gets
    // min(80, 50) = 50. With no room left it is skipped.
    const QRectF badge(left + titleWidth + 10, top + (titleLine - badgeHeight) / 2,
                       std::min(badgeWidth, std::max<qreal>(0, textWidth - titleWidth - 10)), badgeHeight);
    if (badge.width() > 0) {
        QPainterPath capsule;
        capsule.addRoundedRect(badge, badgeHeight / 2, badgeHeight / 2);
        painter.fillPath(capsule, commandBarColor(CommandBarColor::projectBadgeFill, scheme));
        painter.setFont(projectFont);
        painter.setPen(commandBarColor(CommandBarColor::accent, scheme));
        painter.drawText(badge.adjusted(10, 0, -10, 0), Qt::AlignCenter,
                         projectMetrics.elidedText(project, Qt::ElideRight, badge.width() - 20));
    }

    painter.setFont(excerptFont);
    painter.setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
    const QRectF excerptRect(left, top + titleLine + 7, textWidth, excerptMetrics.height());
    painter.drawText(excerptRect, Qt::AlignLeft | Qt::AlignVCenter,
                     excerptMetrics.elidedText(excerpt(m_result.prompt), Qt::ElideRight, textWidth));
}

void CommandBarResultRow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_actions.hover)
        m_actions.hover(event->globalPosition());
    QWidget::mouseMoveEvent(event);
}

void CommandBarResultRow::mousePressEvent(QMouseEvent *event)
{
    // A left press is accepted so that it goes no further up the parents; other buttons take the
    // default path.
    if (event->button() == Qt::LeftButton) {
        m_actions.select();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}
