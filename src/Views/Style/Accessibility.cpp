#include "Views/Style/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QVariant>
#include <QWidget>

namespace {

constexpr const char *valueProperty = "accessibilityValue";
constexpr const char *selectedProperty = "accessibilitySelected";
constexpr const char *hiddenProperty = "accessibilityHidden";
constexpr const char *roleProperty = "accessibilityRole";
// Set on a plain container that holds a hidden child: its interface leaves such children out.
constexpr const char *hidesChildrenProperty = "accessibilityHidesChildren";

bool carriesOwnDescription(const QObject *object)
{
    return object->property(valueProperty).isValid() || object->property(selectedProperty).isValid() ||
           object->property(hiddenProperty).isValid() || object->property(roleProperty).isValid() ||
           object->property(hidesChildrenProperty).isValid();
}

bool isHiddenObject(const QObject *object)
{
    return object && object->property(hiddenProperty).toBool();
}

// A container of our own (its nearest Qt class is QWidget or QFrame) has only QAccessibleWidget's
// interface to lose; Qt's own controls keep theirs.
bool isPlainContainer(const QWidget *widget)
{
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
        if (qobject_cast<QAbstractButton *>(widget))
            addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return widget()->property(valueProperty).toString();
        QString text = QAccessibleWidget::text(t);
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

    // Hidden children are left out of the tree.
    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> children = shownChildren();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto *button = qobject_cast<const QAbstractButton *>(widget());
            button && button->isCheckable()) {
            state.checkable = true;
            state.checked = button->isChecked();
        }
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
        if (qobject_cast<QAbstractButton *>(widget()) && widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString &actionName) override
    {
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
    QList<QAccessibleInterface *> shownChildren() const
    {
        QList<QAccessibleInterface *> children;
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface *child = QAccessibleWidget::child(i);
            if (child && !isHiddenObject(child->object()))
                children.append(child);
        }
        return children;
    }

    // A hidden part still reports a real role, should a reader reach it some other way.
    static QAccessible::Role roleOf(QWidget *widget)
    {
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
    if (object && object->isWidgetType() && carriesOwnDescription(object))
        return new ElementAccessible(static_cast<QWidget *>(object));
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
    QAccessibleInterface *existing = QAccessible::queryAccessibleInterface(widget);
    if (existing && !dynamic_cast<ElementAccessible *>(existing))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}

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
    if (old.isValid())
        notifyState(widget, [](QAccessible::State &state) { state.selected = true; });
}

void setHidden(QWidget *widget, bool hidden)
{
    installFactoryOnce();
    const bool marked = widget->property(hiddenProperty).isValid();
    widget->setProperty(hiddenProperty, hidden);
    if (!marked)
        takeOverInterface(widget);
    QWidget *parent = widget->parentWidget();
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
    widget->setProperty(roleProperty, int(role));
    if (!marked)
        takeOverInterface(widget);
}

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
