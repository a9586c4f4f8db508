/*
 * Lays out the prompt sidebar as a header with search and selection menu, a scrolling list of
 * cards and a footer, and keeps the list in step with the view model. Model signals lead to
 * rebuildRows, refreshSelectionMenu or refreshRow; runs and drag states go out to the controller,
 * whose drag state comes back through refreshDragState. m_rows maps prompt ids to built rows, and
 * m_built counts how many prompts from the top of the list have one. A blank spacer stands in for
 * the rest until scrolling or resizing brings them near. Because m_built indexes the current
 * prompts, a changed list has to go through rebuildRows.
 */
#include "Views/PromptSidebar/PromptSidebarView.h"

#include "Models/AppSettings.h"
#include "Services/Shell/AppState.h"
#include "Utilities/MonotonicClock.h"
#include "Utilities/ShownText.h"
#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Controls/SearchField.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarRow.h"
#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/PromptSidebar/PromptSidebarViewModel.h"
#include "Views/PromptSidebar/SidebarPalette.h"
#include "Views/Runs/PromptRunService.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/NamedImages.h"
#include "Views/Style/PromptAppearance.h"
#include "Views/Style/SchemeFollower.h"
#include "Views/Style/Symbols.h"
#include "Views/Style/Theme.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// A 28 x 28 borderless header button showing one symbol in the secondary colour.
class HeaderIconButton final : public ReturnKeyButton<QToolButton> {
public:
    HeaderIconButton(const QString &label, const QString &symbol, QWidget *parent)
        : ReturnKeyButton(parent), m_symbol(symbol)
    {
        setAutoRaise(true);
        setFixedSize(28, 28);
        setFocusPolicy(Qt::StrongFocus);
        Accessibility::setLabelAndToolTip(this, label);
        Symbols::tag(this, symbol);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pressed state fills at 0.2, mere hover or focus at 0.1; at rest nothing is drawn
        // behind the symbol.
        if (isDown() || underMouse() || hasFocus()) {
            const QPainterPath shape = continuousRoundedRect(QRectF(rect()), 7);
            painter.fillPath(shape, Theme::faded(SidebarPalette::color(this, SidebarColor::secondaryText),
                                                 isDown() ? 0.2 : 0.1));
            if (hasFocus()) {
                painter.setPen(QPen(SidebarPalette::color(this, SidebarColor::accent), 1.5));
                // Drawn 1 px further in, with the radius down from 7 to 6 to stay parallel. The
                // 1.5 px pen reaches 0.75 px to each side of its path, so on the widget's own edge
                // it would be clipped.
                painter.drawPath(continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6));
            }
        }
        const qreal box = Symbols::boxSize(14);
        Symbols::paint(painter, QRectF((width() - box) / 2, (height() - box) / 2, box, box), m_symbol,
                       SidebarPalette::color(this, SidebarColor::secondaryText), SymbolWeight::medium);
    }

private:
    QString m_symbol;
};

// The selection menu's button: the title and a chevron on the field colour, at its natural size
// so the search box, not the title, gives way in a narrow row.
class SelectionMenuButton final : public ReturnKeyButton<QToolButton> {
public:
    explicit SelectionMenuButton(QWidget *parent) : ReturnKeyButton(parent)
    {
        setPopupMode(QToolButton::InstantPopup);
        setFocusPolicy(Qt::StrongFocus);
        setFont(Theme::font(12, QFont::Medium));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        Symbols::tag(this, chevron());
    }

