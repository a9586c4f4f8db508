/*
 * Builds the text key by which the presenter tells one sheet from another.
 */
#include "Views/Projects/ProjectDetailsSheetState.h"

#include "Utilities/UuidText.h"

QString ProjectDetailsSheetState::id() const
{
    return (kind == Kind::create ? QStringLiteral("create-") : QStringLiteral("edit-")) +
           UuidText::format(project.id);
}
