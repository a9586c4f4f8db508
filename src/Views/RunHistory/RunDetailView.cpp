/*
 * Builds the run detail page as a widget tree and replaces the whole tree when the record or the
 * shown history changes. rebuild reads the controller through the build methods, swaps the page
 * inside the scroll area and restores the scroll position; a new record rebuilds at once, a
 * history change in a later turn. Output text that arrives late is put into the existing block
 * where possible. Clicks that can replace the page are queued to the controller, so no button is
 * removed while its own click is being handled. State that must survive a rebuild lives in the
 * controller, not in these widgets.
 */
#include "Views/RunHistory/RunDetailView.h"

#include "Views/Controls/ActivityIndicator.h"
#include "Views/Controls/CopyFeedbackButton.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/RunStatusDot.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SymbolPushButton.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Presenters/AlertPresenter.h"
#include "Views/Presenters/Pasteboard.h"
#include "Views/RunHistory/CopyableTextBlock.h"
#include "Views/RunHistory/RoundedSurface.h"
#include "Views/RunHistory/RowButton.h"
#include "Views/RunHistory/RunArtifactsView.h"
#include "Views/RunHistory/RunDetailController.h"
#include "Views/RunHistory/RunDisclosureSectionCard.h"
#include "Views/RunHistory/RunDisplayTexts.h"
#include "Views/RunHistory/RunMetricTile.h"
#include "Views/RunHistory/SelectableErrorTextBlock.h"
#include "Views/RunHistory/SymbolButtons.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"
#include "Views/Style/Theme.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QFont monospaced(int pixelSize)
{
    return Theme::monospacedFont(pixelSize);
}

QFont styled(TextStyle style, QFont::Weight weight)
{
    QFont font = Theme::font(style);
    font.setWeight(weight);
    return font;
}

QFont caption2()
{
    return Theme::font(9, QFont::Normal);
}

// The layout comes without a parent: the caller must add it to another layout or set it on a
// widget, which then owns it. Margins are zero because these rows are nested in containers with
// their own.
QHBoxLayout *row(int spacing)
{
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// The page's canvas: the window background behind every section.
class PageCanvas final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), Theme::colorFor(this, ThemeColor::windowBackground));
    }
};

// One run of the chain: a flat button over the whole row.
class LineageRow final : public RowButton {
public:
    LineageRow(const RunSummary &run, QWidget *parent) : RowButton(4, parent)
    {
        setObjectName(QStringLiteral("lineageRow"));
        auto *layout = row(8);
        setLayout(layout);
        auto *indent = new ThemedLabel(RunDetailController::lineageIndent(run.chainDepth()),
                                       ThemeColor::secondaryLabel, this);
        indent->setObjectName(QStringLiteral("lineageIndent"));
        indent->setFont(Theme::font(TextStyle::caption));
        // A fixed width for every depth, so the status dots and names of all rows line up in a
        // column.
        indent->setFixedWidth(46);
        layout->addWidget(indent);
        layout->addWidget(new RunStatusDot(run.status(), this));
        auto *name = new ElidedLabel(run.promptNameSnapshot(), Theme::font(TextStyle::body),
                                     ThemeColor::label, ElidedLabel::detailText(Qt::ElideRight), this);
        layout->addWidget(name, 1);
        auto *origin = new ThemedLabel(RunDisplayTexts::originLabel(run), ThemeColor::secondaryLabel, this);
        origin->setFont(Theme::font(TextStyle::caption));
        layout->addWidget(origin);
        // Must come after the last child is made: a part added later would take the mouse itself.
        // With the attribute set, clicks and hovering anywhere on the row reach the button.
        for (QWidget *part : findChildren<QWidget *>())
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The row is announced as one button: the prompt's name as its label and the origin as its
        // hint.
        Accessibility::setLabel(this, run.promptNameSnapshot());
        Accessibility::setHint(this, origin->text());
    }
};

} // namespace