    QSize sizeHint() const override
    {
        // Rounded up from the exact advance, which painting measures the title by.
        const QFontMetricsF metrics(font());
        // With a title 80.3 wide and a chevron box of 11.5, say, this gives 8 + 81 + 6 + 12 + 8 =
        // 115. Each part is rounded up on its own, and paintEvent takes the same parts off again.
        const int width = paddingX + int(std::ceil(metrics.horizontalAdvance(text()))) + spacing +
                          int(std::ceil(chevronBox())) + paddingX;
        const int height = paddingY + int(std::ceil(std::max(metrics.height(), chevronBox()))) + paddingY;
        return {width, height};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in, so that the 1 px border falls on whole pixels and stays inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QPainterPath shape = continuousRoundedRect(box, 12);
        painter.fillPath(shape, SidebarPalette::color(this, SidebarColor::fieldBackground));
        painter.setPen(QPen(hasFocus() ? SidebarPalette::color(this, SidebarColor::accent)
                                       : SidebarPalette::color(this, SidebarColor::fieldBorder),
                            hasFocus() ? 1.5 : 1));
        painter.drawPath(shape);
        painter.setFont(font());
        painter.setPen(SidebarPalette::color(this, SidebarColor::primaryText));
        // The reverse of sizeHint: 115 wide with a 12 px chevron share leaves 115 - 16 - 6 - 12 =
        // 81 for a title of 80.3. At its natural size the title is therefore not elided; a change
        // to one sum needs the same change in the other.
        const QRectF textRect(paddingX, 0, width() - 2 * paddingX - spacing - std::ceil(chevronBox()),
                              height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font()).elidedText(text(), Qt::ElideRight, textRect.width()));
        const qreal side = chevronBox();
        Symbols::paint(painter, QRectF(width() - paddingX - side, (height() - side) / 2, side, side),
                       chevron(), SidebarPalette::color(this, SidebarColor::secondaryText),
                       SymbolWeight::bold);
    }

private:
    // Shared by sizeHint and paintEvent, which must agree on them or the title gets cut at the
    // button's natural size.
    static constexpr int paddingX = 8;
    static constexpr int paddingY = 8;
    static constexpr int spacing = 6;
    static QString chevron() { return QStringLiteral("chevron.down"); }
    static qreal chevronBox() { return Symbols::boxSize(9); }
};

} // namespace

