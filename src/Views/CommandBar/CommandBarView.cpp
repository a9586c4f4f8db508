/*
 * Builds the command bar's panel and keeps it in step with CommandBarModel, which holds the query,
 * results, selection and pane state. Typing, Return, arrows, Escape, pointer moves and row buttons
 * call the model. Changes come back through its signals: rebuildRows replaces the row widgets,
 * showSelection marks one, and refreshLayout picks the visible parts and takes the panel's size
 * from the model. The row callbacks rely on m_rebuilding and m_pointer, so that events Qt sends
 * while rows change under a resting pointer do not alter the selection.
 */
#include "Views/CommandBar/CommandBarView.h"

#include "Views/CommandBar/CommandBarActionButton.h"
#include "Views/CommandBar/CommandBarColors.h"
#include "Views/CommandBar/CommandBarModel.h"
#include "Views/CommandBar/CommandBarPane.h"
#include "Views/CommandBar/CommandBarResultRow.h"
#include "Views/CommandBar/CommandBarWindowResizer.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/NamedImages.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int emptyStateMinimumHeight = 188;
constexpr int paneHeight = 87; // and its divider: 88

// The application's mark, or a tile with sparkles where there is none.
class CommandBarLogo final : public QWidget {
public:
    explicit CommandBarLogo(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(66, 66);
        Accessibility::setHidden(this);
        // The symbol tag belongs to the fallback tile, so it is set under the same test that
        // paintEvent uses to choose it.
        if (!NamedImages::contains(imageName()))
            Symbols::tag(this, QStringLiteral("sparkles"));
    }

    static QString imageName() { return QStringLiteral("VellumcraftTransparent"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (NamedImages::contains(imageName())) {
            painter.drawPixmap(rect(), NamedImages::pixmap(imageName(), size(), devicePixelRatioF()));
            return;
        }
        const ColorScheme scheme = Theme::currentScheme();
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(tile, commandBarColor(CommandBarColor::logoTileFill, scheme));
        Symbols::paint(painter, QRectF(16, 16, 34, 34), QStringLiteral("sparkles"),
                       commandBarColor(CommandBarColor::accent, scheme), SymbolWeight::semibold);
    }
};

QWidget *keyHint(const QString &glyph, qreal glyphSize, const QString &text, QWidget *parent)
{
    auto *group = new QWidget(parent);
    auto *layout = new QHBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *key = new ThemedLabel(glyph, ThemeColor::secondaryLabel, group);
    key->setFont(Theme::font(glyphSize, QFont::Medium));
    layout->addWidget(key);
    auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel, group);
    label->setFont(Theme::font(15, QFont::Normal));
    layout->addWidget(label);
    return group;
}

