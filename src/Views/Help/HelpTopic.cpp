/*
 * Gives every help topic a fixed English title through one stateless switch.
 */
#include "Views/Help/HelpTopic.h"

QString helpTopicTitle(HelpTopic topic)
{
    // There is no default label, so a compiler that checks enum switches can point out a topic
    // added without a title.
    switch (topic) {
    case HelpTopic::overview:
        return QStringLiteral("Overview");
    case HelpTopic::guidedDemos:
        return QStringLiteral("Guided Demos");
    case HelpTopic::prompts:
        return QStringLiteral("Prompts");
    case HelpTopic::profiles:
        return QStringLiteral("AI Profiles");
    case HelpTopic::variables:
        return QStringLiteral("Variables");
    case HelpTopic::snippets:
        return QStringLiteral("Snippets");
    case HelpTopic::artifacts:
        return QStringLiteral("Artifacts");
    case HelpTopic::chaining:
        return QStringLiteral("Chaining");
    case HelpTopic::triggers:
        return QStringLiteral("Triggers");
    case HelpTopic::history:
        return QStringLiteral("History");
    case HelpTopic::safetyAndLegal:
        return QStringLiteral("Safety & Legal");
    }
    // Reached only by a value outside the enumerators, which gets a null string.
    return QString();
}
