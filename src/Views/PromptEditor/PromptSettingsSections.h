#pragma once

#include <memory>

class AIProfileAvailabilityService;
class AppState;
class DatabasePool;
class FileSelectionPanel;
class GuidedDemoManager;
class PromptDetailView;
class PromptsViewModelInterface;
class SnippetsViewModel;

// Fills the editor's three cards and its triggers slot with the settings sections, each over the
// editor's controller and the collaborators in `sources`: the AI profile section and the prompt
// text (card 1), the attachments (card 2), Run Behavior (card 3), the triggers using the prompt. A
// section whose collaborators are missing (no library, no file chooser, no navigation state) is
// left out. Call it before the first prompt is handed to the editor, so the
// sections' lists load with it.
namespace PromptSettingsSections {

// What the sections are built over; every pointer outlives the editor.
struct Sources {
    AIProfileAvailabilityService *profileAvailability = nullptr;
    GuidedDemoManager *guidedDemo = nullptr;
    // The prompts and snippets the text's completions offer.
    PromptsViewModelInterface *prompts = nullptr;
    SnippetsViewModel *snippets = nullptr;
    std::shared_ptr<DatabasePool> library;
    FileSelectionPanel *fileSelection = nullptr;
    AppState *appState = nullptr;
};

void install(PromptDetailView &editor, const Sources &sources);

} // namespace PromptSettingsSections
