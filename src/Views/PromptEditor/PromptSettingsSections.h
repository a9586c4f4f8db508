#pragma once

struct ViewEnvironment;
class PromptDetailView;

// Fills the editor's three cards and its triggers slot with the settings sections, each over the
// editor's controller and the collaborators the environment holds: the AI profile section and the
// prompt text (card 1), the attachments (card 2), Run Behavior (card 3), the triggers using the
// prompt. A section whose collaborators the environment lacks (no library, no file chooser, no
// navigation state) is left out. Call it before the first prompt is handed to the editor, so the
// sections' lists load with it.
namespace PromptSettingsSections {

void install(PromptDetailView &editor, const ViewEnvironment &environment);

} // namespace PromptSettingsSections
