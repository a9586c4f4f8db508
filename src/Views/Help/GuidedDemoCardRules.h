#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Style/Theme.h"

#include <QString>

// What a Guided Demos card shows for its demo, and how its status and button follow completion.
// Only gettingStarted has steps; the other demos are announcements.

struct GuidedDemoCardInfo {
    QString title;
    QString description;
    QString symbolName;
    ThemeColor tint = ThemeColor::blue;
    QString durationLabel;
};
GuidedDemoCardInfo guidedDemoCardInfo(GuidedDemoID demo);

struct GuidedDemoCardState {
    QString statusText;
    ThemeColor statusColor = ThemeColor::secondaryLabel;
    QString buttonTitle;
    // Filled in the accent colour; otherwise a plain bordered button.
    bool prominent = true;
    bool enabled = true;

    bool operator==(const GuidedDemoCardState &) const = default;
};
GuidedDemoCardState guidedDemoCardState(GuidedDemoID demo, bool completed);

// The overview's launcher button: "Restart" once the getting-started demo was completed.
QString guidedDemoLauncherButtonTitle(bool completed);
