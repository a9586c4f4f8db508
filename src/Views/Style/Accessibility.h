#pragma once

#include <QAccessible>
#include <QString>

class QComboBox;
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
// A disclosure: reports the expandable state, expanded or collapsed, and the same as its value.
void setExpanded(QWidget *widget, bool expanded);
// Keeps a decorative widget out of the accessible tree: its parent's interface leaves it out (for
// our own containers; a Qt control keeps its own interface), and it reports a real role, invisible.
void setHidden(QWidget *widget, bool hidden = true);
// The role a custom-painted widget reports (an image, a separator, a group).
void setRole(QWidget *widget, QAccessible::Role role);
// A screen's or a section's title, which a reader lists and jumps to as a heading.
void setHeading(QWidget *widget, const QString &text);
// For a control placed where Qt's tree does not reach (a widget inside an item view's row): the
// reader finds it among `treeParent`'s children, after its own, and `treeParent` as its parent.
// `treeParent` must be one of our own containers and an ancestor of `widget`.
void setTreeParent(QWidget *widget, QWidget *treeParent);

// After a combo box's current entry was set: its list selects that entry too. A reader reads the
// choice in the list, whose selection Qt moves only when the list opens (left alone it names an
// entry from before a refill, or none).
void tellChoice(QComboBox *box);

// Tells a reader again that `widget` has the keyboard, when it has: after a list or a menu that
// never took Qt's focus closes, Qt tells nothing and the reader stays on the row that went.
void tellFocusBack(QWidget *widget);

QString value(const QWidget *widget);
bool isSelected(const QWidget *widget);
bool isExpanded(const QWidget *widget);
bool isHidden(const QWidget *widget);

} // namespace Accessibility