// The "esc" key cap of the footer.
class KeyBadge final : public QWidget {
public:
    explicit KeyBadge(QWidget *parent) : QWidget(parent)
    {
        setFont(Theme::font(13, QFont::DemiBold));
        const QFontMetrics metrics(font());
        // Sized once from the font, with 7 of space at each side and 3 above and below: a word 22
        // wide and 16 high gives a cap of 36 by 22.
        setFixedSize(metrics.horizontalAdvance(text()) + 14, metrics.height() + 6);
    }
    static QString text() { return QStringLiteral("esc"); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moved in by half a pixel because a pen of width 1 is centred on its path; on the bare
        // rect, half of the line would fall outside the widget and be clipped.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(Theme::colorFor(this, ThemeColor::controlBackground));
        painter.setPen(QPen(Theme::faded(Theme::colorFor(this, ThemeColor::separator), 0.8), 1));
        painter.drawRoundedRect(box, 4, 4);
        painter.setPen(Theme::colorFor(this, ThemeColor::secondaryLabel));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

CommandBarView::CommandBarView(CommandBarModel *model, Theme &theme, Motion &motion, QWidget *parent)
    : QWidget(parent), m_model(model), m_theme(&theme), m_motion(&motion)
{
    // The model becomes a child here and is destroyed along with the view.
    m_model->setParent(this);
    setObjectName(QStringLiteral("CommandBarView"));
    Accessibility::setLabel(this, QStringLiteral("Run a prompt"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));

    m_pinnedHeader =
        new ThemedLabel(QStringLiteral("Pinned Prompts").toUpper(), ThemeColor::secondaryLabel, this);
    QFont pinnedFont = Theme::font(14, QFont::DemiBold);
    pinnedFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_pinnedHeader->setFont(pinnedFont);
    m_pinnedHeader->setContentsMargins(22, 18, 22, 10);
    m_pinnedHeader->setFixedHeight(42);
    m_pinnedHeader->setObjectName(QStringLiteral("CommandBarPinnedHeader"));
    Accessibility::setRole(m_pinnedHeader, QAccessible::Heading);
    // Its own interface reads the label set here, not the painted capitals.
    Accessibility::setLabel(m_pinnedHeader, QStringLiteral("Pinned Prompts"));
    layout->addWidget(m_pinnedHeader);

    m_list = new QScrollArea(this);
    m_list->setObjectName(QStringLiteral("CommandBarList"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    // With focus, the scroll area would use the arrow keys for scrolling, where they are meant to
    // move the selection.
    m_list->setFocusPolicy(Qt::NoFocus);
    Accessibility::setLabel(m_list, QStringLiteral("Prompts"));
    m_rowsHost = new QWidget(m_list);
    m_rowsHost->setAutoFillBackground(false);
    Accessibility::setRole(m_rowsHost, QAccessible::List);
    Accessibility::setLabel(m_rowsHost, QStringLiteral("Prompts"));
    m_rowsLayout = new QVBoxLayout(m_rowsHost);
    m_rowsLayout->setContentsMargins(10, 0, 10, 10);
    m_rowsLayout->setSpacing(0);
    m_list->setWidget(m_rowsHost);
    layout->addWidget(m_list);

    m_emptyState = new QWidget(this);
    m_emptyState->setObjectName(QStringLiteral("CommandBarEmptyState"));
    m_emptyState->setMinimumHeight(emptyStateMinimumHeight);
    auto *empty = new QVBoxLayout(m_emptyState);
    empty->setSpacing(8);
    empty->addStretch(1);
    m_emptyTitle = new ThemedLabel(QString(), ThemeColor::label, m_emptyState);
    m_emptyTitle->setFont(Theme::font(18, QFont::DemiBold));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyBody = new ThemedLabel(QString(), ThemeColor::secondaryLabel, m_emptyState);
    m_emptyBody->setFont(Theme::font(14, QFont::Normal));
    m_emptyBody->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyBody);
    empty->addStretch(1);
    layout->addWidget(m_emptyState, 1);

    m_paneDivider = new SeparatorLine(Qt::Horizontal, this);
    layout->addWidget(m_paneDivider);
    m_pane = new CommandBarPane(*m_model, this);
    m_pane->setFixedHeight(paneHeight);
    layout->addWidget(m_pane);
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(buildFooter());

    connect(m_model, &CommandBarModel::rowsChanged, this, &CommandBarView::rebuildRows);
    connect(m_model, &CommandBarModel::queryChanged, this, [this](const QString &query) {
        // Typing can come back here as an echo, because textEdited calls setQuery. Setting the
        // same text again would throw the cursor to the end during an edit in the middle of a
        // word. A query that the model sets causes no loop, since setText does not emit
        // textEdited.
        if (m_search->text() != query)
            m_search->setText(query);
        refreshLayout();
    });
    connect(m_model, &CommandBarModel::selectedIndexChanged, this, &CommandBarView::showSelection);
    connect(m_model, &CommandBarModel::runStateChanged, this, &CommandBarView::refreshPane);
    connect(m_model, &CommandBarModel::focusSearchFieldRequested, this, &CommandBarView::focusSearchField);
    m_focusRetry.setSingleShot(true);
    m_focusRetry.setInterval(focusRetryMs);
    connect(&m_focusRetry, &QTimer::timeout, this, [this] { m_search->setFocus(Qt::OtherFocusReason); });

    // Comes after the connections, so that signals sent while loading are not missed. The two
    // calls that follow set the first state without relying on a signal; both reach refreshLayout,
    // which needs all the widgets built above.
    m_model->loadPinned();
    rebuildRows();
    refreshPane();
}

// Of the height of 130, margins of 24 above and below leave 82, enough for the logo's 66. This
// creates m_search, which the constructor's handlers and updateTabOrder use, so it has to run
// before them.
QWidget *CommandBarView::buildHeader()
{
    auto *header = new QWidget(this);
    header->setFixedHeight(130);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(22, 24, 22, 24);
    layout->setSpacing(24);
    layout->addWidget(new CommandBarLogo(header));
    auto *glass = new SymbolView(QStringLiteral("magnifyingglass"), 32, SymbolWeight::regular,
                                 ThemeColor::tertiaryLabel, header);
    Accessibility::setHidden(glass);
    layout->addWidget(glass);
    m_search = new QLineEdit(header);
    m_search->setObjectName(QStringLiteral("CommandBarSearchField"));
    m_search->setFrame(false);
    m_search->setPlaceholderText(QStringLiteral("Search prompts"));
    m_search->setFont(Theme::font(30, QFont::DemiBold));
    m_search->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Transparent on the bar. A style sheet keeps the palette of the scheme it was set in (text and
    // placeholder colours), so it is set again on every switch.
    const auto clearBackground = [search = m_search] {
        // Emptied first so that the old sheet, and the palette it kept, are gone before the new
        // one is applied.
        search->setStyleSheet(QString());
        search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    };
    clearBackground();
    SchemeFollower::follow(m_search, clearBackground);
    Accessibility::setLabel(m_search, QStringLiteral("Search prompts"));
    // Lets eventFilter take arrows and Escape before the field sees them; Return is left to
    // returnPressed.
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::textEdited, m_model, &CommandBarModel::setQuery);
    connect(m_search, &QLineEdit::returnPressed, m_model, &CommandBarModel::submitSelection);
    layout->addWidget(m_search, 1);
    return header;
}

// The parts are hidden from assistive technology after the last one is added, because findChildren
// lists just the widgets that exist by then. A hint added after that loop would be read on its own
// beside the footer's sentence.
QWidget *CommandBarView::buildFooter()
{
    m_footer = new QWidget(this);
    m_footer->setObjectName(QStringLiteral("CommandBarFooter"));
    m_footer->setFixedHeight(45);
    auto *layout = new QHBoxLayout(m_footer);
    layout->setContentsMargins(22, 0, 22, 0);
    layout->setSpacing(20);
    layout->addWidget(keyHint(QStringLiteral("\u2191\u2193"), 16, QStringLiteral("to navigate"), m_footer));
    layout->addWidget(keyHint(QStringLiteral("\u21B5"), 18, QStringLiteral("to select"), m_footer));
    auto *close = new QWidget(m_footer);
    auto *closeLayout = new QHBoxLayout(close);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->setSpacing(7);
    closeLayout->addWidget(new KeyBadge(close));
    auto *closeText = new ThemedLabel(QStringLiteral("to close"), ThemeColor::secondaryLabel, close);
    closeText->setFont(Theme::font(15, QFont::Normal));
    closeLayout->addWidget(closeText);
    layout->addWidget(close);
    layout->addStretch(1);
    // One element for a reader, its parts left out.
    for (QWidget *part : m_footer->findChildren<QWidget *>())
        Accessibility::setHidden(part);
    Accessibility::setRole(m_footer, QAccessible::StaticText);
    Accessibility::setLabel(
        m_footer, QStringLiteral("Use up and down arrows to navigate, Return to select, Escape to close."));
    return m_footer;
}

// Replaces all rows, even if a single result changed. The old widgets go first, then each new row
// gets callbacks bound to its index, and last the selection, sizes and tab order are set again,
// since they have to reach the new widgets.
void CommandBarView::rebuildRows()
{
    // Out of every list before anything is deleted: deleting the row under the pointer makes Qt send
    // an Enter (and a move) to whatever lies under it now, and nothing may reach a freed row.
    const QScopedValueRollback rebuilding(m_rebuilding, true);
    const QList<CommandBarResultRow *> oldRows = std::exchange(m_rows, {});
    const QList<QWidget *> oldDividers = std::exchange(m_rowDividers, {});
    // Deleting a layout item leaves its widget alive, so the widgets are deleted by the loops
    // below. The stretch added by the last build is removed here too.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0))
        delete item;
    for (QWidget *widget : oldDividers)
        delete widget;
    for (CommandBarResultRow *row : oldRows)
        delete row;
    // Taken before the new rows exist, so a move that Qt sends to a row appearing under the
    // resting pointer carries this same position and hoverRow drops it.
    m_pointer = QCursor::pos();

    const QList<PromptSearchResult> rows = m_model->displayedResults();
    for (int index = 0; index < rows.size(); ++index) {
        CommandBarResultRow::Actions actions;
        // The callbacks hold the index, not the row, so they are right just as long as m_rows
        // matches the displayed results; a change of the results has to lead to a rebuild.
        actions.select = [this, index] {
            if (!m_rebuilding)
                m_model->selectRow(index);
        };
        actions.hover = [this, index](const QPointF &globalPosition) { hoverRow(index, globalPosition); };
        actions.run = [this, index] { m_model->runRow(index); };
        actions.runWithFile = [this, index] { m_model->runRowWithFile(index); };
        actions.pasteAndRun = [this, index] { m_model->pasteAndRunRow(index); };
        auto *row =
            new CommandBarResultRow(rows.at(index), std::move(actions), m_theme, m_motion, m_rowsHost);
        m_rowsLayout->addWidget(row);
        // Shown now, not on the next turn, so the selection and the keys meet it at once.
        row->show();
        m_rows.append(row);
        if (index + 1 < rows.size()) {
            auto *divider = new SeparatorLine(Qt::Horizontal, m_rowsHost);
            divider->setContentsMargins(0, 0, 0, 0);
            auto *inset = new QWidget(m_rowsHost);
            auto *insetLayout = new QHBoxLayout(inset);
            insetLayout->setContentsMargins(86 - 10, 0, 18 - 10, 0);
            insetLayout->addWidget(divider);
            inset->setFixedHeight(1);
            Accessibility::setHidden(inset);
            m_rowsLayout->addWidget(inset);
            inset->show();
            m_rowDividers.append(inset);
        }
    }
    m_rowsLayout->addStretch(1);
    // New rows start unselected, so the model's selection has to be applied again.
    showSelection();
    refreshLayout();
    updateTabOrder();
}

// Selects on real movement alone. If the Down key scrolls the list and row 4 comes under a pointer
// resting at the same spot, the move carries the stored position and the keyboard's choice stands.
void CommandBarView::hoverRow(int index, const QPointF &globalPosition)
{
    // Moves also come without a movement (rows shown, scrolled or resized under the pointer).
    if (m_rebuilding || globalPosition == m_pointer)
        return;
    // Stored before selecting, since the new selection can scroll the list and cause further moves
    // at this same position.
    m_pointer = globalPosition;
    m_model->selectRow(index);
}

// Passes the model's index on to all rows; setSelected returns early where nothing changes. An
// index outside the rows, such as -1, deselects them all and scrolls nowhere.
void CommandBarView::showSelection()
{
    const int selected = m_model->selectedIndex();
    for (int index = 0; index < m_rows.size(); ++index)
        m_rows.at(index)->setSelected(index == selected);
    if (selected >= 0 && selected < m_rows.size())
        m_list->ensureWidgetVisible(m_rows.at(selected), 0, 0);
}

// Chooses among three faces: heading and list for rows without a query, the list alone for rows
// with one, and the empty message without rows. The pane comes and goes independently of these.
void CommandBarView::refreshLayout()
{
    const bool hasRows = !m_model->displayedResults().isEmpty();
    const bool hasQuery = m_model->hasQuery();
    m_pinnedHeader->setVisible(hasRows && !hasQuery);
    m_list->setVisible(hasRows);
    m_list->setFixedHeight(qRound(m_model->listHeight()));
    m_emptyState->setVisible(!hasRows);
    if (!hasRows) {
        m_emptyTitle->setText(hasQuery ? QStringLiteral("No matching prompts")
                                       : QStringLiteral("No pinned prompts yet"));
        m_emptyBody->setText(
            hasQuery
                ? QStringLiteral("Try a different prompt name, project, or description.")
                : QStringLiteral("Pin up to three favorites to make them appear here before searching."));
    }
    const bool pane = m_model->pane() != CommandBarModel::Pane::none;
    m_paneDivider->setVisible(pane);
    m_pane->setVisible(pane);
    // The total comes from the model while most parts have heights fixed in this file, so the two
    // have to agree. With pinned rows and no pane, the parts are 130 + 42 + 45 = 217, plus two
    // separators and the list.
    const QSizeF size = m_model->panelSize();
    setFixedSize(qRound(size.width()), qRound(size.height()));
    CommandBarWindowResizer::scheduleResize(this, size);
}

void CommandBarView::refreshPane()
{
    m_pane->refresh();
    refreshLayout();
    updateTabOrder();
}

void CommandBarView::focusSearchField()
{
    // Once now and once a moment later: the window may take the keyboard only after it is shown.
    m_search->setFocus(Qt::OtherFocusReason);
    // Asked also while the window counts as active: a closed dialog leaves it so in Qt while the X
    // server gave the keyboard to no window at all.
    if (isVisible())
        Q_EMIT keyboardWanted();
    // Starting a timer that already runs restarts it, so several requests in a row end in one late
    // attempt.
    m_focusRetry.start();
}

// Links neighbours in pairs: search field, three buttons per row, then the pane's controls. Two
// rows give 1 + 6 + 3 = 10 widgets and 9 links. Unselected rows are in the chain too, but Tab
// passes over their hidden buttons, so a new selection needs no new chain.
void CommandBarView::updateTabOrder()
{
    QList<QWidget *> order{m_search};
    for (CommandBarResultRow *row : std::as_const(m_rows))
        order << row->runButton() << row->runWithFileButton() << row->pasteAndRunButton();
    order << m_pane->stopButton() << m_pane->openInRunHistoryButton() << m_pane->preview();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order.at(i - 1), order.at(i));
}

// Returns true if the key was used, which tells both callers to stop. Return has no case here
// because the search field reports it through returnPressed.
bool CommandBarView::handleKey(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
        m_model->moveSelection(CommandBarModel::Direction::up);
        return true;
    case Qt::Key_Down:
        m_model->moveSelection(CommandBarModel::Direction::down);
        return true;
    case Qt::Key_Escape:
        m_model->dismiss();
        return true;
    default:
        return false;
    }
}

bool CommandBarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Combinations with Shift, Ctrl or Alt go to the field first, where they can have a
        // meaning for text. The keypad flag is let through because Qt sets it for arrow keys on
        // macOS.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (handleKey(key))
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Serves the keys while the focus is elsewhere, such as on a row's button: Qt passes a key that
// the focused child ignores up through its parents to this view.
void CommandBarView::keyPressEvent(QKeyEvent *event)
{
    if (!handleKey(event))
        QWidget::keyPressEvent(event);
}

void CommandBarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Read again on each showing, so that rows appearing under a resting pointer do not count as
    // hovered.
    m_pointer = QCursor::pos();
    if (!m_shownOnce) {
        m_shownOnce = true;
        focusSearchField();
    }
}

void CommandBarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // The corners outside the radius of 14 stay unpainted.
    outline.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(outline, Theme::faded(Theme::colorFor(this, ThemeColor::windowBackground), 0.96));
}
