#include "Services/Shell/PanelPlacement.h"

#include <QtMath>

#include <algorithm>

namespace PanelPlacement {

QPoint commandBarOrigin(const QRect &available, const QSize &panelSize)
{
    // QRect::right() and bottom() stop one pixel short of the edge, so work from x/width and
    // y/height. With y growing downwards the free height's 40 % share goes above the panel.
    const double x = available.x() + (available.width() - panelSize.width()) / 2.0;
    const double y = available.y() + (available.height() - panelSize.height()) * 0.4;
    return {qFloor(x + 0.5), qFloor(y + 0.5)};
}

QRect promptSidebarFrame(const QRect &available, PromptSidebarEdge edge)
{
    const int height = std::min(available.height(), promptSidebarMaximumHeight);
    const int x = edge == PromptSidebarEdge::left ? available.x()
                                                  : available.x() + available.width() - promptSidebarWidth;
    const int y = available.y() + available.height() - height;
    return {x, y, promptSidebarWidth, height};
}

} // namespace PanelPlacement