PromptSidebarView::PromptSidebarView(Collaborators collaborators, QWidget *parent)
    : QWidget(parent), m_c(collaborators)
{
    setObjectName(QStringLiteral("PromptSidebarView"));
    Accessibility::setLabel(this, QStringLiteral("Prompt Sidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *headerBlock = new QVBoxLayout;
    // The header's sides line up with the cards' edges below it.
    headerBlock->setContentsMargins(12, 14, 12, 0);
    headerBlock->setSpacing(12);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *appButton = new ReturnKeyButton<QToolButton>(this);
    appButton->setObjectName(QStringLiteral("openMainWindow"));
    appButton->setAutoRaise(true);
    appButton->setFixedSize(32, 32);
    appButton->setIconSize(QSize(32, 32));
    appButton->setFocusPolicy(Qt::StrongFocus);
    // The application's icon; its mark where no window icon is set.
    const QIcon appIcon = QApplication::windowIcon();
    appButton->setIcon(appIcon.isNull() ? QIcon(NamedImages::pixmap(QStringLiteral("VellumcraftTransparent"),
                                                                    QSizeF(32, 32), devicePixelRatioF()))
                                        : appIcon);
    Accessibility::setLabelAndToolTip(appButton, QStringLiteral("Open Vellumcraft"));
    connect(appButton, &QToolButton::clicked, this, [this] { m_c.appState->activateMainWindow(); });
    header->addWidget(appButton);
    m_title = new ThemedLabel(QStringLiteral("Reroro Vavu"), ThemeColor::label, this);
    m_title->setFont(Theme::font(17, QFont::DemiBold));
    header->addWidget(m_title);
    header->addStretch(1);
    auto *hideButton =
        new HeaderIconButton(QStringLiteral("Hide Sidebar"), QStringLiteral("sidebar.right"), this);
    hideButton->setObjectName(QStringLiteral("hideSidebar"));
    connect(hideButton, &QToolButton::clicked, this, [this] { m_c.appState->hidePromptSidebar(); });
    header->addWidget(hideButton);
    headerBlock->addLayout(header);

    // Kept close, so that the full placeholder fits beside the longest built-in selection title
    // ("Pinned Prompts") at the panel's width.
    auto *filters = new QHBoxLayout;
    filters->setSpacing(6);
    SearchField::Look look;
    look.sidePadding = 8;
    look.spacing = 6;
    m_search = new SearchField(look, this);
    // The search box takes what the menu button leaves, down to the width its short placeholder
    // needs (fitSearchPlaceholder); a longer title is cut.
    m_search->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_search->setMinimumWidth(80);
    m_search->lineEdit()->setPlaceholderText(fullSearchPlaceholder());
    // The filter refits the placeholder when the field is resized. Its drag cases hold for this
    // field too, so a drop on the search text is refused as it is on the list.
    m_search->lineEdit()->installEventFilter(this);
    // The stored query is cut to the same length when the settings are read.
    m_search->lineEdit()->setMaxLength(int(AppSettings::maximumSearchQueryLength));
    Accessibility::setLabel(m_search->lineEdit(), QStringLiteral("Search prompts"));
    m_search->clearButton()->setToolTip(QStringLiteral("Clear Search"));
    Accessibility::setLabel(m_search->clearButton(), QStringLiteral("Clear search"));
    // textEdited reports the user's typing but not setText, so a query put in the field by the
    // program does not come back to the view model from here.
    connect(m_search->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString &text) { m_c.viewModel->setSearchQuery(text); });
    connect(m_search->clearButton(), &QAbstractButton::clicked, this, [this] {
        m_c.viewModel->setSearchQuery(QString());
        // Empties the field directly rather than counting on searchQueryChanged, which need not
        // follow if the stored query was already empty.
        m_search->showQuery(QString());
    });
    filters->addWidget(m_search, 1);
    m_selectionButton = new SelectionMenuButton(this);
    m_selectionButton->setObjectName(QStringLiteral("promptSelection"));
    // One menu for the button's whole life; refreshSelectionMenu clears and refills it.
    m_selectionButton->setMenu(new QMenu(m_selectionButton));
    filters->addWidget(m_selectionButton);
    headerBlock->addLayout(filters);
    column->addLayout(headerBlock);
    column->addSpacing(2 + 12);
    column->addWidget(new SeparatorLine(Qt::Horizontal, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A click on a row's button must not hand the keyboard to the list: only the search field
    // takes it from the application in use.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_listHost = new QWidget;
    m_listHost->setObjectName(QStringLiteral("promptSidebarList"));
    Accessibility::setLabel(m_listHost, QStringLiteral("Prompts"));
    Accessibility::setRole(m_listHost, QAccessible::List);
    m_listLayout = new QVBoxLayout(m_listHost);
    // Gives 9 left and right, 10 above and 6 below. Together with the 3, 2, 3 and 6 px each row
    // keeps around its card, the cards end up 12 px from the list's edges.
    m_listLayout->setContentsMargins(QMargins(12, 12, 12, 12) - PromptSidebarRow::shadowRoom);
    // Ten between the cards, less the room each row keeps for its card's shadow.
    m_listLayout->setSpacing(10 - PromptSidebarRow::shadowRoom.top() - PromptSidebarRow::shadowRoom.bottom());
    m_empty = new QWidget(m_listHost);
    auto *empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 60, 0, 0);
    empty->setSpacing(6);
    auto *emptySymbol = new SymbolView(QStringLiteral("text.magnifyingglass"), 28, SymbolWeight::regular,
                                       ThemeColor::secondaryLabel, m_empty);
    empty->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    m_emptyTitle = new ThemedLabel(QString(), ThemeColor::label, m_empty);
    m_emptyTitle->setFont(Theme::font(TextStyle::title3));
    m_emptyTitle->setAlignment(Qt::AlignHCenter);
    m_emptyDetail = new ThemedLabel(QString(), ThemeColor::secondaryLabel, m_empty);
    m_emptyDetail->setAlignment(Qt::AlignHCenter);
    m_emptyDetail->setObjectName(QStringLiteral("emptyDetail"));
    m_emptyDetail->setWordWrap(true);
    empty->addWidget(m_emptyTitle);
    empty->addWidget(m_emptyDetail);
    // Stands in for the rows not built yet; the rows go before it.
    m_unbuilt = new QWidget(m_listHost);
    m_unbuilt->setObjectName(QStringLiteral("unbuiltRows"));
    m_unbuilt->hide();
    // The layout holds the rows first, then this spacer, the empty notice and the stretch.
    // placeRow uses a row's place in the prompt list as its layout index, so nothing else may be
    // put ahead of the rows.
    m_listLayout->addWidget(m_unbuilt);
    m_listLayout->addWidget(m_empty);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listHost);
    // The list outside the rows tracks the drag but refuses the drop.
    m_scroll->viewport()->setAcceptDrops(true);
    m_listHost->setAcceptDrops(true);
    m_scroll->viewport()->installEventFilter(this);
    m_listHost->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &PromptSidebarView::buildRowsInView);
    column->addWidget(m_scroll, 1);

    column->addWidget(new SeparatorLine(Qt::Horizontal, this));
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    m_historyButton = new ReturnKeyButton<QToolButton>(this);
    m_historyButton->setObjectName(QStringLiteral("openRunHistory"));
    m_historyButton->setText(QStringLiteral("History"));
    m_historyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_historyButton->setFont(Theme::font(13, QFont::Medium));
    m_historyButton->setAutoRaise(true);
    m_historyButton->setFocusPolicy(Qt::StrongFocus);
    Symbols::tag(m_historyButton, QStringLiteral("clock"));
    Accessibility::setLabel(m_historyButton, QStringLiteral("History"));
    connect(m_historyButton, &QToolButton::clicked, this, [this] { m_c.appState->openRun(QUuid()); });
    footer->addWidget(m_historyButton);
    footer->addStretch(1);
    m_shortcutHint = new ThemedLabel(QString(), ThemeColor::secondaryLabel, this);
    m_shortcutHint->setObjectName(QStringLiteral("shortcutHint"));
    m_shortcutHint->setFont(Theme::font(12, QFont::Medium));
    footer->addWidget(m_shortcutHint);
    // Used for the first text and for each later change. Without a shortcut the hint is hidden
    // altogether, so no empty label is left to be read out.
    const auto showShortcut = [this](const QString &text) {
        m_shortcutHint->setText(text);
        Accessibility::setLabel(m_shortcutHint, QStringLiteral("Sidebar shortcut: %1").arg(text));
        m_shortcutHint->setVisible(!text.isEmpty());
    };
    showShortcut(m_c.viewModel->sidebarShortcutText());
    connect(&*m_c.viewModel, &PromptSidebarViewModel::sidebarShortcutTextChanged, this, showShortcut);
    column->addLayout(footer);
    // The history icon is a pixmap in a fixed colour and does not follow a scheme change by
    // itself. The direct call after this one gives the button its first look.
    SchemeFollower::follow(this, [this] { restyle(); });
    restyle();
    // Focusing the sidebar (its hot key) puts the keyboard in the search field.
    setFocusProxy(m_search->lineEdit());
    // The fixed start of the Tab order. relinkTabOrder appends the rows' controls and the history
    // button to it, so it must be filled before the first rebuildRows.
    m_headerControls = {appButton, hideButton, m_search->lineEdit(), m_search->clearButton(),
                        m_selectionButton};

    auto &vm = *m_c.viewModel;
    connect(&vm, &PromptSidebarViewModel::searchQueryChanged, m_search, &SearchField::showQuery);
    connect(&vm, &PromptSidebarViewModel::promptsChanged, this, &PromptSidebarView::rebuildRows);
    // Each row's content carries the profile list, so rows that stay need refreshing as well;
    // rebuildRows does that for the kept ones.
    connect(&vm, &PromptSidebarViewModel::profilesChanged, this, &PromptSidebarView::rebuildRows);
    // This slot ends in rebuildRows, which also brings a renamed project into the rows.
    connect(&vm, &PromptSidebarViewModel::projectsChanged, this, &PromptSidebarView::refreshSelectionMenu);
    connect(&vm, &PromptSidebarViewModel::promptSelectionChanged, this,
            &PromptSidebarView::refreshSelectionMenu);
    connect(&vm, &PromptSidebarViewModel::runStateChanged, this, &PromptSidebarView::refreshRow);
    connect(&vm, &PromptSidebarViewModel::latestRunIDChanged, this, &PromptSidebarView::refreshRow);
    connect(&*m_c.controller, &PromptSidebarController::dragStateChanged, this,
            &PromptSidebarView::refreshDragState);
    // The signals report later changes only, so the present query, selection and prompts are read
    // once here.
    m_search->showQuery(vm.searchQuery());
    refreshSelectionMenu();
    rebuildRows();
    refreshTimesLater();
}

