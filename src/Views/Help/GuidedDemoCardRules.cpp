/*
 * Turns a demo, and whether it was completed, into the texts, symbol names and theme colours its
 * card and the launcher show; nothing is remembered, so a widget must ask again when completion
 * changes.
 */
#include "Views/Help/GuidedDemoCardRules.h"

GuidedDemoCardInfo guidedDemoCardInfo(GuidedDemoID demo)
{
    switch (demo) {
    case GuidedDemoID::gettingStarted:
        return {QStringLiteral("Getting Started"), QStringLiteral("Complete your first prompt run."),
                QStringLiteral("sparkles"), ThemeColor::green, QStringLiteral("~2 minutes")};
    case GuidedDemoID::promptSearch:
        return {QStringLiteral("Prompt Search"),
                QStringLiteral("Learn the fastest way to find and run prompts."),
                QStringLiteral("magnifyingglass"), ThemeColor::blue, QStringLiteral("~1 minute")};
    case GuidedDemoID::sidebarWorkflow:
        return {QStringLiteral("Sidebar Workflow"), QStringLiteral("Run prompts directly from the sidebar."),
                QStringLiteral("sidebar.right"), ThemeColor::purple, QStringLiteral("~2 minutes")};
    }
    // Reached only by a value outside the three cases, which all return; the result has empty
    // texts and the default blue tint.
    return {};
}

GuidedDemoCardState guidedDemoCardState(GuidedDemoID demo, bool completed)
{
    // Tested before completion, so an announcement stays disabled even if it is reported as
    // completed.
    if (demo != GuidedDemoID::gettingStarted)
        return {QStringLiteral("Coming soon"), ThemeColor::orange, QStringLiteral("Coming Soon"), false,
                false};
    if (completed)
        return {QStringLiteral("Completed"), ThemeColor::green, QStringLiteral("Restart"), true, true};
    return {QStringLiteral("Available"), ThemeColor::secondaryLabel, QStringLiteral("Start"), true, true};
}

QString guidedDemoLauncherButtonTitle(bool completed)
{
    return completed ? QStringLiteral("Restart") : QStringLiteral("Start");
}
