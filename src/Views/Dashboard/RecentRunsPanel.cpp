/*
 * Draws the table of recent runs and its card. The panel hands a list of runs to the table, which
 * reuses its row widgets in order, measures one set of column widths for all rows and gives each
 * row its geometry and columns. Rows paint their own cells, while the table paints the column
 * titles and the dividers, so both must work from the same widths and row height. Relative times
 * come from a clock that a row reads again when it paints, and setColumns has to reach a row
 * before its cells have any width.
 */
#include "Views/Dashboard/RecentRunsPanel.h"

#include "Utilities/Clock.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Dashboard/ChipButton.h"
#include "Views/Dashboard/ProjectPill.h"
#include "Views/Dashboard/StatusPill.h"
#include "Views/Formatting/RelativeRunTime.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr qreal columnSpacing = 10;
constexpr int rowPadding = 8;
constexpr qreal iconBox = 14;
constexpr qreal iconSpacing = 7;

QFont cellFont()
{
    return Theme::font(12, QFont::Medium);
}

QFont headerFont()
{
    return Theme::font(11, QFont::DemiBold);
}

const QStringList &columnTitles()
{
    // The order gives the column indexes used with Columns: 0 prompt, 1 project, 2 status, 3 time.
    static const QStringList titles{QStringLiteral("Prompt"), QStringLiteral("Project"),
                                    QStringLiteral("Status"), QStringLiteral("Time")};
    return titles;
}

// Draws one line, centred vertically in the cell and cut with an ellipsis at its width. It changes
// the painter's font and pen without restoring them, so later drawing has to set its own.
void drawTextLine(QPainter &painter, const QFont &font, const QColor &color, const QRectF &cell,
                  const QString &text)
{
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(color);
    const QString shown = metrics.elidedText(text, Qt::ElideRight, qMax(0.0, cell.width()));
    // drawText takes the baseline here: with a centre of 20, a text height of 16 and an ascent of
    // 12, the line's top is at 12 and its baseline at 24.
    painter.drawText(QPointF(cell.left(), cell.center().y() - metrics.height() / 2 + metrics.ascent()),
                     shown);
}

} // namespace

// ---- RecentRunRow ------------------------------------------------------------------------------

RecentRunRow::RecentRunRow(const DashboardRunSummary &run, const Clock &clock, QWidget *parent)
    : QWidget(parent), m_run(run), m_clock(clock)
{
    setObjectName(QStringLiteral("RecentRunRow"));
    Symbols::tag(this, run.icon);
    setFixedHeight(rowHeight());
    updateAccessibleName();
}

QString RecentRunRow::timeText() const
{
    return relativeRunTime(m_run.startedAt, m_clock.now());
}

int RecentRunRow::rowHeight()
{
    // Only the height is read, so a one-letter name is enough. The status pill needs no measuring,
    // since its height is that of the same 12 medium font as the cells. A pill of 21.2 and a text
    // of 15 give 22 + 16 = 38.
    const qreal pill = ProjectPill(QStringLiteral("X")).size().height();
    const qreal text = QFontMetricsF(cellFont()).height();
    return int(std::ceil(qMax(pill, text))) + 2 * rowPadding;
}

void RecentRunRow::setRun(const DashboardRunSummary &run)
{
    if (m_run == run)
        return;
    m_run = run;
    Symbols::tag(this, run.icon);
    updateAccessibleName();
    // The tooltip is renewed here because setColumns returns early, without doing so, when the new
    // run leaves the widths as they were.
    updateToolTip();
    update();
}

void RecentRunRow::setColumns(const Columns &columns)
{
    if (std::equal(columns.x, columns.x + 4, m_columns.x) &&
        std::equal(columns.width, columns.width + 4, m_columns.width))
        return;
    m_columns = columns;
    updateToolTip();
    update();
}

void RecentRunRow::updateToolTip()
{
    // A title cut with "…" is told whole in a tooltip.
    const qreal titleRoom = m_columns.width[0] - iconBox - iconSpacing;
    setToolTip(QFontMetricsF(cellFont()).horizontalAdvance(m_run.title) > titleRoom
                   ? ShownText::toolTip(m_run.title)
                   : QString());
}

void RecentRunRow::updateAccessibleName()
{
    // The label holds the relative time, so it ages like the drawn text; paintEvent calls this
    // again to keep the two in step.
    Accessibility::setLabel(this,
                            QStringList{m_run.title, m_run.projectName, label(m_run.status), timeText()}.join(
                                QStringLiteral(", ")));
}