PromptSidebarView::~PromptSidebarView()
{
    // Rows report their drag state to the controller as they go: delete them while it is here.
    const auto rows = m_rows;
    m_rows.clear();
    qDeleteAll(rows);
}

PromptSidebarView *PromptSidebarView::makeOwning(std::unique_ptr<PromptSidebarViewModel> viewModel,
                                                 std::unique_ptr<PromptSidebarController> controller,
                                                 const Collaborators &collaborators, QWidget *parent)
{
    // The collaborators must refer to the very objects handed over, or the view would own one pair
    // and use another. Moving the pointers afterwards leaves the objects where they are, so the
    // references taken by the constructor still hold. Checked in debug builds only.
    Q_ASSERT(&collaborators.viewModel.get() == viewModel.get());
    Q_ASSERT(&collaborators.controller.get() == controller.get());
    auto *view = new PromptSidebarView(collaborators, parent);
    view->m_ownedViewModel = std::move(viewModel);
    view->m_ownedController = std::move(controller);
    return view;
}

QList<PromptSidebarRow *> PromptSidebarView::rows() const
{
    // The hash has no order, so the prompt list supplies it. Prompts whose row is not built yet
    // are left out, which can make this shorter than the list.
    QList<PromptSidebarRow *> ordered;
    for (const Prompt &prompt : m_c.viewModel->prompts()) {
        if (auto *row = m_rows.value(prompt.id))
            ordered << row;
    }
    return ordered;
}