RunDetailView::RunDetailView(RunDetailController *controller, const Environment &environment, QWidget *parent)
    : RunDetailScreen(parent), m_controller(controller), m_environment(environment)
{
    setObjectName(QStringLiteral("RunDetailView"));
    // The view takes ownership: the controller is deleted with it and must not be deleted
    // elsewhere or shared with a longer-lived user.
    m_controller->setParent(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("runDetailScroll"));
    // The page takes the viewport's width. With the horizontal scroll bar off, anything wider
    // would be out of reach, which is why long names and paths are cut or wrapped below.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tab stop of its own, for scrolling with the arrow keys.
    FocusVisibility::showRing(m_scroll, m_scroll);
    FocusVisibility::keepInView(m_scroll);
    // It takes the focus to scroll: a named pane, not the filler a plain scroll area reports.
    Accessibility::setLabel(m_scroll, QStringLiteral("Run details"));
    Accessibility::setRole(m_scroll, QAccessible::Pane);
    layout->addWidget(m_scroll);

    // The presenter is given two callbacks and no text: refresh asks the controller for the
    // current message, and dismissing clears it there. The message therefore has one home and
    // outlasts a rebuild.
    m_alert = new AlertPresenter(
        this, [this] { return m_controller->rerunError(); }, [this] { m_controller->clearRerunError(); });
    m_alert->setParent(this);
    m_alert->setTitle(QString::fromLatin1(RunDetailController::rerunAlertTitle));
    connect(m_controller, &RunDetailController::rerunErrorChanged, m_alert, &AlertPresenter::refresh);
    // The controller's runChanged is not connected here: setRun of this view rebuilds by itself,
    // and listening as well would build the page twice.
    connect(m_controller, &RunDetailController::historyChanged, this, &RunDetailView::scheduleRebuild);
    connect(m_controller, &RunDetailController::displayedOutputChanged, this, &RunDetailView::showReadOutput);
    rebuild();
}

RunDetailView::~RunDetailView() = default;

void RunDetailView::setRun(const Run &run)
{
    m_controller->setRun(run);
    // At once and not scheduled, so the page never shows the old run after this call returns. It
    // also settles a rebuild that was pending, as rebuild clears the flag.
    rebuild();
}

void RunDetailView::showEvent(QShowEvent *event)
{
    RunDetailScreen::showEvent(event);
    // Sent on each appearance; the controller acts on the first and ignores the rest.
    m_controller->noteRunSummaryShown();
}

// Gathers the changes of one turn: three history signals in a row set the flag once and lead to
// one rebuild in a later turn, which reads the state as it is then.
void RunDetailView::scheduleRebuild()
{
    if (m_rebuildPending)
        return;
    m_rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        // Asked again because setRun may have rebuilt the page since the timer was started; the
        // work is then already done.
        if (m_rebuildPending)
            rebuild();
    });
}

// Replaces only the text of the output block, so the rest of the page, its focus and its open
// cards stay untouched. A pending rebuild will read the new text anyway.
void RunDetailView::showReadOutput()
{
    if (m_rebuildPending)
        return;
    // The page has no block to fill, or its parts no longer match the controller's state: a run
    // with an empty stored output that did not succeed gets its block only once readable text has
    // arrived. That changes the layout and needs a new page.
    if (!m_outputBlock || !m_controller->showsOutputBlock() || m_controller->showsQueuePane()) {
        scheduleRebuild();
        return;
    }
    m_outputBlock->setText(m_controller->displayedOutput());
}

// For actions that can end in a new page. The queued call runs after the button's click handling
// has returned, and it is dropped if the controller is destroyed first.
void RunDetailView::later(void (RunDetailController::*action)())
{
    QMetaObject::invokeMethod(m_controller, action, Qt::QueuedConnection);
}

