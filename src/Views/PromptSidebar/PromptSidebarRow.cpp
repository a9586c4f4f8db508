/*
 * Builds one card of the sidebar's prompt list and keeps it in step with its row model. Clicks,
 * hover, drags and edits go into the model, and its changed signal leads back to refresh, which
 * writes the state into the widgets and rebuilds the run options when their shape differs. What
 * the model does not do itself goes through the callbacks in m_actions, each tested before it is
 * called. Colours and icons are set apart from that state, in restyleIcons, because a scheme
 * change has to redo them too. The header must be built before the bar, whose builder ends by
 * styling widgets of both.
 */
#include "Views/PromptSidebar/PromptSidebarRow.h"

#include "Utilities/Clock.h"
#include "Utilities/FileSelectionPanel.h"
#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/DropAsCopy.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/PromptAvatarView.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/PromptSidebar/SidebarPalette.h"
#include "Views/PromptSidebar/SidebarShadows.h"
#include "Views/RunInputs/ClipboardReader.h"
#include "Views/RunInputs/RunInputAssets.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal cardRadius = 14;
constexpr int avatarSize = 38;

// Judges a drag by what it offers and leaves building the inputs to dropEvent, since this runs
// again for each move over the card. One accepted format is enough; failing that, URLs, text or an
// image will do. Null data is refused.
bool acceptsDrag(const QMimeData *data)
{
    if (!data)
        return false;
    const QStringList types = RunInputAssets::acceptedDropTypes();
    for (const QString &format : data->formats()) {
        if (types.contains(format))
            return true;
    }
    return data->hasUrls() || data->hasText() || data->hasImage();
}

QColor badgeColor(const QWidget *widget, PromptSidebarRowModel::BadgeColor color)
{
    // There is no default case, so a compiler that checks enum switches can point out a colour
    // added later. A value outside the enumerators falls through to an invalid QColor.
    switch (color) {
    case PromptSidebarRowModel::BadgeColor::blue:
        return Theme::colorFor(widget, ThemeColor::blue);
    case PromptSidebarRowModel::BadgeColor::green:
        return Theme::colorFor(widget, ThemeColor::green);
    case PromptSidebarRowModel::BadgeColor::red:
        return Theme::colorFor(widget, ThemeColor::red);
    case PromptSidebarRowModel::BadgeColor::orange:
        return Theme::colorFor(widget, ThemeColor::orange);
    case PromptSidebarRowModel::BadgeColor::secondary:
        return Theme::colorFor(widget, ThemeColor::secondaryLabel);
    }
    return {};
}

// A plain-text editor growing between its two heights; Tab moves on.
QPlainTextEdit *makeEditor(const QString &text, int minimumHeight, QWidget *parent)
{
    auto *editor = new QPlainTextEdit(parent);
    editor->setPlainText(text);
    editor->setTabChangesFocus(true);
    editor->setMinimumHeight(minimumHeight);
    // The 110 passed for the input gives a range of 110 to 154, and the 96 passed for a variable
    // gives 96 to 140.
    editor->setMaximumHeight(minimumHeight + 44);
    editor->setFont(Theme::font(13, QFont::Normal));
    editor->document()->setDocumentMargin(6);
    return editor;
}

// A tool button whose title gives way first in a narrow bar: it shrinks to a shorter title that is
// never cut (the time alone, without its lead-in), and only below that to its icon with the short
// title cut with "…". Where its text may give way altogether (the hovered row, whose options need
// the room), it shrinks to its icon instead of showing a cut title.
class ShrinkingToolButton final : public ReturnKeyButton<QToolButton> {
public:
    using ReturnKeyButton::ReturnKeyButton;

    void setShortText(const QString &text)
    {
        // refresh sets this text on each pass, so an unchanged one must not cost a new layout. A
        // changed one does need updateGeometry, as minimumSizeHint is computed from it.
        if (text == m_shortText)
            return;
        m_shortText = text;
        updateGeometry();
        update();
    }
    void setTextMayGiveWay(bool mayGiveWay)
    {
        if (mayGiveWay == m_textMayGiveWay)
            return;
        // Changes which case of minimumSizeHint applies, so the layout has to be told as well as
        // the painting.
        m_textMayGiveWay = mayGiveWay;
        updateGeometry();
        update();
    }
    // The title as painted at the button's width: whole, its short form, or none; a cut time
    // ("5 hr. a…") would mislead.
    QString shownText() const
    {
        // Room is the width left for text. With a size hint of 120 and a title 90 wide, the chrome
        // is 30. At a width of 100 the room is 70, so a short form 60 wide is shown; at 80 the
        // room is 50, neither fits and the result is empty.
        const int room = std::max(0, width() - chrome());
        if (fontMetrics().horizontalAdvance(text()) <= room)
            return text();
        if (!m_shortText.isEmpty() && fontMetrics().horizontalAdvance(m_shortText) <= room)
            return m_shortText;
        return {};
    }

    // Tells the layout how far the button may be squeezed: to its icon where the text may give
    // way, to the icon plus 12 without a short text, else to the chrome plus the short text.
    // Taking the smaller of that and the natural width keeps the minimum from exceeding the size
    // hint when the title is the shorter of the two.
    QSize minimumSizeHint() const override
    {
        QSize size = sizeHint();
        const int least = m_textMayGiveWay        ? iconOnlyWidth()
                          : m_shortText.isEmpty() ? iconSize().width() + 12
                                                  : chrome() + fontMetrics().horizontalAdvance(m_shortText);
        size.setWidth(std::min(size.width(), least));
        return size;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        // Only the style option gets the reduced text. Calling setText here would change the size
        // hint that chrome and shownText measure from, and the whole title could not come back
        // when the button widens.
        option.text = shownText();
        // Without its title, the icon alone, centred.
        if (option.text.isEmpty())
            option.toolButtonStyle = Qt::ToolButtonIconOnly;
        painter.drawComplexControl(QStyle::CC_ToolButton, option);
    }

private:
    // The button's width besides its title: the icon, the gap and the padding.
    int chrome() const { return sizeHint().width() - fontMetrics().horizontalAdvance(text()); }
    // The width of the button showing its icon alone.
    int iconOnlyWidth() const
    {
        // Asks the style for the size, so the padding around the icon is that of the style in use
        // rather than an estimate.
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.toolButtonStyle = Qt::ToolButtonIconOnly;
        option.text.clear();
        return style()->sizeFromContents(QStyle::CT_ToolButton, &option, option.iconSize, this).width();
    }

