/*
 * Works out which avatar a prompt row gets, its detail line and its spoken label, and whether two
 * rows present the same thing. The detail line and the spoken label both start from `detailText`,
 * and `presentsSame` compares through it too.
 */
#include "Views/Prompts/PromptRowContent.h"

#include "Utilities/UnicodeText.h"

#include <QStringList>

PromptRowContent::Avatar PromptRowContent::avatarKind(const PromptRowContent &content)
{
    if (!content.project)
        return Avatar::generic;
    return content.showsProjectIcon ? Avatar::project : Avatar::none;
}

QString PromptRowContent::detailText(const Prompt &prompt)
{
    return prompt.description.isEmpty() ? prompt.promptText : prompt.description;
}

bool PromptRowContent::presentsSame(const PromptRowContent &a, const PromptRowContent &b)
{
    // The details are compared as shown: with the same non-empty description on both sides, a
    // changed prompt text still counts as the same.
    return a.prompt.id == b.prompt.id && a.prompt.name == b.prompt.name &&
           a.prompt.isPinned == b.prompt.isPinned && detailText(a.prompt) == detailText(b.prompt) &&
           a.project == b.project && a.projectName == b.projectName &&
           a.showsProjectIcon == b.showsProjectIcon && a.showsProjectName == b.showsProjectName;
}

QString PromptRowContent::accessibilityLabelText(const PromptRowContent &content)
{
    QStringList parts;
    parts.append(content.prompt.name.isEmpty() ? QStringLiteral("Untitled prompt") : content.prompt.name);
    if (content.prompt.isPinned)
        parts.append(QStringLiteral("pinned"));
    if (content.showsProjectName)
        parts.append(QStringLiteral("project ") + content.projectName);
    // A description of blanks alone still wins over the prompt text in `detailText`, then trims to
    // nothing and adds no part.
    const QString detail = UnicodeText::trimmed(detailText(content.prompt));
    if (!detail.isEmpty())
        parts.append(detail);
    return parts.join(QStringLiteral(", "));
}