QLabel *PromptSidebarView::emptyTitle() const
{
    return m_emptyTitle;
}

QLabel *PromptSidebarView::title() const
{
    return m_title;
}

QLabel *PromptSidebarView::shortcutHint() const
{
    return m_shortcutHint;
}

void PromptSidebarView::restyle()
{
    const QColor secondary = SidebarPalette::color(this, SidebarColor::secondaryText);
    m_historyButton->setIcon(Symbols::pixmap(QStringLiteral("clock"), Symbols::boxSize(12), secondary,
                                             SymbolWeight::medium, devicePixelRatioF()));
    // HexArgb keeps the colour's alpha, which the plain name would drop, so the text matches the
    // icon drawn above.
    m_historyButton->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; }").arg(secondary.name(QColor::HexArgb)));
}

void PromptSidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_c.viewModel->setShown(true);
}

void PromptSidebarView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_c.viewModel->setShown(false);
}

// Watches the search field, the scroll area's viewport and the list host. Resizes are only noted
// and passed on to the widget; drag and drop events end here, whichever of the three they were
// meant for.
bool PromptSidebarView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // A new width changes the bound on each row, and a greater height can bring rows into view
        // that are not built yet.
        if (watched == m_scroll->viewport()) {
            for (PromptSidebarRow *row : std::as_const(m_rows))
                boundRowWidth(row);
            buildRowsInView();
        }
        if (watched == m_search->lineEdit())
            fitSearchPlaceholder();
        break;
    // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
    case QEvent::DragEnter:
    case QEvent::DragMove:
        m_c.controller->setSidebarDropTargeted(true);
        // Accepted so the drag keeps reporting over the list, but no action: the drop is refused.
        static_cast<QDragMoveEvent *>(event)->setDropAction(Qt::IgnoreAction);
        event->accept();
        return true;
    // Also sent when the drag moves from the list onto a row, which then reports itself as the
    // target through dropTargetChanged.
    case QEvent::DragLeave:
        m_c.controller->setSidebarDropTargeted(false);
        return true;
    case QEvent::Drop:
        // Qt sends no DragLeave after a drop, so the drag state has to be ended here too.
        m_c.controller->setSidebarDropTargeted(false);
        event->ignore();
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void PromptSidebarView::fitSearchPlaceholder()
{
    // A long selection title leaves the box too narrow for the full text, which Qt would cut to
    // "Search prom…": the short form shows instead. QLineEdit keeps 2 px beside its text.
    QLineEdit *edit = m_search->lineEdit();
    const QMargins margins = edit->textMargins();
    const int room = edit->contentsRect().width() - margins.left() - margins.right() - 2 * 2;
    const QString shortPlaceholder = QStringLiteral("Search...");
    // The box never gets narrower than the short form needs: the selection's title is cut instead.
    // Measured while empty, as the clear button takes room only beside a query.
    if (edit->text().isEmpty() && room > 0) {
        // Width less room is what surrounds the text. In a box 120 wide with room for 50 and a
        // short form of 64, that is 70, so the box needs 134.
        const int least = m_search->width() - room + edit->fontMetrics().horizontalAdvance(shortPlaceholder);
        // The minimum is only ever raised. The resize this may cause comes back here, finds the
        // same need and changes nothing, so the two do not chase each other.
        if (least > m_search->minimumWidth())
            m_search->setMinimumWidth(least);
    }
    QString placeholder;
    // Longest first, so the full text wins where it fits. If neither fits, the placeholder stays
    // empty rather than cut.
    for (const QString &candidate : {fullSearchPlaceholder(), shortPlaceholder}) {
        if (edit->fontMetrics().horizontalAdvance(candidate) <= room) {
            placeholder = candidate;
            break;
        }
    }
    edit->setPlaceholderText(placeholder);
}

