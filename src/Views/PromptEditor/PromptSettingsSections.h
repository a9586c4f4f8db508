#pragma once

#include "Utilities/Part.h"

class AccessibilityAnnouncer;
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
// text (card 1), the attachments (card 2), Run Behavior (card 3), the triggers using the prompt.
// Call it before the first prompt is handed to the editor, so the sections' lists load with it.
namespace PromptSettingsSections {

// What the sections are built over; every part outlives the editor.
struct Sources {
    Part<AIProfileAvailabilityService> profileAvailability;
    Part<GuidedDemoManager> guidedDemo;
    // The prompts and snippets the text's completions offer.
    Part<PromptsViewModelInterface> prompts;
    Part<SnippetsViewModel> snippets;
    SharedPart<DatabasePool> library;
    Part<FileSelectionPanel> fileSelection;
    Part<AppState> appState;
    // Tells a screen reader why a file was not attached.
    Part<AccessibilityAnnouncer> announcer;
};

void install(PromptDetailView &editor, const Sources &sources);

} // namespace PromptSettingsSections
