/*
 * Maps each sidebar colour role to a colour asked of the theme for the given widget at every call.
 * Nothing is stored here.
 */
#include "Views/PromptSidebar/SidebarPalette.h"

#include "Views/Style/Theme.h"

QColor SidebarPalette::color(const QWidget *widget, SidebarColor entry)
{
    // Borders and dividers share the separator colour and differ only in the opacity passed here,
    // 0.65 to 0.75.
    const auto separatorAt = [widget](qreal opacity) {
        return Theme::faded(Theme::colorFor(widget, ThemeColor::separator), opacity);
    };
    switch (entry) {
    case SidebarColor::panelBackground:
        return Theme::colorFor(widget, ThemeColor::windowBackground);
    case SidebarColor::panelBorder:
    case SidebarColor::divider:
        return separatorAt(0.75);
    case SidebarColor::cardBackground:
    case SidebarColor::fieldBackground:
        return Theme::colorFor(widget, ThemeColor::controlBackground);
    case SidebarColor::cardBorder:
        return separatorAt(0.65);
    case SidebarColor::fieldBorder:
        return separatorAt(0.7);
    case SidebarColor::primaryText:
        return Theme::colorFor(widget, ThemeColor::label);
    case SidebarColor::secondaryText:
        return Theme::colorFor(widget, ThemeColor::secondaryLabel);
    case SidebarColor::tertiaryText:
        return Theme::colorFor(widget, ThemeColor::tertiaryLabel);
    case SidebarColor::accent:
        return Theme::colorFor(widget, ThemeColor::accent);
    }
    // Every enumerator returns above, so only a value outside the enum gets here, and its result
    // is an invalid QColor.
    return {};
}