void PromptSidebarView::refreshSelectionMenu()
{
    const auto &vm = *m_c.viewModel;
    const auto selection = vm.promptSelection();
    QString title = QStringLiteral("Pinned Prompts");
    if (selection.kind() == PromptSidebarPromptSelection::Kind::allProjects)
        title = QStringLiteral("All Projects");
    if (selection.kind() == PromptSidebarPromptSelection::Kind::project) {
        // Stays as the title when the selected project is not among the loaded ones.
        title = QStringLiteral("Project");
        for (const Project &project : vm.projects()) {
            if (project.id == selection.projectID())
                title = project.name;
        }
    }
    m_selectionButton->setText(ShownText::menuText(title));
    Accessibility::setLabel(m_selectionButton, QStringLiteral("Show prompts from"));
    Accessibility::setValue(m_selectionButton, ShownText::shortened(title));

    QMenu *menu = m_selectionButton->menu();
    // Also deletes the old entries, which the menu owns, along with the lambdas and project ids
    // they hold.
    menu->clear();
    menu->addAction(QStringLiteral("Pinned Prompts"), this, [this] {
        m_c.viewModel->setPromptSelection(PromptSidebarPromptSelection::pinnedPrompts());
    });
    menu->addAction(QStringLiteral("All Projects"), this, [this] {
        m_c.viewModel->setPromptSelection(PromptSidebarPromptSelection::allProjects());
    });
    menu->addSeparator();
    for (const Project &project : vm.projects()) {
        // Copied into the lambda, which runs long after this loop and its project reference are
        // gone.
        const QUuid id = project.id;
        menu->addAction(ShownText::menuText(project.name), this, [this, id] {
            m_c.viewModel->setPromptSelection(PromptSidebarPromptSelection::project(id));
        });
    }
    // The selection decides the wording of the empty notice and whether rows show their project's
    // icon and pill, so the rows are gone over again.
    rebuildRows();
}

// Builds the row with its model and enters it in m_rows, but neither places it in the layout nor
// counts it in m_built. Callers follow with placeRow and keep m_built right. The callbacks hold
// the prompt's id rather than the prompt, so they do not act on an outdated copy.
PromptSidebarRow *PromptSidebarView::makeRow(const Prompt &prompt)
{
    auto *model = new PromptSidebarRowModel(
        PromptSidebarRowModel::contentFor(prompt, *m_c.viewModel),
        [this, id = prompt.id](const QList<InputAsset> &inputs, const QString &text,
                               const PromptVariableResolver::Values &values,
                               const std::optional<QUuid> &profileID, bool opensRunHistory) {
            // Looked up when the run starts, so the stored prompt of that moment is used and not
            // the one the row was built from. The listed prompt steps in when the store has none.
            const auto stored = m_c.viewModel->storedPrompt(id);
            PromptSidebarController::RunRequest request;
            request.prompt = stored ? *stored : Prompt{};
            if (!stored) {
                for (const Prompt &listed : m_c.viewModel->prompts()) {
                    if (listed.id == id)
                        request.prompt = listed;
                }
            }
            request.inputs = inputs;
            request.inputText = text;
            request.variableValues = values;
            request.selectedProfileID = profileID;
            request.opensRunHistory = opensRunHistory;
            m_c.controller->runDroppedInputs(request);
        });
    PromptSidebarRow::Actions actions;
    actions.openPrompt = [this, id = prompt.id] { m_c.appState->openPrompt(id); };
    actions.openLatestRun = [this](const QUuid &runID) { m_c.appState->openRun(runID); };
    actions.copyLatestRunOutput = [this](const QUuid &runID) {
        return m_c.viewModel->copyLatestRunOutput(runID);
    };
    actions.stopRun = [this](const QUuid &runID) { m_c.controller->stopRun(runID); };
    // Asked for through a function rather than copied into the row, as the choice is shared and
    // may be changed from another row.
    actions.openHistoryAfterRun = [this] { return m_c.runs->openRunHistoryAfterRun(); };
    actions.setOpenHistoryAfterRun = [this](bool on) { m_c.runs->setOpenRunHistoryAfterRun(on); };
    auto *row = new PromptSidebarRow(model, actions, *m_c.announcer, &*m_c.clipboard, &*m_c.fileSelection,
                                     {&*m_c.motion, &*m_c.theme, &*m_c.clock}, m_listHost);
    connect(row, &PromptSidebarRow::controlsChanged, this, &PromptSidebarView::relinkTabOrder);
    // dragStateChanged tells of changes only, so a row built while a drag is under way has to be
    // given the present state.
    row->model().setSidebarDragActive(m_c.controller->isSidebarDragActive());
    connect(model, &PromptSidebarRowModel::dropTargetChanged, this,
            [this, id = prompt.id](bool targeted) { m_c.controller->setPromptTargeted(id, targeted); });
    m_rows.insert(prompt.id, row);
    return row;
}

