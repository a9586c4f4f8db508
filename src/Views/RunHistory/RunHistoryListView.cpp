/*
 * Shows the run history as a title with a count, a search box and a table of nested runs. The
 * RunHistoryViewModel holds the query and the selection: user input is written to it, and its
 * signals bring the view up to date. rebuildRows is the centre: it replaces the rows, then fits
 * the Prompt column, restores the selection, places the guided demo's dot and starts or stops the
 * spinner. m_showingSelection marks selection changes made by the view itself, so that they are
 * not written back as the user's choice.
 */
#include "Views/RunHistory/RunHistoryListView.h"

#include "Views/Controls/RunStatusDot.h"
#include "Views/Controls/SearchField.h"
#include "Views/Controls/SelectedRowLook.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/RunHistory/RunDisplayTexts.h"
#include "Views/RunHistory/RunHistoryDisplayRows.h"
#include "Views/RunHistory/RunHistoryTableModel.h"
#include "Views/RunHistory/RunHistoryViewModel.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

const QString linkSymbol = QStringLiteral("link");
const QString childArrow = QStringLiteral("\u21B3");

// The Prompt cell's pieces, left to right, with 6 between them: the indentation, the arrow of a
// chained run, the status dot, the name and the link of a run a workflow token started.
struct PromptCellLayout {
    QRectF arrow;
    QRectF dot;
    QRectF name;
    QRectF link;
};

constexpr qreal cellPadding = 6;
constexpr qreal cellSpacing = 6;

QFont bodyFont()
{
    return Theme::font(TextStyle::body);
}

QFont captionFont()
{
    return Theme::font(TextStyle::caption);
}

// Painting, the size hint and the guided demo's host all take their positions from here, so the
// real dot lands exactly on the painted one. The function walks from left to right and moves x
// past each piece and its gap.
PromptCellLayout layoutPromptCell(const QRectF &cell, int nestingDepth, bool arrow, bool link,
                                  qreal nameWidth)
{
    PromptCellLayout layout;
    const qreal middle = cell.center().y();
    // The indentation counts as a piece with a gap of its own: at depth 0 the first visible piece
    // starts 6 + 0 + 6 = 12 from the cell's left edge, at depth 2 it starts at 6 + 36 + 6 = 48.
    qreal x = cell.left() + cellPadding + runHistoryIndentation(nestingDepth) + cellSpacing;
    if (arrow) {
        const qreal width = QFontMetricsF(captionFont()).horizontalAdvance(childArrow);
        layout.arrow = QRectF(x, cell.top(), width, cell.height());
        x += width + cellSpacing;
    }
    layout.dot = QRectF(x, middle - RunStatusDot::side / 2.0, RunStatusDot::side, RunStatusDot::side);
    x += RunStatusDot::side + cellSpacing;
    const qreal linkBox = link ? Symbols::boxSize(captionFont().pixelSize()) : 0;
    // The link's box and gap are taken off before the name gets its width, so a long name is
    // shortened instead of pushing the link out of the cell.
    const qreal room = cell.right() - cellPadding - x - (link ? cellSpacing + linkBox : 0);
    // In a very narrow column the room can be negative; the inner limit turns that into a name of
    // width 0.
    layout.name = QRectF(x, cell.top(), qBound<qreal>(0, nameWidth, qMax<qreal>(0, room)), cell.height());
    // The link sits right behind the name, not at the cell's edge. Without a link its rectangle
    // stays null, which sizeHint uses to tell the two cases apart.
    if (link)
        layout.link = QRectF(layout.name.right() + cellSpacing, middle - linkBox / 2, linkBox, linkBox);
    return layout;
}

bool isCaptionColumn(int column)
{
    switch (column) {
    case RunHistoryTableModel::model:
    case RunHistoryTableModel::started:
    case RunHistoryTableModel::duration:
    case RunHistoryTableModel::origin:
    case RunHistoryTableModel::session:
    case RunHistoryTableModel::totalTokens:
    case RunHistoryTableModel::costUsd:
        return true;
    default:
        return false;
    }
}

