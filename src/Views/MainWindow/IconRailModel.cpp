/*
 * Builds the rail's fixed content as plain values, with no widgets and no stored state. Each
 * result depends on the argument alone, so a caller must ask again when the selection or the
 * automation setting changes. Projects have no entry in either group.
 */
#include "Views/MainWindow/IconRailModel.h"

namespace IconRailModel {

using Kind = SidebarSection::Kind;

QList<SectionButton> libraryGroup()
{
    // Each bare Kind converts to the SidebarSection that its button stands for.
    return {
        {QStringLiteral("Dashboard"), QStringLiteral("rectangle.grid.2x2"), Kind::dashboard},
        {QStringLiteral("All Prompts"), QStringLiteral("tray.full"), Kind::allPrompts},
        {QStringLiteral("Triggers"), QStringLiteral("bolt"), Kind::triggers},
        {QStringLiteral("Snippets"), QStringLiteral("curlybraces"), Kind::snippets},
    };
}

QList<SectionButton> configurationGroup()
{
    return {
        {QStringLiteral("Settings"), QStringLiteral("gearshape"), Kind::settings},
        {QStringLiteral("AI Profiles"), QStringLiteral("cpu"), Kind::aiProfiles},
        {QStringLiteral("Run History"), QStringLiteral("list.bullet.rectangle"), Kind::runHistory},
        {QStringLiteral("Help"), QStringLiteral("questionmark.circle"), Kind::help},
    };
}

QString selectionValue(bool selected)
{
    return selected ? QStringLiteral("Selected") : QString();
}

FolderWatchingSwitch folderWatchingSwitch(bool automationEnabled)
{
    FolderWatchingSwitch look;
    look.on = automationEnabled;
    look.symbol = automationEnabled ? QStringLiteral("bolt.fill") : QStringLiteral("bolt.slash");
    // The tooltip and hint name what a press will do, while the symbol and value give the present
    // state: with automation on, the value is "On" but the tooltip reads "Pause folder watching".
    look.toolTip = automationEnabled ? QStringLiteral("Pause folder watching")
                                     : QStringLiteral("Resume folder watching");
    look.accessibleLabel = QStringLiteral("Folder watching");
    look.accessibleValue = automationEnabled ? QStringLiteral("On") : QStringLiteral("Off");
    look.accessibleHint = automationEnabled ? QStringLiteral("Pauses folder watching")
                                            : QStringLiteral("Resumes folder watching");
    return look;
}

} // namespace IconRailModel
