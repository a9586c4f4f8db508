/*
 * Turns settings, the run queue and the pinned prompts into a list of menu entries, and carries
 * out an entry given back by its id. entries() builds the list afresh on each call from the live
 * settings and two cached pieces, the last queue snapshot and the pinned prompts. Signals from the
 * services refresh a cache or just announce that the list is out of date. trigger() looks its id
 * up in a newly built list before acting, so a menu drawn earlier cannot run an entry that has
 * since gone. The constructor reads the queue but no prompts: the pinned list stays empty until
 * reloadPinnedPrompts() runs.
 */
#include "App/TrayMenuModel.h"

#include "Services/Execution/ExecutionService.h"
#include "Services/Settings/SettingsService.h"
#include "Services/Shell/AppState.h"
#include "Services/Shell/NotificationHub.h"
#include "Services/Shell/PromptSidebarEdgeChange.h"
#include "Services/Shell/PromptSidebarWindowManager.h"
#include "Services/Watching/WatchedFolderService.h"
#include "Storage/PromptRepository.h"
#include "Utilities/AppInfo.h"
#include "Utilities/ShownText.h"
#include "Utilities/UuidText.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// entries() puts this before the prompt's UUID and trigger() cuts it off again, so both must use
// the same text.
const QString promptPrefix = QStringLiteral("prompt:");

using Entry = TrayMenuModel::Entry;

Entry separator()
{
    // The id stays empty, which is how entry() knows to pass separators over.
    return Entry{Entry::Kind::separator, {}, {}, {}, false, {}, {}, {}};
}

Entry makeEntry(Entry::Kind kind, const QString &id, const QString &text, const QString &symbol = {})
{
    // The values go in by position, in the order Entry declares its fields, so a field added or
    // moved there must be matched here and in separator(). Callers set the check mark, shortcut
    // and children afterwards.
    return Entry{kind, id, text, symbol, false, {}, {}, {}};
}

} // namespace

TrayMenuModel::TrayMenuModel(Sources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    Q_ASSERT(m_sources.appState && m_sources.settings && m_sources.watcher && m_sources.execution &&
             m_sources.hub && m_sources.promptSidebar);
    // Filled in here so that trigger() can call quit without testing for an empty function.
    if (!m_sources.quit)
        m_sources.quit = [] { QCoreApplication::quit(); };
    // Taken before the signal is connected, so the first new snapshot is compared with the real
    // state and not with a default one.
    m_queue = m_sources.execution->queueSnapshot();

    connect(m_sources.settings, &SettingsService::settingsChanged, this, &TrayMenuModel::changed);
    connect(m_sources.watcher, &WatchedFolderService::isRunningChanged, this, &TrayMenuModel::changed);
    connect(m_sources.appState, &AppState::sidebarSelectionChanged, this, &TrayMenuModel::changed);
    connect(m_sources.appState, &AppState::isCommandBarPresentedChanged, this, &TrayMenuModel::changed);
    connect(m_sources.execution, &ExecutionService::queueSnapshotChanged, this,
            [this](const RunQueueSnapshot &snapshot) {
                // Both comparisons need the old snapshot, so they come before m_queue is replaced.
                // The signals come after it, because a slot that calls queueText() or entries()
                // must get the new counts. If pending goes from 3 to 2 and there is work before
                // and after, only queueTextChanged() is sent; when the work runs out, changed() is
                // sent instead, since the line itself has to go.
                const bool countsChanged =
                    snapshot.pending != m_queue.pending || snapshot.active != m_queue.active;
                const bool lineShownChanged = snapshot.hasWork() != m_queue.hasWork();
                m_queue = snapshot;
                if (lineShownChanged)
                    Q_EMIT changed();
                else if (countsChanged)
                    Q_EMIT queueTextChanged();
            });
    connect(m_sources.hub, &NotificationHub::posted, this,
            [this](const QString &name, const QUuid &object, NotificationHub::Scope scope) {
                // A pin change skips the mayChangePinned() test: a prompt pinned just now is not
                // in m_pinned yet, and the test could wrongly rule it out.
                if (name == NotificationHub::promptPinStatusDidChange ||
                    (name == NotificationHub::promptsDidChange && mayChangePinned(object, scope)))
                    reloadPinnedPrompts();
            });
}