    QString m_shortText;
    bool m_textMayGiveWay = false;
};

} // namespace

// The project's name on a tinted rounded capsule, painted here so that its padding and corners are
// the same in every scheme; a long name is cut with "…".
class SidebarProjectPill final : public QWidget {
public:
    explicit SidebarProjectPill(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("projectPill"));
        setFont(Theme::font(11.5, QFont::Medium));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        // The name is painted rather than held by a label widget, so assistive technology learns
        // it only from here.
        Accessibility::setLabel(this, text);
        updateGeometry();
        update();
    }
    void setColors(const QColor &text, const QColor &fill)
    {
        m_textColor = text;
        m_fill = fill;
        update();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Widths are rounded up so that a name shown at its natural size is not cut. A name 40.2
        // wide gives 41 + 18 = 59; paintEvent takes the 18 off again and has 41 to draw in, where
        // 40 would already elide it.
        return {int(std::ceil(metrics.horizontalAdvance(m_text))) + 2 * paddingX,
                int(std::ceil(metrics.height())) + 2 * paddingY};
    }
    // Lets a narrow card squeeze the pill down to about one letter and the ellipsis. A name
    // shorter than that keeps its natural width as the minimum, and the height does not shrink.
    QSize minimumSizeHint() const override
    {
        const QSize natural = sizeHint();
        return {std::min(natural.width(),
                         2 * paddingX + fontMetrics().horizontalAdvance(QStringLiteral("M\u2026"))),
                natural.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
        painter.setPen(m_textColor);
        // The same horizontal padding that sizeHint adds; if the two differed, names would be cut
        // at their natural width or sit off centre.
        const QRectF textRect = QRectF(rect()).adjusted(paddingX, 0, -paddingX, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font()).elidedText(m_text, Qt::ElideRight, textRect.width()));
    }

private:
    static constexpr int paddingX = 9;
    static constexpr int paddingY = 3;
    static constexpr qreal radius = 6;
    QString m_text;
    // Both colours come from restyleIcons, which first runs at the end of buildBar, before the row
    // can paint.
    QColor m_textColor;
    QColor m_fill;
};

PromptSidebarRow::PromptSidebarRow(PromptSidebarRowModel *model, Actions actions,
                                   AccessibilityAnnouncer &announcer, ClipboardReader *clipboard,
                                   FileSelectionPanel *fileSelection, Look look, QWidget *parent)
    : QFrame(parent), m_model(model), m_actions(std::move(actions)), m_announcer(announcer),
      m_clipboard(clipboard), m_fileSelection(fileSelection), m_look(look)
{
    // The row owns the model from here on. Callbacks that may finish later use the model as their
    // context and capture it instead of the row.
    m_model->setParent(this);
    setObjectName(QStringLiteral("PromptSidebarRow"));
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
    // The card itself takes no focus; the controls inside it do. The shortcuts made in buildBar
    // work while one of those controls has the focus.
    setFocusPolicy(Qt::NoFocus);
    Accessibility::setRole(this, QAccessible::Grouping);

    m_column = new QVBoxLayout(this);
    // The shadow is painted inside the widget, so its room is added to the padding. paintEvent
    // takes the same margins off to find the card, which leaves 14 and 12 measured from the card's
    // edge and not from the widget's.
    m_column->setContentsMargins(QMargins(14, 12, 14, 12) + shadowRoom);
    m_column->setSpacing(10);
    buildHeader(m_column);
    buildBar(m_column);

    // Icons are pixmaps in fixed colours and the style sheets spell colours out, so neither
    // follows a scheme change unaided. Registered after both builders, because restyleIcons uses
    // their widgets without null checks.
    SchemeFollower::follow(this, [this] { restyleIcons(); });
    connect(m_model, &PromptSidebarRowModel::changed, this, &PromptSidebarRow::refresh);
    if (m_look.theme)
        connect(m_look.theme, &Theme::differentiateWithoutColorChanged, this, &PromptSidebarRow::refresh);
    // The builders leave the badge, hint, count and panel without their state; this first pass
    // fills them in.
    refresh();
}

// The model is a child of the row, and QObject deletes children only after this body has run, so
// it can still be called here.
PromptSidebarRow::~PromptSidebarRow()
{
    // A row removed during a drag must not leave the sidebar faded.
    m_model->setDropTargeted(false);
}