void RunDetailView::rebuild()
{
    m_rebuildPending = false;
    // The pointer leads into the page about to go. addOutputBlock sets it again only when the new
    // page has an output block, so without this line it would dangle after the change to a page
    // with none.
    m_outputBlock = nullptr;
    // Read before the swap: once the new page is in, the bar describes that page.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    // Made without a parent and filled while out of sight; the scroll area takes ownership in
    // setWidget.
    auto *page = new PageCanvas;
    page->setObjectName(QStringLiteral("runDetailPage"));
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(22, 22, 22, 22);
    stack->setSpacing(18);
    stack->addWidget(buildSummary(page));
    stack->addWidget(buildInputCard(page));
    stack->addWidget(buildTechnicalCard(page));
    if (QWidget *resume = buildResumeBlock(page))
        stack->addWidget(resume);
    // Takes up the spare height when the page is shorter than the window, so the sections stay
    // together at the top.
    stack->addStretch(1);
    // The old page leaves at once and is deleted by a later turn: its texts and widgets (megabytes
    // for a long output) need not go in the turn that builds the new one. The scroll position is
    // kept for a fresh record.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(page);
    m_page = page;
    // The new page's height is not known until it has been laid out, and a value set now would be
    // limited to the bar's old or empty range. In a later turn the bar accepts it; if the new page
    // is shorter, the value is limited to its end.
    QTimer::singleShot(0, m_scroll, [scroll = QPointer<QScrollArea>(m_scroll), scrolled] {
        if (scroll)
            scroll->verticalScrollBar()->setValue(scrolled);
    });
}

// Everything from the header to the output sits in one widget, because the guided demo points at
// this section as a whole. Lineage, error, notice and output are added only when there is
// something to show, so that the stack's spacing leaves no gaps for them.
QWidget *RunDetailView::buildSummary(QWidget *parent)
{
    auto *summary = new QWidget(parent);
    summary->setObjectName(QStringLiteral("runSummary"));
    markGuidedDemoTarget(summary, GuidedDemoTarget::runSummarySection);
    auto *stack = new QVBoxLayout(summary);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(18);
    stack->addWidget(buildHeader(summary));
    stack->addWidget(buildTiles(summary));
    if (QWidget *lineage = buildLineage(summary))
        stack->addWidget(lineage);
    const Run &run = m_controller->run();
    if (run.errorMessage) {
        // The whole error here, where it is read; lists and cards show its bounded message.
        auto *error = new SelectableErrorTextBlock(run.fullErrorMessage.value_or(*run.errorMessage),
                                                   monospaced(13), m_environment.thumbnailPool, summary);
        error->setObjectName(QStringLiteral("errorBlock"));
        stack->addWidget(error);
    }
    if (m_controller->isRecordUnavailable()) {
        auto *notice = new ThemedLabel(QStringLiteral("Couldn't load this run's details"),
                                       ThemeColor::secondaryLabel, summary);
        notice->setObjectName(QStringLiteral("recordUnavailableNotice"));
        notice->setFont(styled(TextStyle::callout, QFont::Medium));
        stack->addWidget(notice);
    }
    // A queued or running run gets the queue pane in place of the output pane, so its artifacts,
    // output file and any partial output are not shown until it has ended.
    if (m_controller->showsQueuePane())
        stack->addWidget(buildQueuePane(summary));
    else if (QWidget *output = buildOutputPane(summary))
        stack->addWidget(output);
    return summary;
}

