/*
 * Creates a scroll area and a separate widget for its content, both configured but not yet joined,
 * so the caller can fill the sections before handing them to the area.
 */
#include "Views/Controls/EditorScrollColumn.h"

#include "Views/Style/Accessibility.h"
#include "Views/Style/FocusVisibility.h"

#include <QScrollArea>
#include <QString>

EditorScrollColumn EditorScrollColumn::make(const QString &name, const QString &label, QWidget *parent)
{
    EditorScrollColumn column;
    column.area = new QScrollArea(parent);
    column.area->setObjectName(name + QStringLiteral("ScrollArea"));
    column.area->setFrameShape(QFrame::NoFrame);
    // The sections follow the viewport's width, which matters because no horizontal bar is there
    // to reach overflow.
    column.area->setWidgetResizable(true);
    column.area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column.area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    column.area->setFocusPolicy(Qt::NoFocus);
    FocusVisibility::keepInView(column.area);
    Accessibility::setLabel(column.area, label);
    column.sections = new QWidget(column.area);
    column.sections->setObjectName(name + QStringLiteral("Sections"));
    return column;
}