void PromptSidebarRow::buildHeader(QVBoxLayout *column)
{
    const auto &content = m_model->content();
    auto *header = new QHBoxLayout;
    header->setSpacing(12);

    m_avatarHolder = new QWidget(this);
    // The holder is 38 + 6 = 44 on each side and places its children by hand. The avatar covers 0
    // to 38 across and 6 to 44 down; the badge starts at 44 - 18 = 26 and covers 26 to 44 across
    // and 0 to 18 down. So the badge overlaps the avatar's top right corner by 12 × 12 and sticks
    // out by 6.
    m_avatarHolder->setFixedSize(avatarSize + 6, avatarSize + 6);
    // Both branches are cast to QWidget * because the conditional operator finds no common type
    // for pointers to two different widget classes.
    QWidget *avatar =
        content.project
            ? static_cast<QWidget *>(new ProjectAvatarView(*content.project, avatarSize, m_avatarHolder))
            : static_cast<QWidget *>(new PromptAvatarView(avatarSize, m_avatarHolder));
    avatar->move(0, 6);
    Accessibility::setHidden(avatar);
    m_badge = new QLabel(m_avatarHolder);
    m_badge->setObjectName(QStringLiteral("runBadge"));
    m_badge->setAlignment(Qt::AlignCenter);
    m_badge->setFixedSize(18, 18);
    m_badge->move(avatarSize + 6 - 18, 0);
    Accessibility::setHidden(m_badge);
    header->addWidget(m_avatarHolder, 0, Qt::AlignTop);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    // Two lines at most, wrapped between words, the second cut with "…".
    ElidedLabel::Options nameOptions;
    nameOptions.lines = ElidedLabel::Lines::wrapped;
    nameOptions.maximumLines = 2;
    nameOptions.wordEnds = true;
    nameOptions.namesItself = false;
    m_name = new ElidedLabel(content.prompt.name, Theme::font(14.5, QFont::DemiBold), ThemeColor::label,
                             nameOptions, this);
    m_name->setObjectName(QStringLiteral("promptName"));
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // As tall as its lines at its width: a height fixed at one line would cut off a second line.
    m_name->setSizePolicy(m_name->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    nameLine->addWidget(m_name, 1);
    m_pin = new SymbolView(QStringLiteral("pin.fill"), 10, SymbolWeight::semibold, ThemeColor::tertiaryLabel,
                           this);
    m_pin->setVisible(content.prompt.isPinned);
    nameLine->addWidget(m_pin);
    m_runningMark = new SymbolView(QStringLiteral("play.circle.fill"), 10, SymbolWeight::semibold,
                                   ThemeColor::tertiaryLabel, this);
    m_runningMark->setObjectName(QStringLiteral("runningMark"));
    m_runningMark->hide();
    nameLine->addWidget(m_runningMark);
    texts->addLayout(nameLine);

    // Pill and drop hint share one grid cell, so the hint appears where the pill was. During a
    // drag the pill is faded rather than hidden and goes on holding its space.
    m_pillStack = new QWidget(this);
    auto *stack = new QGridLayout(m_pillStack);
    stack->setContentsMargins(0, 0, 0, 0);
    m_pill = new SidebarProjectPill(m_pillStack);
    m_pill->setText(content.projectName);
    stack->addWidget(m_pill, 0, 0, Qt::AlignLeft);
    m_dropHint = new QLabel(m_pillStack);
    m_dropHint->setObjectName(QStringLiteral("dropHint"));
    m_dropHint->setFont(Theme::font(11.5, QFont::Medium));
    stack->addWidget(m_dropHint, 0, 0, Qt::AlignLeft);
    texts->addWidget(m_pillStack);
    header->addLayout(texts, 1);

    m_optionsButton = new ReturnKeyButton<QToolButton>(this);
    m_optionsButton->setObjectName(QStringLiteral("promptOptions"));
    m_optionsButton->setAutoRaise(true);
    // The button has no action of its own: a plain click opens the menu at once.
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_optionsButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    m_optionsButton->setFixedSize(24, 24);
    // Reached by Tab; a click acts without taking the keyboard from the application in use.
    m_optionsButton->setFocusPolicy(Qt::TabFocus);
    Accessibility::setLabelAndToolTip(m_optionsButton, QStringLiteral("Prompt options"));
    Symbols::tag(m_optionsButton, QStringLiteral("ellipsis"));
    auto *menu = new QMenu(m_optionsButton);
    menu->setObjectName(QStringLiteral("promptOptionsMenu"));
    menu->addAction(QStringLiteral("Go to prompt"), this, [this] {
        if (m_actions.openPrompt)
            m_actions.openPrompt();
    });
    // Kept in a member because refresh hides this entry while the model needs input, when a run
    // could not start straight from the menu.
    m_runNowAction = menu->addAction(QStringLiteral("Run now"), this, [this] { m_model->runNow(); });
    menu->addAction(QStringLiteral("Run with file..."), this, [this] { chooseFile(); });
    m_optionsButton->setMenu(menu);
    header->addWidget(m_optionsButton, 0, Qt::AlignTop);
    column->addLayout(header);
}

// Creates the controls for both states of the row at once, left to right; refresh then shows
// either the spinner and Stop or Run and Paste. It ends with restyleIcons, which also touches the
// pill, badge, hint and options button, so buildHeader must have run first.
void PromptSidebarRow::buildBar(QVBoxLayout *column)
{
    const QString name = m_model->prompt().name;
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("actionBar"));
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    // Close enough that a hovered row's titles fit beside the last run's symbols, also with the
    // list's scroll bar shown.
    bar->setSpacing(6);

    m_lastRunButton = new ShrinkingToolButton(m_bar);
    m_lastRunButton->setObjectName(QStringLiteral("viewLastRun"));
    m_lastRunButton->setAutoRaise(true);
    m_lastRunButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_lastRunButton->setFont(Theme::font(12, QFont::Normal));
    m_lastRunButton->setFocusPolicy(Qt::TabFocus);
    // A tool button's own policy is fixed: this one gives way to Run and Paste.
    m_lastRunButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_lastRunButton->setToolTip(QStringLiteral("View last run"));
    Accessibility::setLabel(m_lastRunButton, QStringLiteral("View last run for ") + name);
    // The run id is read at the click and not captured here, since the latest run changes while
    // the row lives. Without an id or a callback the click does nothing.
    connect(m_lastRunButton, &QToolButton::clicked, this, [this] {
        if (m_actions.openLatestRun && m_model->content().latestRunID)
            m_actions.openLatestRun(*m_model->content().latestRunID);
    });
    bar->addWidget(m_lastRunButton);
    m_copyButton = new CopyFeedbackButton(
        QStringLiteral("Copy last run output"), QStringLiteral("Copied last run output"),
        [this] {
            // The result is false when there is no last run or no callback, and otherwise whatever
            // the callback reports.
            const auto runID = m_model->content().latestRunID;
            return runID && m_actions.copyLatestRunOutput && m_actions.copyLatestRunOutput(*runID);
        },
        m_announcer, nullptr, m_bar);
    m_copyButton->setSymbolFont(12, SymbolWeight::medium);
    m_copyButton->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(m_copyButton);
    // Pushes what follows to the right edge, while the last-run controls stay at the left.
    bar->addStretch(1);

    m_progress = new ActivityIndicator(12, m_bar);
    bar->addWidget(m_progress);
    m_stopButton = new ReturnKeyButton<QPushButton>(QStringLiteral("Stop"), m_bar);
    m_stopButton->setObjectName(QStringLiteral("stopRun"));
    m_stopButton->setToolTip(QStringLiteral("Stop running prompt"));
    Accessibility::setLabel(m_stopButton, QStringLiteral("Stop running prompt"));
    Symbols::tag(m_stopButton, QStringLiteral("stop.fill"));
    connect(m_stopButton, &QPushButton::clicked, this, [this] {
        if (m_actions.stopRun && m_model->content().latestRunID)
            m_actions.stopRun(*m_model->content().latestRunID);
    });
    m_stopButton->setFocusPolicy(Qt::TabFocus);
    bar->addWidget(m_stopButton);

    // Shared by Run and Paste. The buttons start without a title, which showTitles sets later, so
    // the tool tip and the accessible label have to say what they do.
    const auto makeAction = [&](const QString &objectName, const QString &symbol, const QString &help,
                                const QString &label, const QKeySequence &shortcut) {
        auto *button = new ReturnKeyButton<QToolButton>(m_bar);
        button->setObjectName(objectName);
        button->setAutoRaise(true);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(Theme::font(13, QFont::Medium));
        button->setFocusPolicy(Qt::TabFocus);
        button->setToolTip(help + QStringLiteral(" (") + shortcut.toString(QKeySequence::NativeText) +
                           QLatin1Char(')'));
        Accessibility::setLabel(button, label);
        Symbols::tag(button, symbol);
        // Reached from anywhere in the card, as the title shows only while hovered.
        auto *key = new QShortcut(shortcut, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        // Going through click gives key and mouse one path. click does nothing on a disabled
        // button, so the shortcut is also dead while the bar is faded out for a drag.
        connect(key, &QShortcut::activated, button, &QToolButton::click);
        bar->addWidget(button);
        return button;
    };
    m_runButton =
        makeAction(QStringLiteral("runPrompt"), QStringLiteral("play.fill"), QStringLiteral("Run prompt"),
                   QStringLiteral("Run ") + name, QKeySequence(Qt::CTRL | Qt::Key_Return));
    connect(m_runButton, &QToolButton::clicked, this, [this] { m_model->runAction(); });
    m_pasteButton = makeAction(QStringLiteral("pasteAndRun"), QStringLiteral("doc.on.clipboard"),
                               QStringLiteral("Paste clipboard and run"),
                               QStringLiteral("Paste clipboard and run ") + name,
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    connect(m_pasteButton, &QToolButton::clicked, this, &PromptSidebarRow::paste);
    // Opens the options menu from the keyboard with the focus on another control of the card,
    // without tabbing to its button first.
    auto *menuKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Return), this, nullptr, nullptr,
                                  Qt::WidgetWithChildrenShortcut);
    connect(menuKey, &QShortcut::activated, m_optionsButton, &QToolButton::showMenu);

    m_countLabel = new QLabel(m_bar);
    m_countLabel->setObjectName(QStringLiteral("pendingCount"));
    m_countLabel->setFont(Theme::font(TextStyle::caption));
    bar->addWidget(m_countLabel);
    column->addWidget(m_bar);
    restyleIcons();
}

