#pragma once

#include "Services/Shell/SidebarSection.h"

#include <QList>
#include <QString>

// What the icon rail of the minified main window shows, apart from the projects: its section
// buttons in rail order and the look of its folder-watching switch.
namespace IconRailModel {

struct SectionButton {
    QString title; // also the tooltip and the accessible name
    QString symbol;
    SidebarSection section;

    bool operator==(const SectionButton &) const = default;
};

// Above the projects: Dashboard, All Prompts, Triggers, Snippets.
QList<SectionButton> libraryGroup();
// Below the projects: Settings, AI Profiles, Run History, Help.
QList<SectionButton> configurationGroup();

// The accessible value of a rail button.
QString selectionValue(bool selected);

// The folder-watching switch, drawn from the settings' automationEnabled alone (not from whether
// the watcher runs): automation on without any folder trigger still shows "on".
struct FolderWatchingSwitch {
    bool on = false;
    QString symbol;
    QString toolTip;
    QString accessibleLabel;
    QString accessibleValue;
    QString accessibleHint;

    bool operator==(const FolderWatchingSwitch &) const = default;
};
FolderWatchingSwitch folderWatchingSwitch(bool automationEnabled);

} // namespace IconRailModel
