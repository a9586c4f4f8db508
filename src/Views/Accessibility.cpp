/*
 * Gives widgets a label, hint, value, selected state and hidden mark for screen readers. Labels
 * and hints use Qt's own widget fields; the other three are dynamic properties that
 * ElementAccessible reads back when it is queried. The factory claims only widgets carrying such a
 * property, so a setter first installs the factory, then stores the property, and only then
 * replaces an interface made earlier.
 */
#include "Views/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *valueProperty = "accessibilityValue";
constexpr const char *selectedProperty = "accessibilitySelected";
constexpr const char *hiddenProperty = "accessibilityHidden";

// Being set is what counts, not the value: a widget marked as not selected or not hidden is still
// claimed.
bool carriesOwnDescription(const QObject *object)
{
    return object->property(valueProperty).isValid() || object->property(selectedProperty).isValid() ||
           object->property(hiddenProperty).isValid();
}

// Reports the value and selected state that the helper stores on the widget; buttons keep their
// press action. Other behaviour is QAccessibleWidget's.
class ElementAccessible final : public QAccessibleWidget {
public:
    // The role is settled here once, while value and states are read from the widget on each
    // query.
    explicit ElementAccessible(QWidget *widget)
        : QAccessibleWidget(widget, roleOf(widget))
    {
        // Declares the click as the signal through which a button controls the objects connected
        // to it.
        if (qobject_cast<QAbstractButton *>(widget))
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(valueProperty).toString();
        QString text = QAccessibleWidget::text(t);
        // A button without an accessible name is announced by its caption; an explicit label takes
        // precedence.
        if (t == QAccessible::Name && text.isEmpty()) {
            if (const auto *button = qobject_cast<const QAbstractButton *>(widget()))
                text = button->text();
        }
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // Only widgets given a selected state are reported as selectable, so an unselected row
        // differs from a widget that has no such state.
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
        // Press comes first in the list, and a disabled button does not offer it.
        if (qobject_cast<QAbstractButton *>(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
        // For a button the press ends here even when it is disabled, so the base class never sees
        // it. click() emits the same signals as a user's click.
        if (actionName == pressAction()) {
            if (auto *button = qobject_cast<QAbstractButton *>(widget())) {
                if (button->isEnabled())
                    button->click();
                return;
            }
        }
        QAccessibleWidget::doAction(actionName);
    }

private:
    static QAccessible::Role roleOf(QWidget *widget)
    {
        // Tested before the button case, so a hidden button gets no role either.
        if (widget->property(hiddenProperty).toBool())
            return QAccessible::NoRole;
        if (qobject_cast<QAbstractButton *>(widget))
            return QAccessible::Button;
        return QAccessible::Client;
    }
};

QAccessibleInterface *elementFactory(const QString &, QObject *object)
{
    if (object && object->isWidgetType() && carriesOwnDescription(object))
        return new ElementAccessible(static_cast<QWidget *>(object));
    // Null leaves the object to Qt's other factories, so unmarked widgets keep their usual
    // interface.
    return nullptr;
}

// Before the first interface of a marked widget can be made.
void installFactoryOnce()
{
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
    // The query creates an interface if there is none. With the property already stored that one
    // is ours and stays; only a foreign one is deleted.
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<ElementAccessible *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

// The state passed to the event names the flags that changed, not their new values; the reader
// then asks state() for those.
void notifyState(QWidget *widget, void (*mark)(QAccessible::State &))
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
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
    // Read before the new value is stored, because it tells a first marking from a change. Setting
    // "3" first takes over the interface without an event, "3" again does nothing, and "4" sends a
    // value change.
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
    // True here means that the selected flag changed, so it is right for deselecting as well.
    if (old.isValid())
        notifyState(widget, [](QAccessible::State &state) { state.selected = true; });
}

void setHidden(QWidget *widget, bool hidden)
{
    installFactoryOnce();
    // Must be read before setProperty, after which the property is valid even for false. No event
    // is sent for a change of this mark.
    const bool marked = widget->property(hiddenProperty).isValid();
    widget->setProperty(hiddenProperty, hidden);
    if (!marked)
        takeOverInterface(widget);
}

// A widget that was never given a value yields an empty string, just like one whose value is
// empty.
QString value(const QWidget *widget)
{
    return widget->property(valueProperty).toString();
}

bool isSelected(const QWidget *widget)
{
    return widget->property(selectedProperty).toBool();
}

bool isHidden(const QWidget *widget)
{
    return widget->property(hiddenProperty).toBool();
}

} // namespace Accessibility