// The counterpart of setFaded, reading back what it set. A widget that was never faded has no
// opacity effect and counts as fully opaque, 1.0.
qreal PromptSidebarRow::fadedOpacity(const QWidget *widget)
{
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Makes a widget invisible without hiding it, so the layout keeps its space and the card does not
// change height under a drag. It is disabled as well, or unseen controls could still be clicked or
// reached by Tab. The effect is made on first use, belongs to the widget and is reused afterwards.
// Null is accepted and ignored.
void PromptSidebarRow::setFaded(QWidget *widget, bool faded)
{
    if (!widget)
        return;
    auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(faded ? 0.0 : 1.0);
    widget->setEnabled(!faded);
}

// The project's colour, or the accent for a prompt without a project. The highlight of a targeted
// card and the drop hint take the same colour from here.
QColor PromptSidebarRow::tint() const
{
    const auto &project = m_model->content().project;
    return project ? color(project->colorToken) : Theme::colorFor(this, ThemeColor::accent);
}

// Redoes what depends on colour: icon pixmaps, style sheets and the pill. refresh calls it too,
// because the hint depends on whether the row is the drop target and the badge on the run's
// status. Calling it again with nothing changed gives the same look.
void PromptSidebarRow::restyleIcons()
{
    const QColor accent = Theme::colorFor(this, ThemeColor::accent);
    const QColor tertiary = Theme::colorFor(this, ThemeColor::tertiaryLabel);
    // Pixmaps are rendered at the screen's pixel ratio, so they stay sharp on dense displays.
    const qreal ratio = devicePixelRatioF();
    m_runButton->setIcon(
        Symbols::pixmap(QStringLiteral("play.fill"), 14, accent, SymbolWeight::medium, ratio));
    m_pasteButton->setIcon(
        Symbols::pixmap(QStringLiteral("doc.on.clipboard"), 14, accent, SymbolWeight::medium, ratio));
    m_optionsButton->setIcon(
        Symbols::pixmap(QStringLiteral("ellipsis"), 16, tertiary, SymbolWeight::semibold, ratio));
    m_lastRunButton->setIcon(
        Symbols::pixmap(QStringLiteral("clock.arrow.circlepath"), 12, tertiary, SymbolWeight::medium, ratio));
    m_stopButton->setIcon(
        Symbols::pixmap(QStringLiteral("stop.fill"), 11, Qt::white, SymbolWeight::regular, ratio));
    m_stopButton->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border-radius: 5px; "
                       "padding: 2px 8px; }")
            .arg(ReadableColors::fill(Theme::colorFor(this, ThemeColor::red)).name()));
    // The titles are text; the symbols keep the accent.
    const QString accentName = Theme::textColorFor(this, ThemeColor::accent).name();
    m_runButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(accentName));
    m_pasteButton->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(accentName));
    // Texts in the secondary colour: the tertiary one reads under 4.5:1; symbols keep it.
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
    // HexArgb keeps the alpha in the colour's name. The default form of name() is #rrggbb, which
    // would turn a translucent label colour solid.
    m_lastRunButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; }").arg(secondary.name(QColor::HexArgb)));
    m_countLabel->setStyleSheet(QStringLiteral("color: %1;").arg(secondary.name(QColor::HexArgb)));
    // The pill's fill keeps the raw tint; its name is the tint as readable text.
    const QColor pillTint = m_model->content().project ? tint() : Theme::colorFor(this, ThemeColor::gray);
    QColor pillFill = pillTint;
    pillFill.setAlphaF(0.14);
    m_pill->setColors(ReadableColors::textFor(this, pillTint), pillFill);
    const QColor hint = m_model->isDropTargeted() ? ReadableColors::textFor(this, tint()) : secondary;
    m_dropHint->setStyleSheet(QStringLiteral("color: %1;").arg(hint.name(QColor::HexArgb)));
    // Without a run state there is no status to take a colour from; refresh hides the badge then,
    // so a style left from before is not seen.
    if (m_model->content().runState) {
        const auto badge = PromptSidebarRowModel::badge(m_model->content().runState->status);
        // A radius of 9 is half the badge's fixed 18, which makes it a circle.
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 9px; }")
                                   .arg(badgeColor(this, badge.color).name(),
                                        Theme::colorFor(this, ThemeColor::controlBackground).name()));
    }
    update();
}

