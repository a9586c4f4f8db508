#include "Views/Controls/SelectedRowLook.h"

#include "Views/Controls/CapsuleBadge.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SymbolView.h"
#include "Views/Style/ReadableColors.h"
#include "Views/Style/Theme.h"

void showRowSelected(QWidget &row, bool selected)
{
    const std::optional<QColor> color =
        selected ? std::optional<QColor>(ReadableColors::onAccentFill()) : std::optional<QColor>();
    for (ElidedLabel *label : row.findChildren<ElidedLabel *>())
        label->setColor(color);
    for (SymbolView *symbol : row.findChildren<SymbolView *>())
        symbol->setColor(color);
    // CapsuleBadge has no meta-object of its own: findChildren would take any widget for one.
    for (QWidget *child : row.findChildren<QWidget *>())
        if (auto *badge = dynamic_cast<CapsuleBadge *>(child))
            badge->setColor(color);
}
