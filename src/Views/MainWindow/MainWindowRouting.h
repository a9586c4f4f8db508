#pragma once

#include "Services/Shell/SidebarSection.h"

#include <QString>

// Which screens stand in the main window's columns, as plain functions of the selected section
// and of what the section's model has selected. The window draws from these; tests read them.
namespace MainWindowRouting {

// The dashboard, help and settings show the sidebar and one full-width screen; every other
// section shows a list between them.
bool usesTwoColumnLayout(const SidebarSection &section);

// The screen of the list column.
enum class ListColumn { none, prompts, aiProfiles, snippets, triggers, runHistory };
ListColumn listColumn(const SidebarSection &section);

// A screen of the detail area. Each kind is one branch: moving between items of the same kind
// keeps the screen and hands it the new item; any other change builds the new kind's screen.
enum class DetailKind {
    none,         // an empty view
    promptEditor, // the selected prompt
    promptEmpty,
    aiProfileDetail, // decides its own empty state
    snippetEditor,   // the selected snippet
    snippetEmpty,
    triggerDetail, // decides its own empty state
    runLoading,    // the selected run is being read
    runDetail,     // the selected run
    runEmpty,
    dashboard,
    help,
    settings,
};

// The kind, and for an empty state its symbol, title and message.
struct DetailRoute {
    DetailKind kind = DetailKind::none;
    QString symbol;
    QString title;
    QString message;

    bool operator==(const DetailRoute &) const = default;
};

// What the routing reads of the window's models.
struct DetailModelState {
    bool hasSelectedPrompt = false; // selected and in the shown list (a search may hide it)
    bool hasSelectedSnippet = false;
    bool isLoadingSelectedRun = false;
    bool hasSelectedRun = false;
};

// The detail column of the three-column layout (and beside the list in the minified one): an
// empty view for the two-column sections.
DetailRoute detailColumn(const SidebarSection &section, const DetailModelState &state);
// The full-width screen of the two-column layout: an empty view for every other section.
DetailRoute standaloneDetail(const SidebarSection &section);
// What the window's detail area shows for the section: one of the two above.
DetailRoute detail(const SidebarSection &section, const DetailModelState &state);

} // namespace MainWindowRouting
