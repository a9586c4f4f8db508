#pragma once

// What a screen reader reads of a widget tree: the accessible interfaces under a widget, as the
// AT-SPI bridge walks them (children through QAccessibleInterface::child, invisible ones skipped).
#include <QAbstractButton>
#include <QAccessible>
#include <QStringList>
#include <QWidget>

namespace AccessibleTree {

inline void walk(QAccessibleInterface *node, const std::function<void(QAccessibleInterface *)> &visit,
                 int depth = 0)
{
    if (!node || depth > 40 || node->state().invisible)
        return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), visit, depth + 1);
}

inline void walk(QWidget *root, const std::function<void(QAccessibleInterface *)> &visit)
{
    walk(QAccessible::queryAccessibleInterface(root), visit);
}

// "<class> '<name>': <fault>" for each element a reader would find without a real role, or, where
// it can take the focus or act, without a name or with only the filler role; and for each button
// that keeps an on/off state a reader is not told (neither checkable, expandable nor selectable).
inline QStringList faults(QWidget *root)
{
    QStringList found;
    walk(root, [&](QAccessibleInterface *node) {
        const QObject *object = node->object();
        const QString what =
            QString::fromLatin1(object ? object->metaObject()->className() : "item") +
            (object ? QLatin1Char('#') + object->objectName() : QString()) +
            (object && object->parent()
                 ? QStringLiteral(" in ") + QString::fromLatin1(object->parent()->metaObject()->className())
                 : QString()) +
            QStringLiteral(" '") + node->text(QAccessible::Name) + QLatin1Char('\'');
        if (node->role() == QAccessible::NoRole)
            found.append(what + QStringLiteral(": no role"));
        const bool acts = node->state().focusable ||
                          (node->actionInterface() && !node->actionInterface()->actionNames().isEmpty());
        if (acts && node->text(QAccessible::Name).trimmed().isEmpty() &&
            node->role() != QAccessible::ScrollBar && node->role() != QAccessible::Cell &&
            node->role() != QAccessible::ListItem && node->role() != QAccessible::ColumnHeader &&
            node->role() != QAccessible::RowHeader)
            found.append(what + QStringLiteral(": no name"));
        if (node->state().focusable && node->role() == QAccessible::Client)
            found.append(what + QStringLiteral(": only the filler role"));
        const auto *button = qobject_cast<const QAbstractButton *>(object);
        const QAccessible::State state = node->state();
        if (button && button->isCheckable() && !state.checkable && !state.expandable && !state.selectable)
            found.append(what + QStringLiteral(": its state is not told"));
    });
    return found;
}

// The first element under `root` whose object is `object`.
inline QAccessibleInterface *find(QWidget *root, const QObject *object)
{
    QAccessibleInterface *match = nullptr;
    walk(root, [&](QAccessibleInterface *node) {
        if (!match && node->object() == object)
            match = node;
    });
    return match;
}

} // namespace AccessibleTree
