#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

// How controls describe themselves to assistive technology, in the screens' terms: label →
// accessible name, hint → accessible description, identifier → objectName, and a value and a
// selected state that a small accessible interface of our own reports for the widgets that carry
// them. Announcements go through the AccessibilityAnnouncer, not through here.
namespace Accessibility {

void setLabel(QWidget *widget, const QString &label);
void setHint(QWidget *widget, const QString &hint);
void setIdentifier(QWidget *widget, const QString &identifier);
// Icon-only controls: the help text and the label are the same words.
void setLabelAndToolTip(QWidget *widget, const QString &text);

// Reported as the accessible value; an empty text is an empty value.
void setValue(QWidget *widget, const QString &value);
// Adds the selected state (and selectable) while true.
void setSelected(QWidget *widget, bool selected);
// Keeps a decorative widget out of the accessible tree: its parent's interface leaves it out (for
// our own containers; a Qt control keeps its own interface), and it reports a real role, invisible.
void setHidden(QWidget *widget, bool hidden = true);
// The role a custom-painted widget reports (an image, a separator, a group).
void setRole(QWidget *widget, QAccessible::Role role);

QString value(const QWidget *widget);
bool isSelected(const QWidget *widget);
bool isHidden(const QWidget *widget);

} // namespace Accessibility
