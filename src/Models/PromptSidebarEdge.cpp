/*
 * Gives each sidebar edge the English word under which it is shown.
 */
#include "Models/PromptSidebarEdge.h"

QString title(PromptSidebarEdge edge)
{
    switch (edge) {
    case PromptSidebarEdge::left:
        return QStringLiteral("Left");
    case PromptSidebarEdge::right:
        return QStringLiteral("Right");
    }
    return QString();
}
