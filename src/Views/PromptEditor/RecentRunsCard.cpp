/*
 * Builds the card that lists a prompt's recent runs, each row a button with the run's status,
 * title, origin and start time. The owner hands setRuns() the runs and a reference time; the card
 * drops the old rows and dividers and makes new ones, so a relative time stays as it was until the
 * next call. The list's layout is the record of which rows are current. A click leaves the card as
 * runActivated with the run's id, and opening the run is up to the listener.
 */
#include "Views/PromptEditor/RecentRunsCard.h"

#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/RunStatusDot.h"
#include "Views/Controls/SectionIconTile.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Formatting/RelativeRunTime.h"
#include "Views/PromptEditor/PromptRunController.h"
#include "Views/PromptEditor/SectionCard.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The status label in the caption font, semibold, in its colour on a capsule of it at 0.14.
class StatusCapsule final : public QWidget {
public:
    StatusCapsule(RunStatus status, QWidget *parent) : QWidget(parent), m_status(status)
    {
        QFont capsuleFont = Theme::font(TextStyle::caption);
        capsuleFont.setWeight(QFont::DemiBold);
        setFont(capsuleFont);
        setObjectName(QStringLiteral("runStatusCapsule"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measures with the font set in the constructor and adds 10 at either side and 4 above and
        // below: a label 50 wide and 14 high gives 70 by 22, whose ends are then rounded with a
        // radius of 11.
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(label(m_status)) + 20, metrics.height() + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = Theme::colorFor(this, runStatusCapsuleColor(m_status));
        QColor fill = color;
        // Replaces the colour's alpha instead of scaling it, so the fill is at 0.14 whatever alpha
        // the theme colour has.
        fill.setAlphaF(0.14f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        const QRectF box = QRectF(rect());
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(Theme::textColorFor(this, runStatusCapsuleColor(m_status)));
        painter.drawText(box, Qt::AlignCenter, label(m_status));
    }

private:
    RunStatus m_status;
};

// The list's panel: the text background in a rounded rectangle (radius 10), outlined at 0.14.
class RunListPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in at each side, so that the 1-wide outline is not cut off at the widget's
        // edge.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(palette().color(QPalette::Base));
        QColor stroke = Theme::colorFor(this, ThemeColor::secondaryLabel);
        stroke.setAlphaF(0.14f);
        painter.setPen(QPen(stroke, 1));
        painter.drawRoundedRect(box, 10, 10);
    }
};

} // namespace

ThemeColor runStatusCapsuleColor(RunStatus status)
{
    // Has no default case, so that a compiler with switch warnings on points here when a status is
    // added; the return after it covers a value outside the enumeration.
    switch (status) {
    case RunStatus::running:
        return ThemeColor::accent;
    case RunStatus::succeeded:
        return ThemeColor::green;
    case RunStatus::failed:
    case RunStatus::timeout:
        return ThemeColor::red;
    case RunStatus::skipped:
        return ThemeColor::orange;
    case RunStatus::queued:
    case RunStatus::cancelled:
        return ThemeColor::secondaryLabel;
    }
    return ThemeColor::secondaryLabel;
}

// ---- Row ----------------------------------------------------------------------------------------