QWidget *RunDetailView::buildHeader(QWidget *parent)
{
    const Run &run = m_controller->run();
    const auto appearance = RunDetailController::statusAppearance(run.status);
    auto *header = new QWidget(parent);
    header->setObjectName(QStringLiteral("runHeader"));
    auto *stack = new QVBoxLayout(header);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    auto *title = row(12);
    // Radius 18 on a box of 36 × 36 makes a circle.
    auto *icon = new RoundedSurface(18, {appearance.color, 0.16}, std::nullopt, header);
    icon->setObjectName(QStringLiteral("statusIcon"));
    icon->setFixedSize(36, 36);
    auto *iconLayout = new QVBoxLayout(icon);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    auto *iconSymbol = new SymbolView(appearance.symbolName, 16, SymbolWeight::bold, appearance.color, icon);
    iconSymbol->setObjectName(QStringLiteral("statusSymbol"));
    iconLayout->addWidget(iconSymbol, 0, Qt::AlignCenter);
    // Decoration for a screen reader: the badge further on states the same status in words.
    Accessibility::setHidden(icon);
    title->addWidget(icon);
    // Two lines at most, wrapped at words; a longer name ends in "…" and is whole in a tooltip.
    ElidedLabel::Options nameOptions = ElidedLabel::fitted(2, 1.0);
    nameOptions.toolTip = ElidedLabel::ToolTip::whenCut;
    nameOptions.wordEnds = true;
    auto *name = new ElidedLabel(run.promptNameSnapshot, Theme::font(20, QFont::Bold), ThemeColor::label,
                                 nameOptions, header);
    name->setObjectName(QStringLiteral("runName"));
    // The ignored width keeps a long name from widening the page: the label takes what the icon
    // and badge leave. Height for width lets the row grow when the name wraps to its second line.
    QSizePolicy namePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    namePolicy.setHeightForWidth(true);
    name->setSizePolicy(namePolicy);
    title->addWidget(name, 1);
    title->addSpacing(12);
    auto *badge = new RoundedSurface(8, {appearance.color, 0.13}, std::nullopt, header);
    badge->setObjectName(QStringLiteral("statusBadge"));
    auto *badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(10, 5, 10, 5);
    auto *badgeText = new ThemedLabel(appearance.badgeText, appearance.color, badge);
    badgeText->setObjectName(QStringLiteral("statusBadgeText"));
    badgeText->setFont(styled(TextStyle::caption, QFont::DemiBold));
    badgeLayout->addWidget(badgeText);
    // Keeps the badge at the size of its text, where a name of two lines would otherwise stretch
    // it in height.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    title->addWidget(badge);
    stack->addLayout(title);

    auto *meta = row(14);
    const QFont metaFont = styled(TextStyle::callout, QFont::Medium);
    // Appends to the end of the row, so the order of the calls below is the order on screen. It
    // captures locals by reference and must not be kept beyond this method.
    const auto addLabel = [&](const QString &symbol, const QString &text, const QString &objectName) {
        auto *item = row(5);
        auto *symbolView =
            new SymbolView(symbol, 12, SymbolWeight::medium, ThemeColor::secondaryLabel, header);
        item->addWidget(symbolView);
        auto *label = new ThemedLabel(text, ThemeColor::secondaryLabel, header);
        label->setObjectName(objectName);
        label->setFont(metaFont);
        item->addWidget(label);
        meta->addLayout(item);
    };
    const auto addBullet = [&] {
        auto *bullet = new ThemedLabel(QStringLiteral("\u2022"), ThemeColor::tertiaryLabel, header);
        bullet->setFont(metaFont);
        meta->addWidget(bullet);
    };
    addLabel(QStringLiteral("clock"), m_controller->startText(), QStringLiteral("startText"));
    addBullet();
    addLabel(QStringLiteral("stopwatch"), m_controller->durationText(), QStringLiteral("durationText"));
    addBullet();
    // The origin carries a trigger's or a prompt's name of any length: it gives way first, cut
    // with its whole text as a tooltip, so the page never grows wider than its column.
    auto *origin = row(5);
    origin->addWidget(new SymbolView(RunDetailController::originSymbol(run.triggerType), 12,
                                     SymbolWeight::medium, ThemeColor::secondaryLabel, header));
    ElidedLabel::Options cut;
    cut.toolTip = ElidedLabel::ToolTip::whenCut;
    cut.wordEnds = true;
    auto *originText =
        new ElidedLabel(m_controller->originLabel(), metaFont, ThemeColor::secondaryLabel, cut, header);
    originText->setObjectName(QStringLiteral("originText"));
    origin->addWidget(originText, 1);
    // The only part of the row with a stretch: it takes the remaining width, while start time and
    // duration keep their natural size.
    meta->addLayout(origin, 1);
    stack->addLayout(meta);

    auto *buttons = row(12);
    if (m_controller->showsOpenPrompt()) {
        auto *open = new SymbolPushButton(QStringLiteral("Open Prompt"),
                                          QStringLiteral("arrow.up.forward.square"), header);
        open->setObjectName(QStringLiteral("openPromptButton"));
        connect(open, &QAbstractButton::clicked, this, [this] { later(&RunDetailController::openPrompt); });
        buttons->addWidget(open);
    }
    if (m_controller->showsOpenTrigger()) {
        auto *open = new SymbolPushButton(QStringLiteral("Open Trigger"), QStringLiteral("bolt"), header);
        open->setObjectName(QStringLiteral("openTriggerButton"));
        connect(open, &QAbstractButton::clicked, this, [this] { later(&RunDetailController::openTrigger); });
        buttons->addWidget(open);
    }
    // Present for every run and merely disabled when a re-run is not possible, whereas the two
    // buttons before it are left out when the run has nothing to open.
    auto *rerun = new SymbolPushButton(QStringLiteral("Re-run"), QStringLiteral("arrow.clockwise"), header);
    rerun->setObjectName(QStringLiteral("rerunButton"));
    rerun->setEnabled(m_controller->isRerunEnabled());
    connect(rerun, &QAbstractButton::clicked, this, [this] { later(&RunDetailController::rerun); });
    buttons->addWidget(rerun);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    return header;
}

