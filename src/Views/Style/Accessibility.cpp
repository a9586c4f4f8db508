/*
 * Stores accessibility facts as dynamic properties on widgets and reports them through a custom
 * QAccessibleWidget interface. Each setter that adds such a mark first ensures that the factory is
 * installed, then writes the property, and on the first mark discards an interface Qt made
 * earlier, so that the next query builds ours. The interface keeps no copy of these facts but
 * reads the properties on each request, so later changes need no new interface. Labels and hints
 * go straight to Qt's own accessible name and description.
 */
#include "Views/Style/Accessibility.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QVariant>
#include <QWidget>

namespace {

// For these properties, being present and being true are different things. A present but false
// mark still gives the widget our interface, and the setters use presence to tell a first call
// from a later one.
constexpr const char *valueProperty = "accessibilityValue";
constexpr const char *selectedProperty = "accessibilitySelected";
constexpr const char *expandedProperty = "accessibilityExpanded";
constexpr const char *hiddenProperty = "accessibilityHidden";
constexpr const char *roleProperty = "accessibilityRole";
// Set on a plain container that holds a hidden child: its interface leaves such children out.
constexpr const char *hidesChildrenProperty = "accessibilityHidesChildren";
// On a control that Qt's tree does not reach, and on the container that lists it instead.
constexpr const char *treeParentProperty = "accessibilityTreeParent";
constexpr const char *adoptsProperty = "accessibilityAdopts";

bool carriesOwnDescription(const QObject *object)
{
    // Tests presence, not truth, so a widget set back to not hidden or not selected keeps the same
    // interface.
    return object->property(valueProperty).isValid() || object->property(selectedProperty).isValid() ||
           object->property(expandedProperty).isValid() || object->property(hiddenProperty).isValid() ||
           object->property(roleProperty).isValid() || object->property(hidesChildrenProperty).isValid() ||
           object->property(treeParentProperty).isValid() || object->property(adoptsProperty).isValid();
}

QWidget *treeParentOf(const QWidget *widget)
{
    // Gives null when the property was never set, which callers read as not adopted.
    return qobject_cast<QWidget *>(widget->property(treeParentProperty).value<QObject *>());
}

bool isHiddenObject(const QObject *object)
{
    // An interface without a QObject passes null here and counts as shown.
    return object && object->property(hiddenProperty).toBool();
}

// A container of our own (its nearest Qt class is QWidget or QFrame) has only QAccessibleWidget's
// interface to lose; Qt's own controls keep theirs.
bool isPlainContainer(const QWidget *widget)
{
    // Walks up from the widget's own class to the first name that decides. SnippetRow is passed
    // over and its base QWidget gives true; a class derived from QLabel stops at QLabel and gives
    // false. The two exact names must be tested before the Q prefix, which they share. A class of
    // our own whose name began with Q would be taken for one of Qt's.
    for (const QMetaObject *meta = widget->metaObject(); meta; meta = meta->superClass()) {
        const QLatin1String name(meta->className());
        if (name == QLatin1String("QWidget") || name == QLatin1String("QFrame"))
            return true;
        if (name.startsWith(QLatin1Char('Q')))
            return false;
    }
    return false;
}

// Reports the value and selected state that the helper stores on the widget; buttons keep their
// press action. Other behaviour is QAccessibleWidget's.
class ElementAccessible final : public QAccessibleWidget {
public:
    explicit ElementAccessible(QWidget *widget) : QAccessibleWidget(widget, roleOf(widget))
    {
        // Makes Qt report the objects connected to the button's clicked signal as controlled by
        // it.
        if (qobject_cast<QAbstractButton *>(widget))
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(valueProperty).toString();
        QString text = QAccessibleWidget::text(t);
        // An accessible name set on the widget wins; a button without one is read by its visible
        // text.
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
                text = button->text();
        }
        // Not every bridge reads the value of a figure: without a description of its own, the
        // value is the description too.
        if (t == QAccessible::Description && text.isEmpty() &&
            !qobject_cast<const QAbstractButton *>(widget()))
            text = widget()->property(valueProperty).toString();
        return text;
    }

    // Read each time: a role or a hidden mark may come after the interface was made.
    QAccessible::Role role() const override { return roleOf(widget()); }

    QAccessibleInterface *parent() const override
    {
        // The counterpart of the adopted entries in shownChildren(): parent and child must name
        // each other, or a reader could go down to the control but not back up to its container.
        if (QWidget *adopter = treeParentOf(widget()))
            return QAccessible::queryAccessibleInterface(adopter);
        return QAccessibleWidget::parent();
    }

