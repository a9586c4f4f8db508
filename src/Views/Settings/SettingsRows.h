#pragma once

#include "Models/AppSettings.h"
#include "Views/Style/Theme.h"

#include <QString>

class QBoxLayout;
class QLabel;
class QSpinBox;
class QVBoxLayout;
class QWidget;
class SettingsViewModel;
class SwitchButton;

// The rows the settings pages are made of, so every page labels, explains and names its controls
// the same way.
namespace SettingsRows {

// A label in `style` and `role`, plain text, wrapping when `wraps`.
QLabel *label(const QString &text, TextStyle style, ThemeColor role, QWidget *parent, bool wraps = false);
// A title over its explanation, which wraps: how a row of a group starts.
QVBoxLayout *titled(const QString &title, const QString &caption, QWidget *parent);
// The label on the left and a switch on the right; the switch is named by the label, explained by
// `hint` (also its tooltip) and identified by `identifier` when one is given.
SwitchButton *addSwitchRow(QBoxLayout *layout, QWidget *parent, const QString &text, const QString &hint,
                           const QString &identifier = QString());
// A stepper whose label is its prefix ("Concurrency: 2"); it reports only finished changes.
QSpinBox *stepper(const QString &prefix, int minimum, int maximum, const QString &hint, QWidget *parent);
// The stepper of a number setting, over the setting's range. Its value committed unchanged goes to
// `model` too, so that a stored value out of range is replaced by the one shown.
QSpinBox *stepper(const QString &prefix, qint64 AppSettings::*field, SettingsViewModel &model,
                  const QString &hint, QWidget *parent);

} // namespace SettingsRows