PromptRecentRunRow::PromptRecentRunRow(const Run &run, const QDateTime &now, QWidget *parent)
    : ReturnKeyButton(parent), m_runID(run.id)
{
    setObjectName(QStringLiteral("recentRunRow"));
    // A button's children would otherwise take the button text colour instead of their own.
    setBackgroundRole(QPalette::Window);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Given the same `now` as the time label below, so that the spoken and the shown text count
    // from one moment.
    Accessibility::setLabel(this, PromptRunController::runAccessibilityLabel(run, now));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 11, 14, 11);
    layout->setSpacing(14);
    auto *dot = new RunStatusDot(run.status, this);
    layout->addWidget(dot, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    // As tall as their line, or taller when the row is.
    ElidedLabel::Options textOptions;
    textOptions.sizing = ElidedLabel::Sizing::line;
    QFont titleFont = Theme::font(TextStyle::subheadline);
    titleFont.setWeight(QFont::Medium);
    auto *title =
        new ElidedLabel(PromptRunController::runTitle(run), titleFont, ThemeColor::label, textOptions, this);
    title->setObjectName(QStringLiteral("recentRunTitle"));
    // Ignored takes the text's own width out of the layout's sums: the column gets what the dot,
    // capsule, time and chevron leave over, and a long title elides instead of widening the row.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *origin = new ElidedLabel(PromptRunController::runOriginText(run), Theme::font(TextStyle::caption),
                                   ThemeColor::secondaryLabel, textOptions, this);
    origin->setObjectName(QStringLiteral("recentRunOrigin"));
    origin->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title);
    texts->addWidget(origin);
    layout->addLayout(texts, 1);

    // Takes no clicks although it is not made transparent to the mouse below: a plain QWidget
    // ignores a press, which then goes on to the row.
    layout->addWidget(new StatusCapsule(run.status, this), 0, Qt::AlignVCenter);
    auto *time = new ThemedLabel(relativeRunTime(run.startedAt, now), ThemeColor::secondaryLabel, this);
    time->setObjectName(QStringLiteral("recentRunTime"));
    time->setFont(Theme::font(TextStyle::caption));
    // The same width in each row, whatever the text, so that the times form a column and the
    // capsules before them end at one line.
    time->setFixedWidth(timeColumnWidth);
    time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(time, 0, Qt::AlignVCenter);
    auto *chevron =
        new SymbolView(QStringLiteral("chevron.right"), Theme::font(TextStyle::caption).pixelSize(),
                       SymbolWeight::semibold, ThemeColor::secondaryLabel, this);
    layout->addWidget(chevron, 0, Qt::AlignVCenter);

    // Only the dot explains itself; the rest of the row takes the clicks.
    for (QWidget *child : {static_cast<QWidget *>(title), static_cast<QWidget *>(origin),
                           static_cast<QWidget *>(time), static_cast<QWidget *>(chevron)})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PromptRecentRunRow::paintEvent(QPaintEvent *)
{
    // A row at rest paints nothing and lets the panel's background show through.
    if (!isDown() && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        QColor press = Theme::colorFor(this, ThemeColor::secondaryLabel);
        press.setAlphaF(0.08f);
        painter.fillRect(rect(), press);
    }
    // Drawn 1 inside the row, which fills the panel's width and touches its neighbours: a 300 by
    // 50 row has its ring on 298 by 48.
    FocusVisibility::paintRing(painter, this, QRectF(rect()).adjusted(1, 1, -1, -1), 7);
}

// ---- Card ---------------------------------------------------------------------------------------

RecentRunsCard::RecentRunsCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("recentRunsCard"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_card = new SectionCard(14, this);
    outer->addWidget(m_card);

    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    header->addWidget(
        new SectionIconTile(QStringLiteral("chart.line.uptrend.xyaxis"), ThemeColor::green, m_card), 0,
        Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new ThemedLabel(QStringLiteral("Recent Runs"), ThemeColor::label, m_card);
    title->setFont(Theme::font(TextStyle::headline));
    auto *subtitle = new ThemedLabel(QStringLiteral("Latest executions of this prompt."),
                                     ThemeColor::secondaryLabel, m_card);
    subtitle->setFont(Theme::font(TextStyle::caption));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    m_card->contentLayout()->addLayout(header);

    m_list = new RunListPanel(m_card);
    m_list->setObjectName(QStringLiteral("recentRunsList"));
    m_listLayout = new QVBoxLayout(m_list);
    // No margins or spacing here: the padding belongs to the rows, so that it takes clicks too,
    // and the dividers run from edge to edge.
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_card->contentLayout()->addWidget(m_list);
}

void RecentRunsCard::setRuns(const QList<Run> &runs, const QDateTime &now)
{
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately.
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden now because deleteLater() waits for the event loop, and the old row would
            // stay visible until then. The delay matters when a runActivated listener calls
            // setRuns(): the clicked row is still delivering its signal.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < runs.size(); ++i) {
        auto *row = new PromptRecentRunRow(runs[i], now, m_list);
        // The id is copied into the lambda, since `runs` belongs to the caller and may be gone by
        // the time of the click.
        connect(row, &QAbstractButton::clicked, this, [this, id = runs[i].id] { Q_EMIT runActivated(id); });
        m_listLayout->addWidget(row);
        // Dividers go between rows, not after the last: three runs give two dividers and five
        // layout items, one run gives none. An empty list leaves the panel empty, and the card
        // does not hide itself.
        if (i + 1 < runs.size()) {
            auto *divider = new SeparatorLine(Qt::Horizontal, m_list);
            divider->setObjectName(QStringLiteral("recentRunDivider"));
            m_listLayout->addWidget(divider);
        }
    }
}

QList<PromptRecentRunRow *> RecentRunsCard::rows() const
{
    QList<PromptRecentRunRow *> rows;
    // Walks the layout instead of the panel's children, among which replaced rows remain until
    // their deferred deletion. The cast skips the dividers, and the rows come out in the order of
    // the runs given.
    for (int i = 0; i < m_listLayout->count(); ++i)
        if (auto *row = qobject_cast<PromptRecentRunRow *>(m_listLayout->itemAt(i)->widget()))
            rows.append(row);
    return rows;
}