// The one path from the model to the widgets, run in full for each change. The order matters:
// visibility and times are set before refreshTitles measures the bar, rebuildPanel comes before
// the lines that use the panel's widgets, and restyleIcons is last so that it sees the final
// state.
void PromptSidebarRow::refresh()
{
    const auto &content = m_model->content();
    const bool dragActive = m_model->isSidebarDragActive();
    const bool hovered = m_model->isHovered();
    // Avatar and badge are hidden from accessibility, so the row's own label has to be renewed
    // along with them.
    Accessibility::setLabel(this, m_model->accessibilitySummary());

    m_name->setText(content.prompt.name);
    // A prompt without a project shows its avatar in any case; with a project, the setting for
    // project icons decides.
    m_avatarHolder->setVisible(content.showsProjectIcon || !content.project);
    m_pin->setVisible(content.prompt.isPinned);
    m_pill->setVisible(content.showsProjectPill);
    m_pill->setText(content.projectName);
    // Shown for a drag even when the pill is not, because the hint sits in the same stack.
    m_pillStack->setVisible(content.showsProjectPill || dragActive);
    m_dropHint->setText(m_model->isDropTargeted() ? QStringLiteral("Release to run here")
                                                  : QStringLiteral("Drop items here"));
    // The hint shows on the row for a drag anywhere over the sidebar; only its wording tells which
    // row would take the drop.
    m_dropHint->setVisible(dragActive);
    setFaded(m_pill, dragActive);
    setFaded(m_avatarHolder, dragActive);
    setFaded(m_optionsButton, dragActive);
    setFaded(m_bar, dragActive);

    if (content.runState) {
        const auto badge = PromptSidebarRowModel::badge(content.runState->status);
        m_badge->setText(badge.text);
        m_badge->setFont(Theme::font(badge.pointSize, QFont::Bold));
        m_badge->show();
    } else {
        m_badge->hide();
    }

    m_runNowAction->setVisible(!m_model->needsInput());
    const bool hasLatest = content.latestRunID.has_value();
    m_lastRunButton->setVisible(hasLatest);
    refreshTimes();
    // The hovered row's options read whole: the time since the last run gives way to them.
    static_cast<ShrinkingToolButton *>(m_lastRunButton)->setTextMayGiveWay(hovered);
    m_copyButton->setVisible(hasLatest);
    const bool stop = m_model->showsStop();
    // Spinner and Stop are visible exactly when Run and Paste are not, so the bar holds one pair
    // at a time.
    m_progress->setVisible(stop);
    m_stopButton->setVisible(stop);
    m_runButton->setVisible(!stop);
    m_pasteButton->setVisible(!stop);
    // An extra sign of a run in progress that does not rely on colour, shown only when a theme was
    // given and it asks for one.
    m_runningMark->setVisible(m_look.theme && m_look.theme->differentiateWithoutColor() &&
                              m_model->isRunInProgress());
    refreshTitles();
    // refresh also runs for changes that have nothing to do with hovering. Comparing with the last
    // state shown keeps those from restarting the animation halfway. Without a Motion the progress
    // jumps straight to its end.
    if (hovered != m_hoverShown) {
        m_hoverShown = hovered;
        if (m_look.motion)
            m_look.motion->easeOut(this, "hoverProgress", hovered ? 1.0 : 0.0);
        else
            setHoverProgress(hovered ? 1.0 : 0.0);
    }
    const QString count = m_model->pendingCountText();
    m_countLabel->setText(count);
    m_countLabel->setVisible(!count.isEmpty());

    rebuildPanel();
    if (m_panel) {
        // The panel may just have been made, possibly in the middle of a drag, so its fading is
        // applied after rebuildPanel. Fading back in enables only the panel as a whole; whether
        // Run can be pressed is set separately below.
        setFaded(m_panel, dragActive);
        m_panelRun->setEnabled(m_model->canRun());
    }
    if (m_profilePicker) {
        // Follows a pick made by the model (the default chosen when the row is shown).
        const auto selected = m_model->selectedProfileID();
        // findData gives -1 for an id that is not among the items, and index -1 leaves the box
        // without a choice.
        m_profilePicker->setCurrentIndex(selected ? m_profilePicker->findData(*selected) : -1);
    }
    restyleIcons();
}

QWidget *PromptSidebarRow::runningMark() const
{
    return m_runningMark;
}

// Both texts are made from one reading of the time, so the long and the short form cannot
// disagree. The clock of the Look is used when there is one, otherwise the system time in UTC.
void PromptSidebarRow::refreshTimes()
{
    const QDateTime now = m_look.clock ? m_look.clock->now() : QDateTime::currentDateTimeUtc();
    m_lastRunButton->setText(m_model->lastRunText(now));
    // The member has the base type because the button's class is local to this source. The cast
    // holds as long as buildBar creates a ShrinkingToolButton for it.
    static_cast<ShrinkingToolButton *>(m_lastRunButton)->setShortText(m_model->lastRunShortText(now));
}