QWidget *RunDetailView::buildTiles(QWidget *parent)
{
    auto *tiles = new RoundedSurface(12, {ThemeColor::secondaryLabel, 0.035},
                                     RoundedSurface::Tint{ThemeColor::secondaryLabel, 0.16}, parent);
    tiles->setObjectName(QStringLiteral("runTiles"));
    auto *layout = new QHBoxLayout(tiles);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->setSpacing(0);
    const auto divider = [tiles, layout] {
        auto *line = new SeparatorLine(Qt::Vertical, tiles);
        auto *padded = new QVBoxLayout;
        padded->setContentsMargins(0, 4, 0, 4);
        padded->addWidget(line);
        layout->addLayout(padded);
    };
    AccessibilityAnnouncer &announcer = m_environment.announcer;
    auto *model = new RunMetricTile(QStringLiteral("Model"), m_controller->modelText(), std::nullopt,
                                    announcer, &*m_environment.motion, tiles);
    model->setObjectName(QStringLiteral("modelTile"));
    auto *session =
        new RunMetricTile(QStringLiteral("Session ID"), m_controller->sessionIDText(),
                          m_controller->sessionIDCopyValue(), announcer, &*m_environment.motion, tiles);
    session->setObjectName(QStringLiteral("sessionTile"));
    auto *tokens = new RunMetricTile(QStringLiteral("Tokens"), m_controller->tokensText(), std::nullopt,
                                     announcer, &*m_environment.motion, tiles);
    tokens->setObjectName(QStringLiteral("tokensTile"));
    // Equal stretch gives the three tiles the same width whatever their texts; aligned to the top,
    // their titles stay level when one tile is taller.
    layout->addWidget(model, 1, Qt::AlignTop);
    divider();
    layout->addWidget(session, 1, Qt::AlignTop);
    divider();
    layout->addWidget(tokens, 1, Qt::AlignTop);
    return tiles;
}

QWidget *RunDetailView::buildLineage(QWidget *parent)
{
    const QList<RunSummary> lineage = m_controller->lineage();
    // The controller gives an empty list for a chain of fewer than two runs, so a run on its own
    // gets no section; the caller must check for null.
    if (lineage.isEmpty())
        return nullptr;
    auto *section = new QWidget(parent);
    section->setObjectName(QStringLiteral("chainLineage"));
    auto *stack = new QVBoxLayout(section);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    auto *title = new ThemedLabel(QStringLiteral("Chain Lineage"), ThemeColor::secondaryLabel, section);
    title->setFont(Theme::font(TextStyle::caption));
    stack->addWidget(title);
    auto *box = new RoundedSurface(6, {ThemeColor::secondaryLabel, 0.06}, std::nullopt, section);
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(10, 10, 10, 10);
    rows->setSpacing(6);
    for (const RunSummary &run : lineage) {
        auto *lineageRow = new LineageRow(run, box);
        // Copied for the handler, which outlives both the loop and the local list.
        const QUuid id = run.id();
        connect(lineageRow, &QAbstractButton::clicked, this, [this, id] {
            // Queued for the same reason as in later, which takes only actions without arguments:
            // selecting another run can replace the page that holds this row. The controller is
            // the context object, so the call is dropped if it is destroyed first.
            QMetaObject::invokeMethod(
                m_controller, [controller = m_controller, id] { controller->selectLineageRun(id); },
                Qt::QueuedConnection);
        });
        rows->addWidget(lineageRow);
    }
    stack->addWidget(box);
    return section;
}

