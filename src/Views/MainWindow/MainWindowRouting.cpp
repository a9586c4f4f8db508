/*
 * Maps a sidebar section, plus flags about what its model has selected, to the screens of the
 * window's columns. The functions keep no state and change nothing, so they can be called again
 * after each change. The detail function first asks usesTwoColumnLayout and then hands over to
 * standaloneDetail or detailColumn, so these have to agree on which sections are full-width.
 * Routes for empty states carry a symbol and texts, while other routes carry only a kind.
 */
#include "Views/MainWindow/MainWindowRouting.h"

namespace MainWindowRouting {

using Kind = SidebarSection::Kind;

// With no default label, compilers that check enum switches can point here when a Kind is added.
// The return after the switch serves only a value outside the enum, which then counts as
// three-column.
bool usesTwoColumnLayout(const SidebarSection &section)
{
    switch (section.kind()) {
    case Kind::dashboard:
    case Kind::help:
    case Kind::settings:
        return true;
    case Kind::allPrompts:
    case Kind::project:
    case Kind::aiProfiles:
    case Kind::snippets:
    case Kind::triggers:
    case Kind::runHistory:
        return false;
    }
    return false;
}

ListColumn listColumn(const SidebarSection &section)
{
    switch (section.kind()) {
    case Kind::allPrompts:
    case Kind::project:
        return ListColumn::prompts;
    case Kind::aiProfiles:
        return ListColumn::aiProfiles;
    case Kind::snippets:
        return ListColumn::snippets;
    case Kind::triggers:
        return ListColumn::triggers;
    case Kind::runHistory:
        return ListColumn::runHistory;
    case Kind::dashboard:
    case Kind::help:
    case Kind::settings:
        return ListColumn::none;
    }
    return ListColumn::none;
}

// A flag counts only in its own section: for snippets, hasSelectedPrompt is not read. In the run
// history, isLoadingSelectedRun and hasSelectedRun both true give runLoading, and runEmpty needs
// both false.
DetailRoute detailColumn(const SidebarSection &section, const DetailModelState &state)
{
    switch (section.kind()) {
    case Kind::allPrompts:
    case Kind::project:
        if (state.hasSelectedPrompt)
            return {DetailKind::promptEditor, {}, {}, {}};
        return {DetailKind::promptEmpty, QStringLiteral("text.alignleft"), QStringLiteral("Select a prompt"),
                QStringLiteral("Pick one from the list, or press Ctrl+N to create a new prompt.")};
    case Kind::aiProfiles:
        return {DetailKind::aiProfileDetail, {}, {}, {}};
    case Kind::snippets:
        if (state.hasSelectedSnippet)
            return {DetailKind::snippetEditor, {}, {}, {}};
        return {DetailKind::snippetEmpty, QStringLiteral("curlybraces"), QStringLiteral("Select a snippet"),
                QStringLiteral("Pick one from the list, or add a reusable text block for prompts.")};
    case Kind::triggers:
        return {DetailKind::triggerDetail, {}, {}, {}};
    case Kind::runHistory:
        // The loading state wins even over a run that is already there: it is the previous one.
        if (state.isLoadingSelectedRun)
            return {DetailKind::runLoading, {}, {}, {}};
        if (state.hasSelectedRun)
            return {DetailKind::runDetail, {}, {}, {}};
        return {DetailKind::runEmpty, QStringLiteral("clock"), QStringLiteral("Select a run"),
                QStringLiteral("Choose a run from the list to see its output and transcript.")};
    case Kind::dashboard:
    case Kind::help:
    case Kind::settings:
        return {};
    }
    return {};
}

DetailRoute standaloneDetail(const SidebarSection &section)
{
    switch (section.kind()) {
    case Kind::dashboard:
        return {DetailKind::dashboard, {}, {}, {}};
    case Kind::help:
        return {DetailKind::help, {}, {}, {}};
    case Kind::settings:
        return {DetailKind::settings, {}, {}, {}};
    // Each section with a list lands here and gets the default route, kind none with empty
    // strings.
    default:
        return {};
    }
}

DetailRoute detail(const SidebarSection &section, const DetailModelState &state)
{
    return usesTwoColumnLayout(section) ? standaloneDetail(section) : detailColumn(section, state);
}

} // namespace MainWindowRouting