QColor secondaryText(const QStyleOptionViewItem &option)
{
    // On the selection a dimmed white falls under 4.5:1; the texts keep their smaller font instead.
    if (option.state & QStyle::State_Selected)
        return option.palette.color(QPalette::HighlightedText);
    return Theme::color(Theme::schemeOf(option.palette), ThemeColor::secondaryLabel);
}

// The followed run's status indicator while the guided demo points at it: a real RunStatusDot
// over the spot where the cell draws its dot, so the demo's spotlight finds a widget. The cell
// stays visible through it and clicks go through to the table.
class GuidedDemoDotHost final : public QWidget {
public:
    GuidedDemoDotHost(const RunHistoryDisplayRow &row, QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        m_dot = new RunStatusDot(row.run.status(), this);
        markGuidedDemoTarget(m_dot, GuidedDemoTarget::runningRunIndicator);
        display(row);
    }

    QUuid runID() const { return m_row.run.id(); }
    RunStatusDot *dot() const { return m_dot; }

    void display(const RunHistoryDisplayRow &row)
    {
        // The row is stored first, because place() reads the nesting and the arrow from it. A
        // status change can therefore be shown without making a new widget.
        m_row = row;
        m_dot->setStatus(row.run.status());
        place();
    }

protected:
    // The table sizes an index widget to its cell, so a new cell size arrives here and the dot is
    // placed again.
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    void place()
    {
        // The name's width can be 0 here: the name and the link come after the dot and cannot move
        // it. Only the indentation and the arrow do.
        const PromptCellLayout layout =
            layoutPromptCell(QRectF(rect()), m_row.nestingDepth, m_row.run.chainDepth() >= 1,
                             m_row.run.triggerType() == RunOrigin::chained, 0);
        m_dot->move(layout.dot.topLeft().toPoint());
    }

    RunHistoryDisplayRow m_row;
    RunStatusDot *m_dot = nullptr;
};

// The runs' table moves by runs: Home and End, with Ctrl or without, go to the first and the last
// run in the column the keyboard is in, so that the prompt names stay in view (Qt's table goes to
// the last column); and a key that moves never clears the selection (Qt's single selection drops a
// row that a Ctrl+key lands on when it is selected already: Ctrl+End on the only run found). Space
// keeps Qt's meaning.
class RunTable final : public QTableView {
public:
    using QTableView::QTableView;

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override
    {
        // Every other movement, and a table without a model, is left to Qt.
        if ((action != MoveHome && action != MoveEnd) || !model())
            return QTableView::moveCursor(action, modifiers);
        const int rows = model()->rowCount(rootIndex());
        if (rows == 0)
            return {};
        const QModelIndex current = currentIndex();
        // Before any cell is current, the column at the far left is used. The header is asked for
        // it, because the order on screen differs from the model's order once sections have been
        // moved.
        const int column = current.isValid() ? current.column() : horizontalHeader()->logicalIndex(0);
        return model()->index(action == MoveHome ? 0 : rows - 1, column, rootIndex());
    }

    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override
    {
        // Only key presses are changed. Mouse events, and calls that carry no event, keep Qt's own
        // selection command.
        if (index.isValid() && event && event->type() == QEvent::KeyPress) {
            const int key = static_cast<const QKeyEvent *>(event)->key();
            if (key != Qt::Key_Space && key != Qt::Key_Select)
                return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
        }
        return QTableView::selectionCommand(index, event);
    }
};

} // namespace

