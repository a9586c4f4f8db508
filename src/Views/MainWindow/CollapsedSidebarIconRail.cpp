/*
 * Builds the narrow column that stands in for the navigation sidebar: a library group, a scrolling
 * stack of project avatars, a configuration group and the folder watching switch. The two groups
 * are made once, while the project buttons are thrown away and made anew at each projectsChanged.
 * Clicks only ask the controller for a section; the marks are then set from the controller's
 * answer, through sectionChanged or at the end of a rebuild. The rail also presents the project
 * details sheet and the projects' delete confirmations.
 */
#include "Views/MainWindow/CollapsedSidebarIconRail.h"

#include "Views/Controls/ProjectAvatarView.h"
#include "Views/Controls/SeparatorLine.h"
#include "Views/MainWindow/IconRailButton.h"
#include "Views/MainWindow/MainWindowController.h"
#include "Views/Presenters/DestructiveConfirmationPresenter.h"
#include "Views/Projects/ProjectsViewModel.h"
#include "Views/Style/Theme.h"

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int groupSpacing = 6;
constexpr int dividerPadding = 8;
constexpr int switchBottomPadding = 10;
constexpr qreal avatarSize = 24;

// The gap is the same on both sides, so a divider takes 8 + 8 = 16 pixels plus the line itself.
void addDivider(QVBoxLayout *layout, QWidget *parent)
{
    layout->addSpacing(dividerPadding);
    layout->addWidget(new SeparatorLine(Qt::Horizontal, parent));
    layout->addSpacing(dividerPadding);
}

} // namespace

CollapsedSidebarIconRail::CollapsedSidebarIconRail(MainWindowController &controller,
                                                   const MainWindowScreens &screens, int topInset,
                                                   QWidget *parent)
    : QWidget(parent), m_controller(controller), m_projects(controller.parts().projects),
      m_screens(screens.besideIconRail())
{
    setObjectName(QStringLiteral("CollapsedSidebarIconRail"));
    setFixedWidth(MainWindowController::collapsedNavigationRailWidth);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addSpacing(topInset);
    stack->addWidget(makeGroup(IconRailModel::libraryGroup()));
    addDivider(stack, this);

    // The projects take what the other parts leave, and scroll without showing indicators.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("railProjects"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *projects = new QWidget(scroll);
    projects->setAutoFillBackground(false);
    m_projectStack = new QVBoxLayout(projects);
    m_projectStack->setContentsMargins(0, 1, 0, 1);
    m_projectStack->setSpacing(groupSpacing);
    // Stays the last item, since rebuildProjects inserts in front of it; it takes the spare height
    // and so keeps a short list of projects at the top.
    m_projectStack->addStretch();
    scroll->setWidget(projects);
    // setWidget turns the background on; the rail's material shows through instead.
    projects->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);

    addDivider(stack, this);
    stack->addWidget(makeGroup(IconRailModel::configurationGroup()));
    addDivider(stack, this);

    m_switch = new FolderWatchingSwitchButton(&screens.motion(), this);
    m_switch->setObjectName(QStringLiteral("folderWatchingSwitch"));
    m_switch->setOn(controller.isFolderWatchingOn());
    // A click asks the controller to toggle, and the state comes back through
    // folderWatchingChanged, so the switch also follows changes made elsewhere.
    connect(m_switch, &QAbstractButton::clicked, &controller, &MainWindowController::toggleFolderWatching);
    connect(&controller, &MainWindowController::folderWatchingChanged, m_switch,
            [this] { m_switch->setOn(m_controller.isFolderWatchingOn()); });
    stack->addWidget(m_switch, 0, Qt::AlignHCenter);
    stack->addSpacing(switchBottomPadding);

    // The first fill is done by hand because the signals connected below only tell of later
    // changes. It needs m_projectStack, so it comes after the scroll area is built.
    rebuildProjects();
    refreshSelection();
    connect(&controller, &MainWindowController::sectionChanged, this,
            &CollapsedSidebarIconRail::refreshSelection);
    connect(&controller, &MainWindowController::projectsChanged, this,
            &CollapsedSidebarIconRail::rebuildProjects);

    // The navigation sidebar presents these while it is there; beside the rail, the rail does.
    presentDestructiveConfirmations(this, &m_projects);
    // The sheet's callbacks keep this plain pointer, so the controller must outlive the presenter.
    MainWindowController *owner = &controller;
    m_sheetPresenter = new ProjectDetailsSheetPresenter(
        this, m_projects,
        [this](const ProjectDetailsSheetState &state, QWidget *parent) {
            return m_screens->projectDetailsSheet(state, parent);
        },
        [owner](const Project &project) { return owner->commitProjectDetails(project); },
        [owner](const Project &project) { owner->requestProjectDeletion(project); });
    m_sheetPresenter->refresh();
}