void PromptSidebarView::boundRowWidth(PromptSidebarRow *row) const
{
    // No row is wider than the list shows (nothing scrolls sideways); a row gives way inside.
    const QMargins margins = m_listLayout->contentsMargins();
    // A viewport 320 wide less margins of 9 and 9 bounds the row to 302, of which 296 is card.
    // Before the first layout the difference can be negative, which Qt does not accept as a
    // maximum.
    row->setMaximumWidth(std::max(0, m_scroll->viewport()->width() - margins.left() - margins.right()));
}

void PromptSidebarView::placeRow(qsizetype index, PromptSidebarRow *row)
{
    boundRowWidth(row);
    // A kept row is already in the layout; Qt takes it out of its old place first. Placing rows
    // from index 0 upwards therefore leaves them in prompt order even after the list was sorted
    // anew.
    m_listLayout->insertWidget(int(index), row);
    // At once rather than on the layout's queued show, so a new row takes drops and focus now.
    row->setVisible(true);
}

void PromptSidebarView::rebuildRows()
{
    const auto &vm = *m_c.viewModel;
    const QList<Prompt> &prompts = vm.prompts();
    // Rows of prompts still listed keep their state (an open panel, typed text). The rows built
    // are always the first ones of the list: those up to the last kept row, then as many as the
    // list's visible part needs.
    QHash<QUuid, PromptSidebarRow *> kept;
    // With prompts A, B, C and D and rows for A and C, built becomes 3: B gets a new row between
    // the two kept ones, and D waits until it comes near the view.
    qsizetype built = 0;
    for (qsizetype i = 0; i < prompts.size(); ++i) {
        // take() removes the row from m_rows, so what is left there after the loop belongs to
        // prompts no longer listed.
        if (auto *row = m_rows.take(prompts[i].id)) {
            kept.insert(prompts[i].id, row);
            built = i + 1;
        }
    }
    for (PromptSidebarRow *gone : std::as_const(m_rows))
        delete gone;
    // Has to come before the loop below, as refreshRow and the lookup there go through m_rows and
    // makeRow adds to it.
    m_rows = kept;

    for (qsizetype i = 0; i < built; ++i) {
        PromptSidebarRow *row = m_rows.value(prompts[i].id);
        if (row)
            refreshRow(prompts[i].id);
        else
            row = makeRow(prompts[i]);
        placeRow(i, row);
    }
    // relinkTabOrder and buildRowsInView both read this count, so it is set before either is
    // called.
    m_built = built;
    relinkTabOrder();

    // Under "Pinned Prompts" the list is empty for want of pins, whatever the query.
    const bool pinned = vm.promptSelection().kind() == PromptSidebarPromptSelection::Kind::pinnedPrompts;
    m_emptyTitle->setText(pinned ? QStringLiteral("No Pinned Prompts") : QStringLiteral("No Prompts"));
    m_emptyDetail->setText(pinned ? QStringLiteral("Pin prompts to keep them here.")
                                  : QStringLiteral("Search or change projects."));
    // Shown for an empty list only; the rows and the spacer are then absent, and the notice stands
    // at the top.
    m_empty->setVisible(prompts.isEmpty());
    buildRowsInView();
    refreshDragState();
}