// Holds up to three independent parts: the output block, the artifacts and the output file's row.
// A failed run without output can still have artifacts or a file, so the pane is given up only
// when all three are missing.
QWidget *RunDetailView::buildOutputPane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("outputPane"));
    auto *stack = new QVBoxLayout(pane);
    stack->setContentsMargins(0, 2, 0, 0);
    stack->setSpacing(16);

    if (m_controller->showsOutputBlock())
        addOutputBlock(pane, stack);

    if (const QList<RunArtifact> artifacts = m_controller->artifacts(); !artifacts.isEmpty())
        stack->addWidget(
            new RunArtifactsView(artifacts, m_environment.opener, m_environment.thumbnailPool, pane));

    if (const auto path = m_controller->outputFilePath()) {
        RunDetailController *controller = m_controller;
        auto *file = row(8);
        // Cut in the middle, so that both the start of the path and the file name at its end stay
        // readable.
        auto *pathLabel = new ElidedLabel(*path, caption2(), ThemeColor::secondaryLabel,
                                          ElidedLabel::detailText(Qt::ElideMiddle), pane);
        pathLabel->setObjectName(QStringLiteral("outputFilePath"));
        file->addWidget(pathLabel, 1);
        auto *open = new SymbolLinkButton(QStringLiteral("Open Folder"), QStringLiteral("folder"),
                                          Theme::font(TextStyle::caption), pane);
        open->setObjectName(QStringLiteral("openOutputFolderButton"));
        const QString folderOf = *path;
        // Called directly, unlike the queued actions: the controller hands the path on to the
        // desktop and changes none of its own state. The path is copied, so the button opens the
        // one shown beside it.
        connect(open, &QAbstractButton::clicked, this,
                [controller, folderOf] { controller->openOutputFolder(folderOf); });
        file->addWidget(open);
        stack->addLayout(file);
    }
    if (stack->isEmpty()) {
        // An empty pane would still take up one spacing of the summary's stack. It is already a
        // child of the summary, so it has to be deleted here and not just left out.
        delete pane;
        return nullptr;
    }
    return pane;
}

// Appends two items to the caller's stack, the title row and then the text block, with the given
// pane as the parent of the widgets.
void RunDetailView::addOutputBlock(QWidget *pane, QVBoxLayout *stack)
{
    auto *header = row(14);
    auto *badge = new RoundedSurface(8, {ThemeColor::green, 0.13}, std::nullopt, pane);
    badge->setFixedSize(40, 40);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->addWidget(
        new SymbolView(QStringLiteral("sparkles"), 18, SymbolWeight::semibold, ThemeColor::green, badge), 0,
        Qt::AlignCenter);
    Accessibility::setHidden(badge);
    header->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new ThemedLabel(QStringLiteral("Output"), ThemeColor::label, pane);
    title->setFont(Theme::font(TextStyle::headline));
    auto *subtitle = new ThemedLabel(QStringLiteral("The result generated by this run."),
                                     ThemeColor::secondaryLabel, pane);
    subtitle->setFont(Theme::font(TextStyle::subheadline));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles);
    header->addStretch(1);
    RunDetailController *controller = m_controller;
    auto *copy = new CopyFeedbackButton(
        QStringLiteral("Copy output"), QStringLiteral("Copied output"),
        [controller] { return copyStringToPasteboard(controller->displayedOutput()); },
        m_environment.announcer, &*m_environment.motion, pane);
    copy->setObjectName(QStringLiteral("outputCopyButton"));
    copy->setEnabled(m_controller->isOutputCopyEnabled());
    header->addWidget(copy);
    stack->addLayout(header);

    CopyableTextBlock::Options options;
    options.title = QStringLiteral("Output");
    options.font = monospaced(11);
    options.maxRows = 25;
    // The row above already has the title and the copy button.
    options.showHeader = false;
    options.background = {ThemeColor::green, 0.055};
    options.border = {ThemeColor::green, 0.28};
    options.allowsPreviewTruncation = true;
    options.pool = &m_environment.thumbnailPool;
    auto *output = new CopyableTextBlock(options, m_controller->displayedOutput(), m_environment.announcer,
                                         &*m_environment.motion, pane);
    output->setObjectName(QStringLiteral("outputBlock"));
    stack->addWidget(output);
    // Kept for showReadOutput. It is valid as long as this page is, and rebuild resets it before
    // building the next one.
    m_outputBlock = output;
}