QWidget *CollapsedSidebarIconRail::makeGroup(const QList<IconRailModel::SectionButton> &buttons)
{
    auto *group = new QWidget(this);
    auto *layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(groupSpacing);
    for (const IconRailModel::SectionButton &entry : buttons) {
        auto *button = new IconRailButton(entry.title, group);
        button->setSymbol(entry.symbol, 15, SymbolWeight::medium);
        button->setSelectable(true);
        // Copied for the click handler, because `entry` refers into a list that may be gone once
        // the constructor has finished.
        const SidebarSection section = entry.section;
        connect(button, &QAbstractButton::clicked, &m_controller,
                [this, section] { m_controller.selectSection(section); });
        // Lets refreshSelection ask the controller about each button without a second list; the
        // property name must be the same there.
        button->setProperty("railSection", QVariant::fromValue(section));
        layout->addWidget(button, 0, Qt::AlignHCenter);
        // Both groups add to this one list, library buttons first, so one loop marks them all.
        m_sectionButtons.append(button);
    }
    return group;
}

QList<IconRailButton *> CollapsedSidebarIconRail::projectButtons() const
{
    QList<IconRailButton *> buttons;
    // In the order of the projects. The pointers hold only until the next rebuildProjects, which
    // deletes the buttons.
    for (const auto &[button, project] : m_projectButtons)
        buttons.append(button);
    return buttons;
}

void CollapsedSidebarIconRail::setRevealWidth(int width)
{
    // Replaces the fixed width set in the constructor, so the layout around the rail follows each
    // new value.
    setFixedWidth(width);
}

void CollapsedSidebarIconRail::refreshSelection()
{
    // std::as_const keeps the loop from detaching the shared Qt list.
    for (IconRailButton *button : std::as_const(m_sectionButtons))
        button->setSelected(m_controller.isSelected(button->property("railSection").value<SidebarSection>()));
    for (const auto &[button, project] : std::as_const(m_projectButtons))
        button->setSelected(m_controller.isSelected(SidebarSection::project(project.id)));
}

void CollapsedSidebarIconRail::rebuildProjects()
{
    // A deleted widget leaves its layout and drops its connections by itself, so only the stretch
    // remains in the stack and rows can count from 0 again.
    for (const auto &[button, project] : std::as_const(m_projectButtons))
        delete button;
    m_projectButtons.clear();
    // The scroll area's content widget, on which the stack was installed; buttons must be its
    // children to scroll with it.
    QWidget *holder = m_projectStack->parentWidget();
    int row = 0;
    for (const Project &project : m_projects.projects()) {
        auto *button = new IconRailButton(project.name, holder);
        button->setSelectable(true);
        auto *avatar = new ProjectAvatarView(project, avatarSize, button);
        // The avatar is placed by hand in the middle of the button, as no layout does it: a frame
        // 40 wide would leave (40 - 24) / 2 = 8 on each side. An odd remainder goes to the right
        // and bottom.
        avatar->setGeometry((IconRailButton::frameSize.width() - int(avatarSize)) / 2,
                            (IconRailButton::frameSize.height() - int(avatarSize)) / 2, int(avatarSize),
                            int(avatarSize));
        const QUuid id = project.id;
        connect(button, &QAbstractButton::clicked, &m_controller,
                [this, id] { m_controller.selectSection(SidebarSection::project(id)); });
        button->setContextMenuPolicy(Qt::CustomContextMenu);
        // The plain button pointer is sound here because the connection ends with the button that
        // sends the signal. The project is a copy, since the loop's reference does not last.
        connect(
            button, &QWidget::customContextMenuRequested, this,
            [this, button, project](const QPoint &position) { showProjectMenu(button, project, position); });
        // Three projects take positions 0, 1 and 2, which pushes the stretch to 3.
        m_projectStack->insertWidget(row++, button, 0, Qt::AlignHCenter);
        m_projectButtons.append({button, project});
    }
    // The new buttons need their marks now, as a change of the projects need not come with a
    // sectionChanged.
    refreshSelection();
}

void CollapsedSidebarIconRail::showProjectMenu(IconRailButton *button, const Project &project,
                                               const QPoint &position)
{
    // A child of the rail, not of the button, so that a rebuild deleting the button leaves the
    // open menu alone. It deletes itself on closing, or each request would leave another menu on
    // the rail.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("projectRailMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The project as listed now; the button may be rebuilt while the menu is open.
    const QUuid id = project.id;
    QAction *details = menu->addAction(QStringLiteral("Project Details"));
    connect(details, &QAction::triggered, this, [this, id] {
        // Looked up when the action is chosen, so the details show the current values; a project
        // removed meanwhile matches nothing and the action does nothing.
        for (const Project &listed : m_projects.projects()) {
            if (listed.id == id) {
                m_controller.showProjectDetails(listed);
                return;
            }
        }
    });
    // popup returns at once, unlike exec, so the menu must live on the heap. The position comes in
    // the button's coordinates and is turned into screen coordinates.
    menu->popup(button->mapToGlobal(position));
}

void CollapsedSidebarIconRail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Painted first, over the whole rail, so that the hairline drawn next lies on top of it.
    painter.fillRect(rect(), Theme::colorFor(this, ThemeColor::barMaterial));
    // The trailing edge's hairline starts below the top inset.
    painter.fillRect(QRect(width() - 1, MainWindowController::minifiedRailTopInset, 1,
                           height() - MainWindowController::minifiedRailTopInset),
                     Theme::colorFor(this, ThemeColor::separator));
}