// Lists the controls in the order the keyboard should visit them, including those hidden at the
// moment. The panel's part points to widgets that are replaced on a rebuild, so a list kept from
// before a controlsChanged signal may hold dead pointers.
QList<QWidget *> PromptSidebarRow::focusOrder() const
{
    QList<QWidget *> order{m_optionsButton, m_lastRunButton, m_copyButton,
                           m_stopButton,    m_runButton,     m_pasteButton};
    if (m_panel)
        order << m_panelFields << m_historyCheck << m_panelCancel << m_panelRun;
    return order;
}

// Takes 0 at rest to 1 when hovered. paintEvent blends the shadow and the border from it, so an
// animation step costs a repaint and no layout.
void PromptSidebarRow::setHoverProgress(qreal progress)
{
    m_hoverProgress = progress;
    update();
}

void PromptSidebarRow::showTitles(bool shown)
{
    m_titlesShown = shown;
    for (auto [button, title] : {std::pair{m_runButton, QStringLiteral("Run")},
                                 std::pair{m_pasteButton, QStringLiteral("Paste and run")}}) {
        // Button and text are captured by value because a Motion may apply the change later, after
        // this loop has ended. m_titlesShown is already set by then, so it can be ahead of the
        // text on the buttons.
        const auto change = [button, text = shown ? title : QString()] { button->setText(text); };
        // The title fades in and out with the hover; at once with reduce motion or while hidden.
        if (m_look.motion)
            m_look.motion->symbolReplace(button, change, Motion::hoverDuration);
        else
            change();
    }
}

void PromptSidebarRow::refreshTitles()
{
    // While hovered, where the row's maximum width leaves room for them beside the last-run
    // controls at their narrowest; otherwise the buttons stay symbols, as at rest, rather than be
    // cut or push the card past the list's edge.
    const bool shown = m_model->isHovered() && titlesFit();
    // Called for each refresh and resize; only a real change may start the fade.
    if (shown != m_titlesShown)
        showTitles(shown);
}

bool PromptSidebarRow::titlesFit() const
{
    // QWIDGETSIZE_MAX is Qt's value for no maximum width, so there is nothing to overflow.
    if (maximumWidth() >= QWIDGETSIZE_MAX)
        return true;
    // The bar's least width counts the titles shown now (a fading one may not be set yet).
    int missing = 0;
    for (auto [button, title] : {std::pair{m_runButton, QStringLiteral("Run")},
                                 std::pair{m_pasteButton, QStringLiteral("Paste and run")}}) {
        const QFontMetrics metrics(button->font());
        // Adds what each title would need beyond the text now on its button. A title 28 wide adds
        // 28 while the button is empty and 0 once it is shown, so the answer does not flip as the
        // titles appear.
        missing += metrics.size(Qt::TextShowMnemonic, title).width() -
                   metrics.size(Qt::TextShowMnemonic, button->text()).width();
    }
    // The row's width less the bar's is what lies around the bar, such as padding and shadow room.
    // With a row of 300, a bar of 260, a least bar width of 180 and 120 missing, the titles need
    // 40 + 180 + 120 = 340: they fit under a maximum of 340 but not of 320.
    return width() - m_bar->width() + m_bar->layout()->minimumSize().width() + missing <= maximumWidth();
}