QWidget *RunDetailView::buildQueuePane(QWidget *parent)
{
    auto *pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("queuePane"));
    auto *stack = new QVBoxLayout(pane);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto *heading = new ThemedLabel(QStringLiteral("Output"), ThemeColor::secondaryLabel, pane);
    heading->setFont(Theme::font(TextStyle::caption));
    stack->addWidget(heading);
    auto *box = new RoundedSurface(6, {ThemeColor::red, 0.06}, std::nullopt, pane);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(12, 12, 12, 12);
    line->setSpacing(12);
    auto *spinner = new ActivityIndicator(16, box);
    spinner->setObjectName(QStringLiteral("queueSpinner"));
    // The spinner shows no text, so it is given the title as its label: "Queued" or "Running",
    // matching the run's status.
    Accessibility::setLabel(spinner, m_controller->queueTitle());
    line->addWidget(spinner);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new ThemedLabel(m_controller->queueTitle(), ThemeColor::label, box);
    title->setObjectName(QStringLiteral("queueTitle"));
    title->setFont(Theme::font(TextStyle::headline));
    auto *explanation = new ThemedLabel(m_controller->queueExplanation(), ThemeColor::secondaryLabel, box);
    explanation->setObjectName(QStringLiteral("queueExplanation"));
    explanation->setFont(Theme::font(TextStyle::caption));
    explanation->setWordWrap(true);
    texts->addWidget(title);
    texts->addWidget(explanation);
    line->addLayout(texts, 1);
    auto *stop = new SymbolPushButton(QStringLiteral("Stop Run"), QStringLiteral("stop.fill"), box);
    stop->setObjectName(QStringLiteral("stopRunButton"));
    stop->setProminentTint(ThemeColor::red);
    // The run can end between the click and the queued call; the controller checks that it is
    // still active before it cancels.
    connect(stop, &QAbstractButton::clicked, this, [this] { later(&RunDetailController::stopRun); });
    line->addWidget(stop);
    stack->addWidget(box);
    return pane;
}

QWidget *RunDetailView::buildInputCard(QWidget *parent)
{
    RunDetailController *controller = m_controller;
    // The content builder below captures this copy and the controller's pointer instead of the
    // view or locals, so it does not depend on when the card calls it. The controller belongs to
    // the view, as the card does.
    const Environment environment = m_environment;
    auto *card = new RunDisclosureSectionCard(
        QStringLiteral("doc.text"), ThemeColor::blue, controller->isInputExpanded(),
        [controller](bool expanded) { controller->setInputExpanded(expanded); }, QStringLiteral("Input"),
        QStringLiteral("The input provided to this prompt."),
        [controller, environment](QWidget *contentParent) -> QWidget * {
            // No row limit, preview cut or pool is set here, unlike for the output and request
            // blocks: the input is handed over in full with the default options.
            CopyableTextBlock::Options options;
            options.title = QStringLiteral("Input");
            options.font = monospaced(11);
            options.background = {ThemeColor::secondaryLabel, 0.08};
            options.border = {ThemeColor::secondaryLabel, 0.10};
            auto *block = new CopyableTextBlock(options, controller->inputText(), environment.announcer,
                                                &*environment.motion, contentParent);
            block->setObjectName(QStringLiteral("inputBlock"));
            return block;
        },
        &*m_environment.motion, parent);
    card->setObjectName(QStringLiteral("inputCard"));
    return card;
}

