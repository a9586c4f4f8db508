#pragma once

// What a screen reader reads of a widget tree: the accessible interfaces under a widget, as the
// AT-SPI bridge walks them (children through QAccessibleInterface::child, invisible ones skipped).
#include "Views/Style/ContrastRatio.h"
#include "Views/Style/Theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QTest>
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

// The words a button shows, as a reader would need them: mnemonic marks and a trailing ellipsis
// dropped.
inline QString shownWords(const QString &text)
{
    QString words = text;
    words.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    words.remove(QLatin1Char('&'));
    words.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    words.remove(QChar(0x2026));
    if (words.endsWith(QStringLiteral("...")))
        words.chop(3);
    return words.trimmed();
}

// Whether no ancestor cuts `widget` (a scroll area's viewport, a collapsing section).
inline bool shownWhole(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const QRect own(widget->mapTo(window, QPoint(0, 0)), widget->size());
    QRect shown = own;
    for (const QWidget *above = widget->parentWidget(); above && above != window;
         above = above->parentWidget())
        shown &= QRect(above->mapTo(window, QPoint(0, 0)), above->size());
    return shown == own && window->rect().contains(own);
}

// What the keyboard's place looks like on `widget`: the pixels that change when it takes the
// focus, in it and around it (a ring may frame the field's box), and how far they stand out from what was
// there before. A ring that reads has at least as many pixels of 3:1 or more as half its own outline (a text
// cursor alone is far fewer).
struct FocusLook {
    int strongPixels = 0;
    int changedPixels = 0;
    double bestContrast = 1;
    int needed = 0;
};

inline FocusLook focusLook(QWidget *widget)
{
    FocusLook look;
    QWidget *window = widget->window();
    const QRect area = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size()).adjusted(-12, -12, 12, 12) &
                       window->rect();
    look.needed = widget->width() + widget->height();
    if (QWidget *now = QApplication::focusWidget(); now && now != widget)
        now->clearFocus();
    widget->clearFocus();
    QApplication::processEvents();
    const QImage before = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage after = window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    widget->clearFocus();
    if (before.size() != after.size())
        return look;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const QRgb old = before.pixel(x, y);
            const QRgb now = after.pixel(x, y);
            if (old == now)
                continue;
            ++look.changedPixels;
            const double contrast = contrastRatio(QColor(old), QColor(now));
            look.bestContrast = std::max(look.bestContrast, contrast);
            if (contrast >= 3.0)
                ++look.strongPixels;
        }
    }
    return look;
}

// "<class> '<name>': <fault>" for each control under `root` that shows no focus ring of at least
// 3:1 against what it covers, in the scheme shown. Needs the window active (else it finds nothing);
// moves the focus through every control and gives it back.
inline QStringList focusRingFaultsShown(QWidget *root)
{
    QStringList found;
    QList<QPointer<QWidget>> focusable;
    walk(root, [&](QAccessibleInterface *node) {
        if (auto *widget = qobject_cast<QWidget *>(node->object());
            widget && node->state().focusable && widget->isEnabled() && widget->isVisible() &&
            (widget->focusPolicy() & Qt::TabFocus))
            focusable.append(widget);
    });
    QWidget *window = root->window();
    if (!window->isActiveWindow())
        return found;
    const QPointer<QWidget> had = QApplication::focusWidget();
    for (const QPointer<QWidget> &widget : std::as_const(focusable)) {
        if (!widget || !widget->isVisible() || widget->width() < 4 || widget->height() < 4)
            continue;
        // Only what is shown whole is measured: a control cut by a scroll area moves when focused.
        if (!shownWhole(widget))
            continue;
        const FocusLook look = focusLook(widget);
        if (look.strongPixels < look.needed) {
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
            found.append(QString::fromLatin1(widget->metaObject()->className()) + u'#' +
                         widget->objectName() + QStringLiteral(" '") +
                         (node ? node->text(QAccessible::Name) : QString()) +
                         QStringLiteral("': focus ring of %1 px at 3:1 or more (needs %2; %3 px change, best "
                                        "%4:1)")
                             .arg(look.strongPixels)
                             .arg(look.needed)
                             .arg(look.changedPixels)
                             .arg(look.bestContrast, 0, 'f', 2));
        }
    }
    if (had)
        had->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    return found;
}

// The same in light and in dark: the application's palette switched for the check and put back.
inline QStringList focusRingFaults(QWidget *root)
{
    const ColorScheme shown = Theme::currentScheme();
    QStringList found;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        if (Theme::currentScheme() != scheme) {
            QApplication::setPalette(Theme::palette(scheme));
            QApplication::processEvents();
        }
        const QString suffix =
            scheme == ColorScheme::light ? QStringLiteral(" (light)") : QStringLiteral(" (dark)");
        for (const QString &fault : focusRingFaultsShown(root))
            found.append(fault + suffix);
    }
    if (Theme::currentScheme() != shown) {
        QApplication::setPalette(Theme::palette(shown));
        QApplication::processEvents();
    }
    return found;
}

// "<class> '<name>': <fault>" for each element a reader would find without a real role, or, where
// it can take the focus or act, without a name or with only the filler role; for each button
// that keeps an on/off state a reader is not told (neither checkable, expandable nor selectable);
// for each control whose shown value a reader is not told (a button's words in neither its name
// nor its description, a combo box whose value, or the item its list selects, is not the text it
// shows); and, in a window that has
// the keyboard, each control without a focus ring of 3:1 in light or in dark (focusRingFaults).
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
        if (button) {
            const QString shown = shownWords(button->text());
            const QString told = node->text(QAccessible::Name) + u'\n' + node->text(QAccessible::Description);
            if (!shown.isEmpty() && !told.contains(shown, Qt::CaseInsensitive))
                found.append(what + QStringLiteral(": shows '%1', not told").arg(shown));
        }
        if (const auto *combo = qobject_cast<const QComboBox *>(object)) {
            if (node->text(QAccessible::Value) != combo->currentText())
                found.append(what + QStringLiteral(": shows '%1', tells '%2'")
                                        .arg(combo->currentText(), node->text(QAccessible::Value)));
            // A reader reads the chosen entry from the box's list too: its selected item.
            QStringList selected;
            bool listed = false;
            for (int i = 0; i < node->childCount(); ++i) {
                QAccessibleInterface *list = node->child(i);
                if (!list || list->role() != QAccessible::List)
                    continue;
                listed = true;
                for (int row = 0; row < list->childCount(); ++row) {
                    QAccessibleInterface *item = list->child(row);
                    if (item && item->state().selected)
                        selected.append(item->text(QAccessible::Name));
                }
            }
            if (listed && combo->currentIndex() >= 0 && selected != QStringList{combo->currentText()})
                found.append(what + QStringLiteral(": shows '%1', its list selects '%2'")
                                        .arg(combo->currentText(), selected.join(QStringLiteral("', '"))));
        }
    });
    found += focusRingFaults(root);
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