// Fonts and colours per column, and the Prompt cell drawn piece by piece.
class RunHistoryCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // One phase serves the whole table, so the spinners of all running rows turn in step. This
    // only moves the phase on; the caller must repaint the cells that show it.
    void advanceSpinner() { m_spinnerPhase = (m_spinnerPhase + 1) % RunStatusDot::spinnerPhases; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem cell = option;
        initStyleOption(&cell, index);
        // The other columns need no layout of their own; the fonts and colours set in
        // initStyleOption are enough for them.
        if (index.column() != RunHistoryTableModel::prompt) {
            paintItemOnRowGround(*painter, cell);
            return;
        }
        const QString name = cell.text;
        // The name leaves the option before the ground is painted, as it is drawn further down at
        // its place in the layout.
        cell.text.clear();
        const QWidget *widget = option.widget;
        paintRowGround(*painter, cell);

        const int depth = index.data(RunHistoryTableModel::NestingDepthRole).toInt();
        const bool arrow = index.data(RunHistoryTableModel::ChainDepthRole).toLongLong() >= 1;
        const bool link = index.data(RunHistoryTableModel::ChainedRole).toBool();
        const auto status = RunStatus(index.data(RunHistoryTableModel::StatusRole).toInt());
        const QFontMetricsF body(bodyFont());
        const PromptCellLayout layout =
            layoutPromptCell(QRectF(cell.rect), depth, arrow, link, body.horizontalAdvance(name));
        const QColor text = cell.palette.color(cell.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                   : QPalette::Text);
        const QColor secondary = secondaryText(cell);

        // Only the name is shortened to fit. In a narrow column the arrow, the dot and the link
        // can reach past the cell, and the clip keeps them out of the neighbouring column. The
        // saved state is restored because the painter goes on to other cells.
        painter->save();
        painter->setClipRect(cell.rect);
        if (arrow) {
            painter->setFont(captionFont());
            painter->setPen(secondary);
            painter->drawText(layout.arrow, Qt::AlignLeft | Qt::AlignVCenter, childArrow);
        }
        const auto *view = qobject_cast<const QAbstractItemView *>(widget);
        // A cell with an index widget already shows a real dot over this spot; painting one as
        // well would put two on top of each other.
        if (!view || !view->indexWidget(index))
            RunStatusDot::paint(*painter, layout.dot, status, cell.palette, m_spinnerPhase);
        painter->setFont(bodyFont());
        painter->setPen(text);
        // The half pixel is slack for rounding, so that a name that just fits its rectangle is not
        // cut.
        painter->drawText(layout.name, Qt::AlignLeft | Qt::AlignVCenter,
                          body.elidedText(name, Qt::ElideRight, layout.name.width() + 0.5));
        if (link)
            Symbols::paint(*painter, layout.link, linkSymbol, secondary);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (index.column() == RunHistoryTableModel::prompt) {
            const qreal nameWidth = QFontMetricsF(bodyFont()).horizontalAdvance(index.data().toString());
            // Laid out in a cell so wide that no name is shortened, the right edge of the last
            // piece plus the padding is the width the cell needs. At depth 0, without arrow or
            // link, a name 100 wide needs 12 + dot + 6 + 100 + 6, which is 124 plus the dot's
            // side. fitPromptColumn relies on this width.
            const PromptCellLayout layout = layoutPromptCell(
                QRectF(0, 0, 1e6, size.height()), index.data(RunHistoryTableModel::NestingDepthRole).toInt(),
                index.data(RunHistoryTableModel::ChainDepthRole).toLongLong() >= 1,
                index.data(RunHistoryTableModel::ChainedRole).toBool(), nameWidth);
            const qreal right = layout.link.isNull() ? layout.name.right() : layout.link.right();
            size.setWidth(int(std::ceil(right + cellPadding)));
        }
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base class runs first, since it fills in the font, palette and state that the lines
        // below change.
        QStyledItemDelegate::initStyleOption(option, index);
        // The whole row is the selection; a focus mark on one cell would split it in two.
        option->state &= ~QStyle::State_HasFocus;
        const int column = index.column();
        option->font = isCaptionColumn(column) ? captionFont() : bodyFont();
        option->fontMetrics = QFontMetrics(option->font);
        // Cutting in the middle keeps both the start and the end of a model name or session id
        // readable.
        if (column == RunHistoryTableModel::model || column == RunHistoryTableModel::session)
            option->textElideMode = Qt::ElideMiddle;
        // Only the normal text colour is replaced. secondaryText also looks at the selection
        // state, so it needs the option the base class has already filled.
        if (column == RunHistoryTableModel::origin)
            option->palette.setColor(QPalette::Text, secondaryText(*option));
    }

private:
    int m_spinnerPhase = 0;
};