// Adds rows at the end of the built ones until they reach past the visible part. Rows are not
// taken away again when they scroll out of view; only rebuildRows deletes them, and only for
// prompts that left the list.
void PromptSidebarView::buildRowsInView()
{
    const QList<Prompt> &prompts = m_c.viewModel->prompts();
    const int spacing = m_listLayout->spacing();
    // Summed from size hints rather than read from the widgets' positions, since rows just
    // inserted have not been laid out yet.
    int bottom = m_listLayout->contentsMargins().top();
    for (qsizetype i = 0; i < m_built; ++i) {
        if (PromptSidebarRow *row = m_rows.value(prompts[i].id))
            bottom += row->sizeHint().height() + spacing;
    }
    // Before the first layout the viewport's height is not known yet: a panel's height at least.
    const int visible = std::max(m_scroll->viewport()->height(), minimumListHeight);
    // The overscan has rows ready a little before they scroll into sight.
    const int reach = m_scroll->verticalScrollBar()->value() + visible + overscan;
    // With a top margin of 10, a spacing of 2 and rows 98 high, each row adds 100. For a reach of
    // 650 the sum passes 610 after six rows and stops at 710 after seven.
    while (m_built < prompts.size() && bottom < reach) {
        PromptSidebarRow *row = makeRow(prompts[m_built]);
        placeRow(m_built, row);
        ++m_built;
        bottom += row->sizeHint().height() + spacing;
    }
    // The rows not built yet take their likely height, so the scroll bar shows the whole list.
    const qsizetype unbuilt = prompts.size() - m_built;
    // The average of the built rows, spacing included: (710 - 10) / 7 = 100. With 20 prompts the
    // 13 unbuilt ones then take 1300 px. Open panels raise the average, so the scroll bar's length
    // is an estimate that settles as rows are built.
    const int rowPitch =
        m_built > 0 ? (bottom - m_listLayout->contentsMargins().top()) / int(m_built) : estimatedRowPitch;
    // The product is worked out in qsizetype and capped at Qt's largest widget size before it is
    // narrowed to int, so a very long list cannot overflow it.
    m_unbuilt->setFixedHeight(int(std::min<qsizetype>(unbuilt * rowPitch, QWIDGETSIZE_MAX)));
    m_unbuilt->setVisible(unbuilt > 0);
    relinkTabOrder();
}

// Chains the header, the built rows from top to bottom and the history button. It has to run again
// whenever rows are added or moved, or when a row's panel opens or closes, because new widgets
// otherwise join the Tab order in the order they were created.
void PromptSidebarView::relinkTabOrder()
{
    QList<QWidget *> order = m_headerControls;
    const QList<Prompt> &prompts = m_c.viewModel->prompts();
    for (qsizetype i = 0; i < m_built; ++i) {
        if (PromptSidebarRow *row = m_rows.value(prompts[i].id))
            order << row->focusOrder();
    }
    order << m_historyButton;
    // Linked from front to back, as each call moves the second widget to just behind the first: a
    // to b, then b to c.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Books one refresh 30 seconds ahead, and the callback books the next. The constructor starts this
// chain once; a further call from elsewhere would start a second one beside it. It is needed
// because a relative time grows old without any signal from the view model.
void PromptSidebarView::refreshTimesLater()
{
    const MonotonicClock &clock = *m_c.clock;
    clock.callAt(clock.monotonicMilliseconds() + 30'000, this, [this] {
        for (PromptSidebarRow *row : std::as_const(m_rows))
            row->refreshTimes();
        refreshTimesLater();
    });
}

void PromptSidebarView::refreshRow(const QUuid &promptID)
{
    PromptSidebarRow *row = m_rows.value(promptID);
    // The signal may name a prompt that is not listed or has no row yet. Nothing is lost by
    // leaving, since makeRow reads the content afresh when it builds the row.
    if (!row)
        return;
    for (const Prompt &prompt : m_c.viewModel->prompts()) {
        if (prompt.id == promptID) {
            // Replaces only what the host gives, so an open panel and its typed text survive a
            // change of run state.
            row->model().setContent(PromptSidebarRowModel::contentFor(prompt, *m_c.viewModel));
            return;
        }
    }
}

void PromptSidebarView::refreshDragState()
{
    const bool active = m_c.controller->isSidebarDragActive();
    for (PromptSidebarRow *row : std::as_const(m_rows)) {
        // The model ignores a value it already has, so calling this after each rebuild redraws
        // only rows whose state differs.
        if (row)
            row->model().setSidebarDragActive(active);
    }
}