void PromptSidebarRow::rebuildPanel()
{
    const bool expanded = m_model->isExpanded();
    const bool withInput = m_model->showsInputEditor();
    // The panel is kept while its shape is the same, so typing does not destroy the editor being
    // typed in along with its cursor and undo history. The last condition still forces a build
    // when the row is expanded but has no panel yet.
    if (expanded == m_panelBuiltExpanded && withInput == m_panelBuiltWithInputEditor &&
        (m_panel || !expanded))
        return;
    m_panelBuiltExpanded = expanded;
    m_panelBuiltWithInputEditor = withInput;
    const bool hadFocus = m_panel && m_panel->isAncestorOf(QApplication::focusWidget());
    if (m_panel) {
        m_panel->hide();
        // This can run from inside a signal of one of the panel's own buttons, so the panel must
        // outlive the current call. The pointers are cleared at once, which keeps refresh and
        // focusOrder away from the widgets waiting for deletion.
        m_panel->deleteLater();
        m_panel = nullptr;
        m_panelRun = m_panelCancel = nullptr;
        m_historyCheck = nullptr;
        m_profilePicker = nullptr;
        m_panelFields.clear();
    }
    if (!expanded) {
        // Closing the panel shortens focusOrder, so listeners are told here as well as after a
        // build.
        Q_EMIT controlsChanged();
        return;
    }

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("runOptionsPanel"));
    Accessibility::setLabel(m_panel, QStringLiteral("Run options"));
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(8);
    QWidget *firstField = nullptr;

    // Adds a titled editor below the previous ones and remembers the first, which gets the focus
    // at the end. The same order goes into m_panelFields and from there into focusOrder.
    const auto addEditor = [&](const QString &title, const QString &text, int minimumHeight,
                               std::function<void(const QString &)> store) {
        // A long variable name is cut rather than widening the card.
        auto *label = new ElidedLabel(title, Theme::font(11, QFont::Medium), ThemeColor::label, m_panel);
        auto *editor = makeEditor(text, minimumHeight, m_panel);
        editor->setObjectName(QStringLiteral("runOptionsEditor"));
        Accessibility::setLabel(editor, title);
        m_panelFields << editor;
        // Connected after makeEditor has filled in the text, so the initial value is not written
        // back to the model. The store function is moved into the connection, as it has to outlive
        // this call.
        connect(editor, &QPlainTextEdit::textChanged, this,
                [editor, store = std::move(store)] { store(editor->toPlainText()); });
        auto *box = new QVBoxLayout;
        box->setSpacing(5);
        box->addWidget(label);
        box->addWidget(editor);
        panel->addLayout(box);
        if (!firstField)
            firstField = editor;
    };
    if (withInput) {
        addEditor(QStringLiteral("Input"), m_model->inputText(), 110,
                  [this](const QString &text) { m_model->setInputText(text); });
    }
    for (const QString &variable : m_model->variableNames()) {
        // The variable's name is captured by value, because the loop's reference is gone by the
        // time the editor changes.
        addEditor(variable, m_model->variableValue(variable), 96,
                  [this, variable](const QString &text) { m_model->setVariableValue(variable, text); });
    }
    if (m_model->showsProfilePicker()) {
        auto *label = new QLabel(QStringLiteral("Profile"), m_panel);
        m_profilePicker = new QComboBox(m_panel);
        m_profilePicker->setObjectName(QStringLiteral("profilePicker"));
        // Long profile names are cut in the box, not let to widen the card.
        m_profilePicker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_profilePicker->setMinimumContentsLength(8);
        m_profilePicker->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_panelFields << m_profilePicker;
        Accessibility::setLabel(m_profilePicker, QStringLiteral("Profile"));
        label->setBuddy(m_profilePicker);
        const auto &profiles = m_model->content().profiles;
        const QStringList labels = m_model->profileChoiceLabels();
        // Labels and profiles are matched by index, so profileChoiceLabels has to return one label
        // per profile in the same order. The profile's id is the item's data, which findData
        // searches for.
        for (qsizetype i = 0; i < profiles.size(); ++i)
            m_profilePicker->addItem(labels[i], profiles[i].id);
        const auto selected = m_model->selectedProfileID();
        m_profilePicker->setCurrentIndex(selected ? m_profilePicker->findData(*selected) : -1);
        // activated is emitted for a choice by the user and not for setCurrentIndex, so the index
        // set by refresh does not come back as a pick.
        connect(m_profilePicker, &QComboBox::activated, this, [this](int index) {
            m_model->setSelectedProfileID(m_profilePicker->itemData(index).toUuid());
        });
        auto *line = new QHBoxLayout;
        line->addWidget(label);
        line->addWidget(m_profilePicker, 1);
        panel->addLayout(line);
        if (!firstField)
            firstField = m_profilePicker;
    }
    m_historyCheck = new QCheckBox(QStringLiteral("Open run history after running"), m_panel);
    m_historyCheck->setObjectName(QStringLiteral("openRunHistoryAfterRun"));
    m_historyCheck->setFont(Theme::font(TextStyle::caption));
    const QString historyHint =
        QStringLiteral("When enabled, opens this run in Run History as soon as it starts.");
    m_historyCheck->setToolTip(historyHint);
    Accessibility::setLabel(m_historyCheck, QStringLiteral("Open run history after running"));
    Accessibility::setHint(m_historyCheck, historyHint);
    // Set before toggled is connected, so showing the stored choice does not store it again.
    m_historyCheck->setChecked(m_actions.openHistoryAfterRun && m_actions.openHistoryAfterRun());
    connect(m_historyCheck, &QCheckBox::toggled, this, [this](bool on) {
        if (m_actions.setOpenHistoryAfterRun)
            m_actions.setOpenHistoryAfterRun(on);
    });
    panel->addWidget(m_historyCheck);

    auto *buttons = new QHBoxLayout;
    m_panelCancel = new ReturnKeyButton<QPushButton>(QStringLiteral("Cancel"), m_panel);
    m_panelCancel->setObjectName(QStringLiteral("runOptionsCancel"));
    m_panelCancel->setFlat(true);
    Accessibility::setLabel(m_panelCancel, QStringLiteral("Cancel"));
    connect(m_panelCancel, &QPushButton::clicked, this, [this] { m_model->cancel(); });
    m_panelRun = new ReturnKeyButton<QPushButton>(QStringLiteral("Run"), m_panel);
    m_panelRun->setObjectName(QStringLiteral("runOptionsRun"));
    Symbols::tag(m_panelRun, QStringLiteral("play.fill"));
    m_panelRun->setIcon(Symbols::pixmap(QStringLiteral("play.fill"), 12,
                                        Theme::colorFor(this, ThemeColor::label), SymbolWeight::regular,
                                        devicePixelRatioF()));
    Accessibility::setLabel(m_panelRun, QStringLiteral("Run"));
    // The check box is read at the click, and tested first because its pointer is null once the
    // panel has been taken down.
    connect(m_panelRun, &QPushButton::clicked, this,
            [this] { m_model->run(m_historyCheck && m_historyCheck->isChecked()); });
    buttons->addWidget(m_panelCancel);
    buttons->addStretch(1);
    buttons->addWidget(m_panelRun);
    panel->addLayout(buttons);

    // With Tab focus only, clicking one of these three does not take the keyboard out of the field
    // being edited.
    m_historyCheck->setFocusPolicy(Qt::TabFocus);
    m_panelCancel->setFocusPolicy(Qt::TabFocus);
    m_panelRun->setFocusPolicy(Qt::TabFocus);
    m_column->addWidget(m_panel);
    // At once rather than on the layout's queued show, so Tab and focus reach it now.
    m_panel->setVisible(true);
    // Sent once the panel's widgets are all in place, so a listener can ask for focusOrder right
    // away.
    Q_EMIT controlsChanged();
    if (isVisible() && (hadFocus || firstField) && firstField)
        firstField->setFocus(Qt::OtherFocusReason);
}

// Hands the model an empty list when there is no reader or nothing on the clipboard, which leaves
// the answer to that case to the model.
void PromptSidebarRow::paste()
{
    QList<InputAsset> inputs;
    if (m_clipboard && m_clipboard->contents())
        inputs = RunInputAssets::clipboardInputAssets(*m_clipboard->contents());
    m_model->pasteInputs(inputs);
}

void PromptSidebarRow::chooseFile()
{
    if (!m_fileSelection)
        return;
    FileSelectionPanel::OpenConfiguration configuration;
    configuration.title = QStringLiteral("Choose Input File");
    configuration.canChooseFiles = true;
    // Only the first path is run, and an empty list does nothing. The callback holds the model,
    // which is also its context, and does not touch the row.
    m_fileSelection->chooseURLs(configuration, m_model, [model = m_model](const QStringList &paths) {
        if (!paths.isEmpty())
            model->runWithFile(paths.first());
    });
}

void PromptSidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool targeted = m_model->isDropTargeted();
    const bool highlighted = targeted || m_model->flashDrop();
    // Only a row under a drag gets the thick outline; a flash shares its colours but keeps the
    // width of 1.
    const qreal lineWidth = targeted ? 2 : 1;
    const QRectF cardRect = QRectF(rect().marginsRemoved(shadowRoom));

    // The shadow as rings of falling opacity around the card, moved by its offset.
    const SidebarShadow shadow =
        SidebarShadows::blend(SidebarShadows::card(false), SidebarShadows::card(true), m_hoverProgress);
    // For a radius of 8 this gives 4 rings, and with an opacity of 0.08 each is drawn at 0.08 / 4
    // × 1.5 = 0.03. They reach 4, 3, 2 and 1 beyond the card and overlap, so the shade is densest
    // next to it. At least one ring is kept, since the count is divided by below.
    const int rings = std::max(1, int(std::round(shadow.radius / 2)));
    QColor shade(Qt::black);
    for (int ring = rings; ring >= 1; --ring) {
        const qreal spread = shadow.radius * ring / rings / 2;
        shade.setAlphaF(float(shadow.opacity / rings * 1.5));
        const QRectF ringRect = cardRect.translated(shadow.offset).adjusted(-spread, -spread, spread, spread);
        // The corner radius grows with the spread, so the rings keep an even distance from the
        // card around its corners.
        painter.fillPath(continuousRoundedRect(ringRect, cardRadius + spread), shade);
    }

    // A pen is centred on its path, so half its width would fall outside the card. The inset is 1
    // for the width of 2 and 0.5 for the width of 1.
    const QRectF card = cardRect.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    const QPainterPath shape = continuousRoundedRect(card, cardRadius);
    QColor fill = SidebarPalette::color(this, SidebarColor::cardBackground);
    QColor border = Theme::colorFor(this, ThemeColor::separator);
    if (highlighted) {
        fill = tint();
        fill.setAlphaF(0.14f);
        border = tint();
        border.setAlphaF(0.75f);
    } else {
        // The separator goes from 0.65 at rest to 0.95 when hovered; halfway through the animation
        // it is 0.65 + 0.30 × 0.5 = 0.80.
        border = Theme::faded(border, 0.65 + (0.95 - 0.65) * m_hoverProgress);
    }
    painter.fillPath(shape, fill);
    painter.setPen(QPen(border, lineWidth));
    painter.drawPath(shape);
}

void PromptSidebarRow::enterEvent(QEnterEvent *event)
{
    m_model->setHovered(true);
    QFrame::enterEvent(event);
}

void PromptSidebarRow::leaveEvent(QEvent *event)
{
    m_model->setHovered(false);
    QFrame::leaveEvent(event);
}

void PromptSidebarRow::showEvent(QShowEvent *event)
{
    m_model->selectDefaultProfile();
    QFrame::showEvent(event);
}

void PromptSidebarRow::resizeEvent(QResizeEvent *event)
{
    // The layout has placed the bar for the new width already.
    QFrame::resizeEvent(event);
    // A new width or a new maximum may give the titles room or take it away. titlesFit reads the
    // bar's width, so this has to follow the layout.
    refreshTitles();
}

void PromptSidebarRow::hideEvent(QHideEvent *event)
{
    // A row hidden under the pointer or during a drag cannot rely on a leave event, so both states
    // are ended here; otherwise it would come back highlighted.
    m_model->setDropTargeted(false);
    m_model->setHovered(false);
    QFrame::hideEvent(event);
}

void PromptSidebarRow::dragEnterEvent(QDragEnterEvent *event)
{
    if (!acceptsDrag(event->mimeData())) {
        // Qt offers an ignored drag to the parent widgets, so what the row cannot use may still be
        // taken further out.
        event->ignore();
        return;
    }
    // The row counts as the target only once the drag has been accepted as a copy.
    if (DropAsCopy::accept(event))
        m_model->setDropTargeted(true);
}

void PromptSidebarRow::dragMoveEvent(QDragMoveEvent *event)
{
    // Each move is answered afresh with the same test as on entering, and the target state is left
    // as it is.
    if (acceptsDrag(event->mimeData()))
        DropAsCopy::accept(event);
    else
        event->ignore();
}

void PromptSidebarRow::dragLeaveEvent(QDragLeaveEvent *event)
{
    m_model->setDropTargeted(false);
    QFrame::dragLeaveEvent(event);
}

void PromptSidebarRow::dropEvent(QDropEvent *event)
{
    // Comes before the checks, as no leave event follows a drop: the highlight has to end even
    // when the drop is refused.
    m_model->setDropTargeted(false);
    if (!event->mimeData() || !DropAsCopy::accept(event))
        return;
    // The result goes to the model through a callback that captures neither the row nor the event,
    // whose data belongs to the drag and must not be kept.
    RunInputAssets::droppedInputs(
        *event->mimeData(), m_model,
        [model = m_model](const QList<InputAsset> &inputs) { model->handleDroppedInputs(inputs); });
}

void PromptSidebarRow::changeEvent(QEvent *event)
{
    // Only repaint: restyling from here would set a style again and recurse.
    if (event->type() == QEvent::PaletteChange)
        update();
    QFrame::changeEvent(event);
}

void PromptSidebarRow::keyPressEvent(QKeyEvent *event)
{
    // Escape from anywhere in the open panel (the editors pass it on) is Cancel.
    if (event->key() == Qt::Key_Escape && m_model->isExpanded()) {
        m_model->cancel();
        // The focus may be in a field of the panel being cancelled, so it moves to a control that
        // stays in the row.
        m_runButton->setFocus(Qt::OtherFocusReason);
        return;
    }
    // With the panel closed, Escape takes this path like other keys, and QWidget leaves unhandled
    // keys to the parent.
    QFrame::keyPressEvent(event);
}
