#pragma once

class QScrollArea;
class QString;
class QWidget;

// The scrolling column under an editor's header. The vertical bar is always shown so the column's
// width does not jump while its content grows; the area is no tab stop of its own and keeps the
// focused control in view. `name` prefixes the object names ("<name>ScrollArea",
// "<name>Sections"); `label` is what a screen reader calls the area.
struct EditorScrollColumn {
    QScrollArea *area = nullptr;
    // The widget the column's sections go on; the area shows it once the caller calls setWidget.
    QWidget *sections = nullptr;

    static EditorScrollColumn make(const QString &name, const QString &label, QWidget *parent);
};