TrayMenuModel::~TrayMenuModel() = default;

QString TrayMenuModel::quitText()
{
    return QStringLiteral("Quit ") + AppInfo::displayName();
}

QList<TrayMenuModel::Entry> TrayMenuModel::entries() const
{
    const AppSettings &settings = m_sources.settings->settings();
    QList<Entry> entries;

    Entry automation =
        makeEntry(Entry::Kind::toggle, QStringLiteral("automation"), QStringLiteral("Automation Enabled"),
                  settings.automationEnabled ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash"));
    automation.checked = settings.automationEnabled;
    entries << automation;

    // The separator belongs to the queue line and comes and goes with it; outside this condition,
    // an idle queue would leave two separators in a row.
    if (m_queue.hasWork()) {
        entries << separator();
        entries << makeEntry(Entry::Kind::text, QStringLiteral("queue"), queueText(),
                             QStringLiteral("tray.full"));
    }

    entries << separator();
    entries << makeEntry(Entry::Kind::heading, QStringLiteral("pinnedHeading"),
                         QStringLiteral("Pinned prompts"));
    if (m_pinned.isEmpty()) {
        entries << makeEntry(Entry::Kind::text, QStringLiteral("noPinnedPrompts"),
                             QStringLiteral("No pinned prompts yet"));
    } else {
        // first() requires a count no larger than the list, hence the smaller of the two numbers.
        for (const Prompt &prompt :
             m_pinned.first(std::min<qsizetype>(m_pinned.size(), maximumPinnedPrompts)))
            // A name from a package: escaped and with "&" doubled, as every menu shows one.
            entries << makeEntry(Entry::Kind::action, promptPrefix + UuidText::format(prompt.id),
                                 ShownText::menuText(prompt.name), QStringLiteral("text.alignleft"));
    }

    entries << separator();
    Entry sidebar = makeEntry(Entry::Kind::action, QStringLiteral("promptSidebar"),
                              settings.isPromptSidebarOpen ? QStringLiteral("Hide Prompt Sidebar")
                                                           : QStringLiteral("Show Prompt Sidebar"));
    sidebar.shortcut = settings.shortcut(AppShortcutID::togglePromptSidebar).menuShortcut();
    sidebar.shortcutText = settings.shortcut(AppShortcutID::togglePromptSidebar).displayText();
    entries << sidebar;

    // No mark on the current edge: the submenu only moves the sidebar.
    Entry edges =
        makeEntry(Entry::Kind::submenu, QStringLiteral("sidebarEdge"), QStringLiteral("Sidebar Edge"));
    // The raw value after the dot is what trigger() turns back into an edge, so the ids follow the
    // enum without a table of their own.
    for (const PromptSidebarEdge edge : {PromptSidebarEdge::left, PromptSidebarEdge::right})
        edges.children << makeEntry(Entry::Kind::action, QStringLiteral("sidebarEdge.") + rawValue(edge),
                                    title(edge));
    entries << edges;

    Entry commandBar =
        makeEntry(Entry::Kind::action, QStringLiteral("openCommandBar"), QStringLiteral("Open Command Bar"));
    commandBar.shortcut = settings.shortcut(AppShortcutID::showCommandBar).menuShortcut();
    commandBar.shortcutText = settings.shortcut(AppShortcutID::showCommandBar).displayText();
    entries << commandBar;
    entries << makeEntry(Entry::Kind::action, QStringLiteral("openMainWindow"),
                         QStringLiteral("Open Main Window"));
    entries << separator();
    entries << makeEntry(Entry::Kind::action, QStringLiteral("quit"), quitText());
    return entries;
}

std::optional<TrayMenuModel::Entry> TrayMenuModel::entry(const QString &id) const
{
    const QList<Entry> all = entries();
    for (const Entry &candidate : all) {
        // An empty id must find nothing, although the separators carry one. Children are searched
        // one level deep, so a submenu inside a submenu would not be found.
        if (!candidate.id.isEmpty() && candidate.id == id)
            return candidate;
        for (const Entry &child : candidate.children) {
            if (child.id == id)
                return child;
        }
    }
    return std::nullopt;
}

// Returns true whenever a reload might be needed; a needless reload costs a read, a missed one
// leaves the menu stale. With 3 prompts held the list is complete, so a change of a fourth,
// unpinned one returns false. With 8 held there may be a ninth pinned prompt that the menu does
// not know of, so the change of any prompt returns true.
bool TrayMenuModel::mayChangePinned(const QUuid &object, NotificationHub::Scope scope) const
{
    // A change of one prompt that is not among every pinned one the menu holds leaves the menu
    // as it is (a change of its pin is told apart): an editor's every save posts one.
    if (scope != NotificationHub::Scope::objectOnly || object.isNull() ||
        m_pinned.size() >= maximumPinnedPrompts)
        return true;
    return std::any_of(m_pinned.cbegin(), m_pinned.cend(),
                       [&](const Prompt &prompt) { return prompt.id == object; });
}

void TrayMenuModel::reloadPinnedPrompts()
{
    auto pinned = PromptRepository(m_sources.library).fetchPinnedPrompts(maximumPinnedPrompts);
    // A failed read empties the list instead of keeping the old one, so the menu then shows its
    // line for no pinned prompts.
    QList<Prompt> prompts = pinned ? *pinned : QList<Prompt>();
    if (prompts.size() > maximumPinnedPrompts)
        prompts.resize(maximumPinnedPrompts);
    m_pinned = prompts;
    // Sent even when the same prompts came back, so a slot directly connected to changed() must
    // not call this method, or the two would call each other without end.
    Q_EMIT changed();
}

void TrayMenuModel::trigger(const QString &id)
{
    // Headings, text lines and the submenu's own entry have ids too, so finding the entry is not
    // enough: it must also be actionable.
    const std::optional<Entry> chosen = entry(id);
    if (!chosen || !chosen->isActionable())
        return;
    if (id == QLatin1String("automation")) {
        setAutomationEnabled(!m_sources.settings->settings().automationEnabled);
    } else if (id.startsWith(promptPrefix)) {
        // For "prompt:" the first 7 characters are dropped and the rest is parsed; text that is no
        // UUID does nothing.
        if (const auto promptID = UuidText::parse(id.mid(promptPrefix.size())))
            openPinnedPrompt(*promptID);
    } else if (id == QLatin1String("promptSidebar")) {
        togglePromptSidebar();
    } else if (id.startsWith(QLatin1String("sidebarEdge."))) {
        // The prefix is 12 characters long, so "sidebarEdge.left" leaves "left". The dot keeps the
        // submenu's own id, "sidebarEdge", out of this branch.
        if (const auto edge = fromRawValue<PromptSidebarEdge>(id.mid(int(qstrlen("sidebarEdge.")))))
            setPromptSidebarEdge(*edge);
    } else if (id == QLatin1String("openCommandBar")) {
        m_sources.appState->openCommandBar();
    } else if (id == QLatin1String("openMainWindow")) {
        m_sources.appState->activateMainWindow();
    } else if (id == QLatin1String("quit")) {
        m_sources.quit();
    }
}

void TrayMenuModel::setAutomationEnabled(bool enabled)
{
    // Saved first, so the watcher reads the new switch when it rebuilds its streams.
    m_sources.settings->set(&AppSettings::automationEnabled, enabled);
    if (enabled)
        m_sources.watcher->reload();
    else
        m_sources.watcher->stop();
}

void TrayMenuModel::togglePromptSidebar()
{
    m_sources.appState->togglePromptSidebar();
}

void TrayMenuModel::setPromptSidebarEdge(PromptSidebarEdge edge)
{
    changePromptSidebarEdge(*m_sources.settings, *m_sources.promptSidebar, edge);
}

void TrayMenuModel::openPinnedPrompt(const QUuid &promptID)
{
    m_sources.appState->activateMainWindow();
    m_sources.appState->openPrompt(promptID);
}