QWidget *RunDetailView::buildTechnicalCard(QWidget *parent)
{
    RunDetailController *controller = m_controller;
    const Environment environment = m_environment;
    auto *card = new RunDisclosureSectionCard(
        QStringLiteral("terminal"), ThemeColor::purple, controller->isTechnicalExpanded(),
        [controller](bool expanded) { controller->setTechnicalExpanded(expanded); },
        QStringLiteral("Technical Details"),
        QStringLiteral("Command, request and other technical information."),
        [controller, environment](QWidget *contentParent) -> QWidget * {
            auto *content = new QWidget(contentParent);
            auto *stack = new QVBoxLayout(content);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(14);
            CopyableTextBlock::Options options;
            options.title = QStringLiteral("Request");
            options.font = monospaced(11);
            options.maxRows = 25;
            options.background = {ThemeColor::secondaryLabel, 0.08};
            options.border = {ThemeColor::secondaryLabel, 0.10};
            options.allowsPreviewTruncation = true;
            options.pool = &environment.thumbnailPool;
            auto *request = new CopyableTextBlock(options, controller->requestText(), environment.announcer,
                                                  &*environment.motion, content);
            request->setObjectName(QStringLiteral("requestBlock"));
            stack->addWidget(request);
            // The same options serve both blocks: font, colours, row limit and pool carry over,
            // and only title and mode change. These lines must stay below the construction of the
            // request block, or it would get the raw response's title.
            options.title = QString::fromLatin1(CopyableTextBlock::rawResponseTitle);
            options.renderMode = CopyableTextContent::RenderMode::jsonIfValid;
            // Takes the content the controller has already prepared instead of the plain text, so
            // a rebuild with an unchanged response does not format the JSON again.
            auto *raw = new CopyableTextBlock(options, controller->rawResponseContent(),
                                              environment.announcer, &*environment.motion, content);
            raw->setObjectName(QStringLiteral("rawResponseBlock"));
            // A blank response leaves the block in place but disabled, so the card keeps the same
            // two parts for every run.
            raw->setEnabled(controller->isRawResponseEnabled());
            stack->addWidget(raw);
            return content;
        },
        &*m_environment.motion, parent);
    card->setObjectName(QStringLiteral("technicalCard"));
    return card;
}

// Has three outcomes: a copyable command, a box that explains why the thread cannot be resumed, or
// null when there is neither, in which case the page ends with the technical card.
QWidget *RunDetailView::buildResumeBlock(QWidget *parent)
{
    if (const auto command = m_controller->resumeCommand()) {
        CopyableTextBlock::Options options;
        options.title = QStringLiteral("Resume Thread");
        options.font = monospaced(11);
        // The command is kept to a single row on the page.
        options.maxRows = 1;
        options.background = {ThemeColor::secondaryLabel, 0.08};
        options.border = {ThemeColor::secondaryLabel, 0.10};
        options.allowsPreviewTruncation = true;
        options.pool = &m_environment.thumbnailPool;
        auto *block =
            new CopyableTextBlock(options, *command, m_environment.announcer, &*m_environment.motion, parent);
        block->setObjectName(QStringLiteral("resumeBlock"));
        return block;
    }
    const auto reason = m_controller->resumeUnavailableReason();
    if (!reason)
        return nullptr;
    auto *box = new RoundedSurface(8, {ThemeColor::secondaryLabel, 0.08},
                                   RoundedSurface::Tint{ThemeColor::secondaryLabel, 0.10}, parent);
    box->setObjectName(QStringLiteral("resumeReason"));
    auto *stack = new QVBoxLayout(box);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(4);
    auto *title = new ThemedLabel(QStringLiteral("Resume Thread"), ThemeColor::label, box);
    title->setFont(styled(TextStyle::subheadline, QFont::DemiBold));
    auto *text = new ThemedLabel(*reason, ThemeColor::label, box);
    text->setObjectName(QStringLiteral("resumeReasonText"));
    text->setFont(Theme::font(11, QFont::Normal));
    text->setWordWrap(true);
    // This box has no copy button, so the text is made selectable with the mouse.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(title);
    stack->addWidget(text);
    return box;
}