    // Hidden children are left out of the tree.
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override
    {
        // The list is built anew for each call, so childCount(), child() and indexOfChild() agree
        // with each other and with the current marks.
        const QList<QAccessibleInterface *> children = shownChildren();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The cast only matches the list's element type for the comparison; an interface that is
        // hidden or not a child gives -1.
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        const QVariant expanded = widget()->property(expandedProperty);
        // Presence makes the widget a disclosure and the value picks the side: false reports
        // expandable and collapsed, while a widget without the property reports neither.
        if (expanded.isValid()) {
            // A disclosure that keeps its openness as a checked state is read as expanded, not checked.
            state.expandable = true;
            state.expanded = expanded.toBool();
            state.collapsed = !expanded.toBool();
        } else if (const auto *button = qobject_cast<const QAbstractButton *>(widget());
                   button && button->isCheckable() && role() != QAccessible::PageTab) {
            // (A tab's choice is its selected state.)
            state.checkable = true;
            state.checked = button->isChecked();
        }
        // Selectable is reported even while the value is false, so a reader can tell an unselected
        // item from one that cannot be selected.
        if (widget()->property(selectedProperty).isValid()) {
            state.selectable = true;
            state.selected = widget()->property(selectedProperty).toBool();
        }
        if (widget()->property(hiddenProperty).toBool())
            state.invisible = true;
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // A disabled button offers no press, in step with doAction(), which ignores one.
        if (qobject_cast<QAbstractButton *>(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == pressAction()) {
            // For a button the press ends here, enabled or not. click() acts like a user's click,
            // so it toggles a checkable button and emits the usual signals. Other actions, and a
            // press on a widget that is no button, go to QAccessibleWidget.
            if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
                if (button->isEnabled())
                    button->click();
                return;
            }
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    QList<QAccessibleInterface *> shownChildren() const
    {
        QList<QAccessibleInterface *> children;
        // What a hidden widget holds is hidden with it.
        if (isHiddenObject(widget()))
            return children;
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (child && !isHiddenObject(child->object()))
                children.append(child);
        }
        // The mark on the container spares other widgets a search through all their descendants.
        // Adopted controls come after Qt's own children. An adopted widget should not be one the
        // loop above already finds, since it would then be listed twice.
        if (widget()->property(adoptsProperty).isValid()) {
            const QList<QWidget *> descendants = widget()->findChildren<QWidget *>();
            for (QWidget *descendant : descendants) {
                if (treeParentOf(descendant) == widget() && !isHiddenObject(descendant))
                    children.append(QAccessible::queryAccessibleInterface(descendant));
            }
        }
        return children;
    }

    // A hidden part still reports a real role, should a reader reach it some other way.
    static QAccessible::Role roleOf(QWidget *widget)
    {
        // The order decides: an explicit role beats everything, a button stays a button even when
        // hidden, a hidden non-button is a graphic, and the rest are plain client areas.
        if (const QVariant role = widget->property(roleProperty); role.isValid())
            return QAccessible::Role(role.toInt());
        if (qobject_cast<QAbstractButton *>(widget))
            return QAccessible::Button;
        if (widget->property(hiddenProperty).toBool())
            return QAccessible::Graphic;
        return QAccessible::Client;
    }
};

QAccessibleInterface *elementFactory(const QString &, QObject *object)
{
    // The class name is ignored because the choice rests on the marks alone. A marked widget
    // therefore gets this interface whatever its class, in place of the one Qt has for it. Null
    // tells Qt to go on to its other factories.
    if (object && object->isWidgetType() && carriesOwnDescription(object))
        return new ElementAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Before the first interface of a marked widget can be made.
void installFactoryOnce()
{
    // The initialiser runs on the first call only. Qt asks the factory installed last before the
    // earlier ones, so this one is consulted ahead of Qt's own for widgets.
    static const bool installed = [] {
        QAccessible::installFactory(elementFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// A widget marked after its interface was made (setAccessibleName makes one, for instance) gets
// ours on the next query.
void takeOverInterface(QWidget *widget)
{
    // The property must be written before this call. The query creates an interface if there is
    // none yet, and with the mark in place that one is already ours. One cached from before the
    // mark is of another type and is deleted, so pointers to it must not be kept.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<ElementAccessible *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

void notifyState(QWidget *widget, void (*mark)(QAccessible::State &))
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    // The flags say which states changed, not what they are now; a reader gets the new values from
    // state().
    mark(changed);
    QAccessibleStateChangeEvent event(widget, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace

namespace Accessibility {

void setLabel(QWidget *widget, const QString &label)
{
    widget->setAccessibleName(label);
}

void setHint(QWidget *widget, const QString &hint)
{
    widget->setAccessibleDescription(hint);
}

void setIdentifier(QWidget *widget, const QString &identifier)
{
    widget->setObjectName(identifier);
}

void setLabelAndToolTip(QWidget *widget, const QString &text)
{
    widget->setToolTip(text);
    widget->setAccessibleName(text);
}

void setValue(QWidget *widget, const QString &value)
{
    installFactoryOnce();
    // An invalid old value means the first call, which swaps the interface but sends no event.
    // Later calls send one only if the text differs. An empty text still counts as set, because a
    // variant that holds an empty string is valid.
    const QVariant old = widget->property(valueProperty);
    if (old.isValid() && old.toString() == value)
        return;
    widget->setProperty(valueProperty, value);
    if (!old.isValid())
        takeOverInterface(widget);
    if (old.isValid() && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(widget, value);
        QAccessible::updateAccessibility(&event);
    }
}

void setSelected(QWidget *widget, bool selected)
{
    installFactoryOnce();
    const QVariant old = widget->property(selectedProperty);
    if (old.isValid() && old.toBool() == selected)
        return;
    widget->setProperty(selectedProperty, selected);
    if (!old.isValid())
        takeOverInterface(widget);
    // The flag is true for a deselection as well, since it marks the state as changed.
    if (old.isValid())
        notifyState(widget, [](QAccessible::State &state) { state.selected = true; });
}

void setExpanded(QWidget *widget, bool expanded)
{
    installFactoryOnce();
    // Read before anything is written, so that the first call can be told from a change. Going
    // from collapsed to expanded sends a value event with "Expanded" first, and then, once the
    // property is stored, a state event.
    const QVariant old = widget->property(expandedProperty);
    setValue(widget, expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
    if (old.isValid() && old.toBool() == expanded)
        return;
    widget->setProperty(expandedProperty, expanded);
    if (!old.isValid())
        takeOverInterface(widget);
    else
        notifyState(widget, [](QAccessible::State &state) {
            // Both flags are named because they always flip together in state().
            state.expanded = true;
            state.collapsed = true;
        });
}

void setHeading(QWidget *widget, const QString &text)
{
    // The role goes first so that our interface is in place when setting the name makes Qt query
    // it.
    setRole(widget, QAccessible::Heading);
    setLabel(widget, text);
}

void tellChoice(QComboBox *box)
{
    QAbstractItemView *list = box->view();
    QItemSelectionModel *selection = list->selectionModel();
    // With no current entry the row is -1, which gives an invalid index; below, that stands for a
    // list that should have nothing selected.
    const QModelIndex current = box->model()->index(box->currentIndex(), box->modelColumn());
    const QModelIndexList selected = selection->selectedIndexes();
    // Both the list's current item and its selection must match, as either can be out of date
    // alone. When they do, nothing is touched and no event is repeated.
    const bool told = selection->currentIndex() == current &&
                      (current.isValid() ? selected == QModelIndexList{current} : selected.isEmpty());
    if (told)
        return;
    // A closed list has no one in it: its items move without a word, or a reader would speak a
    // hidden item as focused while the user is elsewhere.
    const QSignalBlocker quiet(list->isVisible() ? nullptr : selection);
    // ClearAndSelect drops an earlier selection, leaving exactly the one item that the check above
    // expects next time.
    if (current.isValid())
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    else
        selection->clear();
}

void tellFocusBack(QWidget *widget)
{
    if (!QAccessible::isActive() || !widget->hasFocus())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void setHidden(QWidget *widget, bool hidden)
{
    installFactoryOnce();
    // Taken before the write below, after which the property is valid in any case.
    const bool marked = widget->property(hiddenProperty).isValid();
    widget->setProperty(hiddenProperty, hidden);
    if (!marked)
        takeOverInterface(widget);
    QWidget *parent = widget->parentWidget();
    // The parent is looked up now, so the widget must already sit under its final parent. A parent
    // that is a Qt control with no marks of its own is left alone, so that it keeps its
    // specialised interface. The parent's mark is never taken back, which does no harm to a child
    // shown again: shownChildren() checks each child's own mark every time.
    if (hidden && parent && !parent->property(hidesChildrenProperty).isValid() &&
        (carriesOwnDescription(parent) || isPlainContainer(parent))) {
        parent->setProperty(hidesChildrenProperty, true);
        takeOverInterface(parent);
    }
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    installFactoryOnce();
    const bool marked = widget->property(roleProperty).isValid();
    // Stored as an int, which roleOf() converts back. A later change of role sends no event but is
    // seen at the next query.
    widget->setProperty(roleProperty, int(role));
    if (!marked)
        takeOverInterface(widget);
}

void setTreeParent(QWidget *widget, QWidget *treeParent)
{
    installFactoryOnce();
    const bool marked = widget->property(treeParentProperty).isValid();
    // Stored as QObject *, the type that treeParentOf() reads back.
    widget->setProperty(treeParentProperty, QVariant::fromValue<QObject *>(treeParent));
    if (!marked)
        takeOverInterface(widget);
    // Both ends are marked: the widget names its container, and the container learns that it must
    // search for adopted descendants. Further widgets under the same container find its mark
    // already set.
    if (!treeParent->property(adoptsProperty).isValid()) {
        treeParent->setProperty(adoptsProperty, true);
        takeOverInterface(treeParent);
    }
}

QString value(const QWidget *widget)
{
    return widget->property(valueProperty).toString();
}

bool isSelected(const QWidget *widget)
{
    return widget->property(selectedProperty).toBool();
}

bool isExpanded(const QWidget *widget)
{
    // False means either collapsed or never set up as a disclosure.
    return widget->property(expandedProperty).toBool();
}

bool isHidden(const QWidget *widget)
{
    // Tells only of the widget's own mark; one inside a hidden parent can still give false here.
    return widget->property(hiddenProperty).toBool();
}

} // namespace Accessibility