void RecentRunRow::paintEvent(QPaintEvent *)
{
    // The phrase is evaluated whenever the row is drawn.
    updateAccessibleName();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal top = rowPadding;
    const qreal cellHeight = height() - 2 * rowPadding;
    const auto cell = [&](int column) {
        return QRectF(m_columns.x[column], top, m_columns.width[column], cellHeight);
    };
    const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);

    const QRectF prompt = cell(0);
    const QRectF icon(prompt.left(), prompt.center().y() - iconBox / 2, iconBox, iconBox);
    Symbols::paint(painter, icon.adjusted(0.5, 0.5, -0.5, -0.5), m_run.icon, secondary, SymbolWeight::medium);
    drawTextLine(painter, cellFont(), Theme::colorFor(this, ThemeColor::label),
                 prompt.adjusted(iconBox + iconSpacing, 0, 0, 0), m_run.title);
    ProjectPill(m_run.projectName).paint(painter, cell(1), this);
    StatusPill(m_run.status).paint(painter, cell(2), this);
    drawTextLine(painter, cellFont(), secondary, cell(3), timeText());
}

// ---- RecentRunsTable ---------------------------------------------------------------------------

// The grid under the header: column titles, a divider 8 below them, then each row followed by a
// divider, or "No runs yet" across all columns with 42 above and below.
class RecentRunsTable : public QWidget {
public:
    RecentRunsTable(const Clock &clock, QWidget *parent) : QWidget(parent), m_clock(clock)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_empty = new ThemedLabel(QStringLiteral("No runs yet"), ThemeColor::secondaryLabel, this);
        m_empty->setObjectName(QStringLiteral("noRunsLabel"));
        m_empty->setFont(Theme::font(14, QFont::Medium));
    }

    bool showsRuns(const QList<DashboardRunSummary> &runs) const
    {
        // The four-iterator form also compares lengths, so a list with one run more or fewer
        // counts as different.
        return std::equal(
            m_rows.begin(), m_rows.end(), runs.begin(), runs.end(),
            [](const RecentRunRow *row, const DashboardRunSummary &run) { return row->run() == run; });
    }

    // Whether the table's height changed.
    bool setRuns(const QList<DashboardRunSummary> &runs)
    {
        // The rows stay and take their new runs: a finished run moves every run down a row, and
        // new row widgets would lay out and repaint the whole screen for it.
        const qsizetype before = m_rows.size();
        // Surplus rows go from the end, so row i keeps matching run i: from 5 rows to 3, the last
        // two are deleted and the first three take the new runs.
        while (m_rows.size() > runs.size())
            delete m_rows.takeLast();
        for (qsizetype i = 0; i < runs.size(); ++i) {
            if (i < m_rows.size()) {
                m_rows[i]->setRun(runs.at(i));
                continue;
            }
            auto *row = new RecentRunRow(runs.at(i), m_clock, this);
            // A child made after its parent is already on screen stays hidden until it is shown.
            row->show();
            m_rows.append(row);
        }
        m_empty->setVisible(m_rows.isEmpty());
        const bool resized = m_rows.size() != before;
        if (resized) {
            // The table's height follows the row count, so the layouts are told to ask for it
            // again only when that count changed.
            updateGeometry();
            update();
        }
        // Needed even with the same number of rows: a longer project name or status can widen its
        // column and move the others in every row.
        placeRows();
        return resized;
    }

    const QList<RecentRunRow *> &rows() const { return m_rows; }
    bool showsEmptyLine() const { return m_rows.isEmpty(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override
    {
        const int body =
            m_rows.isEmpty() ? emptyHeight() : int(m_rows.size()) * (RecentRunRow::rowHeight() + 1);
        return headerHeight() + dividerGap + 1 + body;
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }
    QSize minimumSizeHint() const override { return QSize(0, heightForWidth(0)); }

protected:
    void resizeEvent(QResizeEvent *) override { placeRows(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const RecentRunRow::Columns columns = computeColumns();
        const QColor secondary = Theme::colorFor(this, ThemeColor::secondaryLabel);
        for (int c = 0; c < 4; ++c)
            drawTextLine(painter, headerFont(), secondary,
                         QRectF(columns.x[c], 0, columns.width[c], headerHeight()), columnTitles().at(c));
        const QColor divider = Theme::colorFor(this, ThemeColor::separator);
        qreal y = headerHeight() + dividerGap;
        painter.fillRect(QRectF(0, y, width(), 1), divider);
        y += 1;
        // Rows are child widgets over this painting, so the dividers fall in the gaps that
        // placeRows leaves. With titles 14 high and rows of 38, the first divider is at 22, the
        // first row covers 23 to 61, its divider is at 61 and the next row starts at 62.
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            y += RecentRunRow::rowHeight();
            painter.fillRect(QRectF(0, y, width(), 1), divider);
            y += 1;
        }
    }

private:
    static constexpr int dividerGap = 8;

    static int headerHeight() { return int(std::ceil(QFontMetricsF(headerFont()).height())); }
    static int emptyHeight()
    {
        return 42 + int(std::ceil(QFontMetricsF(Theme::font(14, QFont::Medium)).height())) + 42;
    }

    // The project, status and time columns take their widest cell; the prompt takes what is left.
    RecentRunRow::Columns computeColumns() const
    {
        const QFontMetricsF header(headerFont());
        const QFontMetricsF cells(cellFont());
        qreal widths[4] = {0, 0, 0, 0};
        for (int c = 0; c < 4; ++c)
            widths[c] = header.horizontalAdvance(columnTitles().at(c));
        for (const RecentRunRow *row : m_rows) {
            widths[1] = qMax(widths[1], ProjectPill(row->run().projectName).size().width());
            widths[2] = qMax(widths[2], StatusPill(row->run().status).size().width());
            widths[3] = qMax(widths[3], cells.horizontalAdvance(row->timeText()));
        }
        // Long project names give way before the prompt's title does.
        widths[1] = qMin(widths[1], qMax(header.horizontalAdvance(columnTitles().at(1)), width() * 0.3));
        // Traced for a width of 600: a project of 250 is cut to 180, and with a status of 80, a
        // time of 70 and three gaps of 10 the fixed part is 360, leaving 240 for the prompt. The
        // columns then start at 0, 250, 440 and 530.
        const qreal fixed = widths[1] + widths[2] + widths[3] + 3 * columnSpacing;
        // The prompt never gets less than its title's width, so in a very narrow table the columns
        // together run wider than the widget.
        widths[0] = qMax(header.horizontalAdvance(columnTitles().at(0)), width() - fixed);
        RecentRunRow::Columns columns;
        qreal x = 0;
        for (int c = 0; c < 4; ++c) {
            columns.x[c] = x;
            columns.width[c] = widths[c];
            x += widths[c] + columnSpacing;
        }
        return columns;
    }

    void placeRows()
    {
        const RecentRunRow::Columns columns = computeColumns();
        int y = headerHeight() + dividerGap + 1;
        m_empty->setGeometry(0, y + 42, width(), m_empty->sizeHint().height());
        for (RecentRunRow *row : m_rows) {
            row->setGeometry(0, y, width(), RecentRunRow::rowHeight());
            row->setColumns(columns);
            y += RecentRunRow::rowHeight() + 1;
        }
    }

    // Held by reference and passed on to the rows, so the clock must outlive the table.
    const Clock &m_clock;
    // In display order, index for index with the runs last set. The rows are children of the
    // table, which deletes those still in the list when it is destroyed.
    QList<RecentRunRow *> m_rows;
    ThemedLabel *m_empty = nullptr;
};

// ---- RecentRunsPanel ---------------------------------------------------------------------------

RecentRunsPanel::RecentRunsPanel(const Clock &clock, QWidget *parent) : CardSurface(parent)
{
    setObjectName(QStringLiteral("RecentRunsPanel"));
    auto *title = new QLabel(QStringLiteral("Recent Runs"), this);
    title->setFont(Theme::font(16, QFont::Bold));
    m_viewAll = new ChipButton(QStringLiteral("View all runs"), this);
    m_viewAll->setObjectName(QStringLiteral("viewAllRunsButton"));
    m_viewAll->setToolTip(QStringLiteral("View all runs"));
    connect(m_viewAll, &QAbstractButton::clicked, this, &RecentRunsPanel::viewAllRequested);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_viewAll);

    m_table = new RecentRunsTable(clock, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(10);
    layout->addLayout(header);
    layout->addWidget(m_table);
    // Takes up spare height below the table, so the title and rows stay at the top of a taller
    // card.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void RecentRunsPanel::setRuns(const QList<DashboardRunSummary> &runs)
{
    // The same runs keep their rows: new rows relay out and repaint the whole screen, and a
    // computation often brings the same newest runs (at launch, when the lists load). A row reads
    // its relative time whenever it is drawn.
    if (m_table->showsRuns(runs))
        return;
    if (m_table->setRuns(runs))
        updateGeometry();
}

QList<RecentRunRow *> RecentRunsPanel::rows() const
{
    return m_table->rows();
}

bool RecentRunsPanel::showsEmptyLine() const
{
    return m_table->showsEmptyLine();
}