RunHistoryListView::RunHistoryListView(RunHistoryViewModel &model, GuidedDemoManager &guidedDemo,
                                       bool navigationSidebarMinified, QWidget *parent)
    : QWidget(parent), m_model(model), m_guidedDemo(guidedDemo), m_minified(navigationSidebarMinified)
{
    setObjectName(QStringLiteral("RunHistoryListView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    // Header: the title row and the search box.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    headerLayout->setSpacing(8);

    m_titleRow = new QWidget(header);
    auto *titleLayout = new QHBoxLayout(m_titleRow);
    titleLayout->setSpacing(8);
    m_title = new ThemedLabel(QStringLiteral("Run History"), ThemeColor::label, m_titleRow);
    m_title->setObjectName(QStringLiteral("runHistoryTitle"));
    m_title->setFont(Theme::font(TextStyle::headline));
    Accessibility::setHeading(m_title, m_title->text());
    m_count = new ThemedLabel(QString(), ThemeColor::secondaryLabel, m_titleRow);
    m_count->setObjectName(QStringLiteral("runHistoryCount"));
    m_count->setFont(Theme::font(TextStyle::caption));
    titleLayout->addWidget(m_title);
    titleLayout->addStretch();
    titleLayout->addWidget(m_count);
    // Sets the title row's margins for the starting state; the row's layout must exist by now, as
    // the method writes to it.
    setNavigationSidebarMinified(m_minified);

    m_searchBox = new SearchField(SearchField::Look(), header);
    m_search = m_searchBox->lineEdit();
    m_search->setObjectName(QStringLiteral("runHistorySearchField"));
    m_search->setPlaceholderText(QStringLiteral("Search run history..."));
    Accessibility::setLabel(m_search, QStringLiteral("Search run history"));
    m_clear = m_searchBox->clearButton();

    headerLayout->addWidget(m_titleRow);
    headerLayout->addWidget(m_searchBox);

    // The table.
    m_tableModel = new RunHistoryTableModel(this);
    m_delegate = new RunHistoryCellDelegate(this);
    m_table = new RunTable(this);
    m_table->setObjectName(QStringLiteral("runHistoryTable"));
    Accessibility::setLabel(m_table, QStringLiteral("Runs"));
    // One tab stop: the arrow keys move inside, Tab leaves.
    m_table->setTabKeyNavigation(false);
    FocusVisibility::showRing(m_table, m_table);
    m_table->setModel(m_tableModel);
    m_table->setItemDelegate(m_delegate);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setWordWrap(false);
    // The rows come in chain order, each child below its parent. Sorting by a column would tear
    // the chains apart and leave the indentation without meaning.
    m_table->setSortingEnabled(false);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Together with the fixed resize mode this gives each row the same height, whatever its texts.
    m_table->verticalHeader()->setDefaultSectionSize(24);
    QHeaderView *columns = m_table->horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setHighlightSections(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setDefaultAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    columns->setFont(Theme::font(TextStyle::subheadline));
    // Starting widths only; the user resizes the columns at will. The columns a run is told apart
    // by come first and fit the list's narrowest width together, so no scrolling is needed to see
    // them; the rest follow to the right.
    const int widths[RunHistoryTableModel::numberOfColumns] = {130, 130, 130, 80, 100, 80, 110, 110, 90, 70};
    // The widths are listed by the model's column number, which does not change when the sections
    // are moved further down.
    for (int column = 0; column < RunHistoryTableModel::numberOfColumns; ++column)
        columns->resizeSection(column, widths[column]);
    // Started holds a run of another day whole: its short date and time in this locale.
    const QDateTime longest(QDate(2026, 12, 28), QTime(22, 58));
    // The second date lies 400 days later, so runHistoryListDate takes its branch for another day
    // and includes the date. Day, month, hour and minute all have two digits in the sample. The
    // cell padding on both sides and 8 of slack are added.
    const int dateWidth =
        QFontMetrics(captionFont())
            .horizontalAdvance(RunDisplayTexts::runHistoryListDate(longest, longest.addDays(400))) +
        2 * int(cellPadding) + 8;
    // Prompt names are cut with "…" anyway: the Prompt column gives up what Started needs more,
    // so that the leading columns still fit the list's narrowest width together.
    const int more = std::max(0, dateWidth - columns->sectionSize(RunHistoryTableModel::started));
    columns->resizeSection(RunHistoryTableModel::started,
                           columns->sectionSize(RunHistoryTableModel::started) + more);
    // If Started needs 20 more, Prompt gives up 20, but it does not go below 80 even when Started
    // needs more than that.
    columns->resizeSection(RunHistoryTableModel::prompt,
                           std::max(80, columns->sectionSize(RunHistoryTableModel::prompt) - more));
    // Taken after the exchange of widths above; fitPromptColumn uses it as the lower limit from
    // here on.
    m_promptLeastWidth = columns->sectionSize(RunHistoryTableModel::prompt);
    // Connected only after the starting widths are set, so these do not count as the user's
    // choice. Resizes by fitPromptColumn are told apart by m_fittingPrompt. Once the user has
    // dragged the Prompt column, automatic fitting stops.
    connect(columns, &QHeaderView::sectionResized, this, [this](int column) {
        if (column == RunHistoryTableModel::prompt && !m_fittingPrompt)
            m_promptWidthChosen = true;
    });
    // The viewport is watched rather than the table, because the columns share the viewport's
    // width, and that also changes when a vertical scroll bar comes or goes.
    m_table->viewport()->installEventFilter(this);
    const RunHistoryTableModel::Column leading[] = {
        RunHistoryTableModel::status, RunHistoryTableModel::started, RunHistoryTableModel::costUsd};
    // Fills the places 1 to 3 from the left with status, started and cost, and leaves place 0
    // alone. The current place is looked up on each turn, since every move shifts other sections.
    for (int place = 0; place < int(std::size(leading)); ++place)
        columns->moveSection(columns->visualIndex(leading[place]), place + 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(new SeparatorLine(Qt::Horizontal, this));
    layout->addWidget(m_table, 1);

    setTabOrder(m_search, m_clear);
    setTabOrder(m_clear, m_table);

    m_spinner = new QTimer(this);
    m_spinner->setInterval(90);
    connect(m_spinner, &QTimer::timeout, this, &RunHistoryListView::advanceSpinner);

    // textEdited reports only the user's edits. Text the program puts into the field does not come
    // back as a new query.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_model.setSearchQuery(text); });
    // The button changes the model only; the field and the rows follow through searchQueryChanged.
    // The keyboard goes back to the field so that a new search can be typed at once.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_model.setSearchQuery(QString());
        m_search->setFocus(Qt::OtherFocusReason);
    });
    // The selection model was created by setModel above, so this connection must come after it.
    // Setting another model later would replace the selection model and leave this connection on
    // the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RunHistoryListView::onTableSelectionChanged);
    connect(&m_model, &RunHistoryViewModel::runsChanged, this, &RunHistoryListView::rebuildRows);
    // A new query changes which runs are listed, so the rows are rebuilt here and not only when
    // the runs change.
    connect(&m_model, &RunHistoryViewModel::searchQueryChanged, this, [this] {
        showSearchQuery();
        rebuildRows();
    });
    connect(&m_model, &RunHistoryViewModel::selectedIDChanged, this, &RunHistoryListView::showSelection);
    connect(&m_model, &RunHistoryViewModel::keyboardOnSelectionRequested, this,
            &RunHistoryListView::takeKeyboardRequest);
    connect(&m_guidedDemo, &GuidedDemoManager::stateChanged, this,
            &RunHistoryListView::updateGuidedDemoTarget);

    // The signals report only later changes; the model's present query and runs are taken over
    // here.
    showSearchQuery();
    rebuildRows();
}

RunHistoryListView::~RunHistoryListView() = default;

QString RunHistoryListView::countLabel(const RunHistoryViewModel &model)
{
    return runHistoryCountLabel(model.runs().size(), model.filteredRuns().size(), model.searchQuery());
}

void RunHistoryListView::setNavigationSidebarMinified(bool minified)
{
    m_minified = minified;
    // The title is moved in only while the sidebar is minified; otherwise it lines up with the
    // search box below it.
    m_titleRow->layout()->setContentsMargins(minified ? minifiedTitleInset : 0, 0, 0, 0);
}

void RunHistoryListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A request made while the list was hidden is still waiting in the model and is picked up now.
    takeKeyboardRequest();
}

bool RunHistoryListView::eventFilter(QObject *watched, QEvent *event)
{
    // The filter only observes: the resize event still reaches the viewport.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fitPromptColumn();
    return QWidget::eventFilter(watched, event);
}

void RunHistoryListView::fitPromptColumn()
{
    // The name is what a run is found by: the Prompt column takes the width the columns that
    // lead with it leave, as far as the shown names need it, and all the list has to spare once
    // every column fits. The other columns keep their widths and follow to the right.
    if (m_promptWidthChosen)
        return;
    QHeaderView *columns = m_table->horizontalHeader();
    // `others` adds up every visible column except Prompt, and `leading` only the three that stand
    // next to it, so `leading` is part of `others`.
    int others = 0;
    int leading = 0;
    for (int column = 0; column < columns->count(); ++column) {
        if (column == RunHistoryTableModel::prompt || columns->isSectionHidden(column))
            continue;
        others += columns->sectionSize(column);
        if (column == RunHistoryTableModel::status || column == RunHistoryTableModel::started ||
            column == RunHistoryTableModel::costUsd)
            leading += columns->sectionSize(column);
    }
    const int room = m_table->viewport()->width();
    // sizeHintForColumn is protected in QTableView but public in QAbstractItemView, hence the
    // cast; the call is virtual and still runs the table's own version. An empty table asks for no
    // width.
    const int names =
        m_tableModel->rowCount() > 0
            ? static_cast<const QAbstractItemView *>(m_table)->sizeHintForColumn(RunHistoryTableModel::prompt)
            : 0;
    // With a least width of 100, names of 240, leading columns of 300 and others of 700, a
    // viewport of 600 gives max(100, 240, -100) = 240. A viewport of 1000 gives max(100, 240, 300)
    // = 300 and fills the row, and one of 400 leaves the names only 100.
    const int width = std::max({m_promptLeastWidth, std::min(names, room - leading), room - others});
    if (width == columns->sectionSize(RunHistoryTableModel::prompt))
        return;
    // resizeSection emits sectionResized before it returns. The flag is set for just that time, so
    // the handler does not take this width for one the user chose.
    const QScopedValueRollback fitting(m_fittingPrompt, true);
    columns->resizeSection(RunHistoryTableModel::prompt, width);
}

void RunHistoryListView::takeKeyboardRequest()
{
    // Visibility is tested first, so a hidden list does not take the request away; showEvent asks
    // again.
    if (!isVisible() || !m_model.takeKeyboardRequest())
        return;
    // The selected run is made current before the table gets the focus, so the arrow keys start
    // from it.
    showSelection();
    m_table->setFocus(Qt::OtherFocusReason);
}

void RunHistoryListView::rebuildRows()
{
    const QList<RunSummary> shown = m_model.filteredRuns();
    // The total counts all runs of the model and the second number those left by the search,
    // before the runs are arranged into rows.
    m_count->setText(runHistoryCountLabel(m_model.runs().size(), shown.size(), m_model.searchQuery()));
    {
        // Rows that go take their selection with them; that is no choice of the user's.
        const QScopedValueRollback guard(m_showingSelection, true);
        m_tableModel->setRows(buildRunHistoryDisplayRows(shown));
    }
    // These steps must follow setRows, as each of them reads the new rows. The selection and the
    // demo's dot are looked up again by run id, since a run may have moved to another row or gone.
    fitPromptColumn();
    showSelection();
    updateGuidedDemoTarget();
    updateSpinner();
}

void RunHistoryListView::showSearchQuery()
{
    m_searchBox->showQuery(m_model.searchQuery());
}

void RunHistoryListView::showSelection()
{
    // The guard puts back the earlier value instead of false, so it also works inside another
    // guarded section.
    const QScopedValueRollback guard(m_showingSelection, true);
    QItemSelectionModel *selection = m_table->selectionModel();
    const std::optional<QUuid> id = m_model.selectedID();
    const int row = id ? m_tableModel->rowOf(*id) : -1;
    if (row < 0) {
        // The selected run may be hidden by the search: show no row, keep the model's choice.
        selection->clearSelection();
        return;
    }
    const QModelIndex index = m_tableModel->index(row, 0);
    // Returning when the right row is already the only one selected also skips the scrolling
    // below. Otherwise each refresh of the runs would pull the table back to the selection while
    // the user looks elsewhere.
    if (selection->isRowSelected(row) && selection->selectedRows().size() == 1)
        return;
    // This sets the current cell along with the selection, so that keyboard movement goes on from
    // this row.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_table->scrollTo(index);
}

void RunHistoryListView::onTableSelectionChanged()
{
    // Changes made by showSelection and by the exchange of rows end here; only the user's own get
    // through to the model.
    if (m_showingSelection)
        return;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // An emptied selection is a choice too and clears the model's selected id.
    const std::optional<QUuid> id = rows.isEmpty() ? std::nullopt : m_tableModel->runIDAt(rows.first().row());
    if (id == m_model.selectedID())
        return;
    m_model.setSelectedID(id);
}

void RunHistoryListView::updateGuidedDemoTarget()
{
    // A run is followed only during the demo step that points at a running run. In any other step
    // `row` is -1 and a host left from before is removed.
    std::optional<QUuid> followed;
    const std::optional<GuidedDemoStep> step = m_guidedDemo.currentStep();
    if (step && step->id == QLatin1String(runInProgressStep))
        followed = m_guidedDemo.trackedRunID();
    const int row = followed ? m_tableModel->rowOf(*followed) : -1;

    // The cast holds because this method stores only GuidedDemoDotHost objects in m_demoHost.
    auto *host = static_cast<GuidedDemoDotHost *>(m_demoHost.data());
    if (host) {
        // The view releases the index widgets of rows it removes (or of every row, on a reset).
        const int hostRow = m_tableModel->rowOf(host->runID());
        const QModelIndex hostIndex = m_tableModel->index(hostRow, RunHistoryTableModel::prompt);
        // A pointer alone does not prove that the host is in use, as a widget the view has
        // released can exist until Qt deletes it. The host is kept only if the table still has it
        // in the cell of its run; otherwise it is forgotten and not touched again.
        if (hostRow < 0 || m_table->indexWidget(hostIndex) != host) {
            host = nullptr;
        } else if (row < 0 || host->runID() != *followed) {
            // Still in place, but for a run that is no longer followed or listed. Clearing the
            // index widget lets the view dispose of the host, which it owns. `followed` is read
            // only when `row` is not negative, and then it holds an id.
            m_table->setIndexWidget(hostIndex, nullptr);
            host = nullptr;
        }
        m_demoHost = host;
    }
    if (row < 0)
        return;
    const RunHistoryDisplayRow &shown = m_tableModel->rows().at(row);
    // A host that survived the checks sits on the right row and only needs the run's present
    // status and nesting.
    if (host) {
        host->display(shown);
        return;
    }
    host = new GuidedDemoDotHost(shown, m_table->viewport());
    // The table takes ownership of the host and sizes it to the cell, which makes the host place
    // its dot through resizeEvent.
    m_table->setIndexWidget(m_tableModel->index(row, RunHistoryTableModel::prompt), host);
    m_demoHost = host;
}

void RunHistoryListView::updateSpinner()
{
    const auto &rows = m_tableModel->rows();
    // Only listed rows count: a running run hidden by the search does not keep the timer going,
    // and an idle list is not repainted.
    const bool running = std::any_of(rows.cbegin(), rows.cend(), [](const RunHistoryDisplayRow &row) {
        return row.run.status() == RunStatus::running;
    });
    if (running)
        m_spinner->start();
    else
        m_spinner->stop();
}

void RunHistoryListView::advanceSpinner()
{
    if (!m_table->isVisible())
        return;
    m_delegate->advanceSpinner();
    // rowAt gives -1 when there is no row at that height, as in an empty table; the loop must not
    // start below 0.
    const int first = qMax(0, m_table->rowAt(0));
    int last = m_table->rowAt(m_table->viewport()->height() - 1);
    // The rows end above the viewport's lower edge. Five rows of 24 fill 120 of a viewport 400
    // high, so rowAt(399) is -1 and the last row becomes 4. With no rows it becomes -1 and the
    // loop does not run.
    if (last < 0)
        last = m_tableModel->rowCount() - 1;
    for (int row = first; row <= last; ++row) {
        // Only the Prompt cells of running rows in view are repainted, as that is where the
        // delegate draws the turning dot.
        if (m_tableModel->rows().at(row).run.status() == RunStatus::running)
            m_table->update(m_tableModel->index(row, RunHistoryTableModel::prompt));
    }
}
