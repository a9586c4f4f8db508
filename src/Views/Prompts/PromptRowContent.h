#pragma once

#include "Models/Project.h"
#include "Models/Prompt.h"

#include <QString>

#include <optional>

// What one row of the prompt list presents, and the texts made from it: the list's model reads
// them for assistive technology, the row widget paints them.
struct PromptRowContent {
    Prompt prompt;
    std::optional<Project> project; // the prompt's project when it is loaded
    QString projectName;            // "Unknown" when it is not
    bool showsProjectIcon = false;
    bool showsProjectName = false;

    enum class Avatar { none, project, generic };

    // The project's avatar in All Prompts, the generic tile whenever the project is not loaded,
    // else none.
    static Avatar avatarKind(const PromptRowContent &content);
    // The description when it is not empty (spaces count), else the prompt text.
    static QString detailText(const Prompt &prompt);
    // Whether the two rows look and read the same: only the fields a row presents count, so a
    // save that changed none of them (the text past its start, the time of the change) leaves
    // the row as it is drawn.
    static bool presentsSame(const PromptRowContent &a, const PromptRowContent &b);
    // Name ("Untitled prompt" when empty), "pinned", "project <name>" and the detail trimmed,
    // joined by ", ", leaving out what does not apply.
    static QString accessibilityLabelText(const PromptRowContent &content);
    static QString accessibilityHint() { return QStringLiteral("Opens the prompt editor"); }
};
