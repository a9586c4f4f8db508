/*
 * Makes the labels, switches and steppers of the settings pages, each with its accessible name and
 * hint already set. Widgets are created as children of the given parent, which owns them. Nothing
 * is remembered here: the caller keeps the returned pointer, connects the change signal and sets
 * the value.
 */
#include "Views/Settings/SettingsRows.h"

#include "Views/Controls/SwitchButton.h"
#include "Views/Controls/ThemedLabel.h"
#include "Views/Settings/SettingsViewModel.h"
#include "Views/Style/Accessibility.h"

#include <QBoxLayout>
#include <QSpinBox>

namespace SettingsRows {

// Plain text is forced so that markup characters in a text show as typed.
QLabel *label(const QString &text, TextStyle style, ThemeColor role, QWidget *parent, bool wraps)
{
    auto *label = new ThemedLabel(text, role, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style));
    label->setWordWrap(wraps);
    return label;
}

// The returned column has no parent layout yet; the caller has to add it to one.
QVBoxLayout *titled(const QString &title, const QString &caption, QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    column->addWidget(label(title, TextStyle::body, ThemeColor::label, parent));
    column->addWidget(label(caption, TextStyle::caption, ThemeColor::secondaryLabel, parent, true));
    return column;
}

// The row goes into the layout at once, but the switch is returned unconnected and without a value
// set.
SwitchButton *addSwitchRow(QBoxLayout *layout, QWidget *parent, const QString &text, const QString &hint,
                           const QString &identifier)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    QLabel *title = label(text, TextStyle::body, ThemeColor::label, parent);
    auto *toggle = new SwitchButton(parent);
    title->setBuddy(toggle);
    Accessibility::setLabel(toggle, text);
    Accessibility::setHint(toggle, hint);
    toggle->setToolTip(hint);
    title->setToolTip(hint);
    if (!identifier.isEmpty())
        Accessibility::setIdentifier(toggle, identifier);
    // The title takes all spare width, which pushes the switch to the right edge.
    row->addWidget(title, 1);
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    return toggle;
}

QSpinBox *stepper(const QString &prefix, int minimum, int maximum, const QString &hint, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setPrefix(prefix);
    spin->setRange(minimum, maximum);
    spin->setSingleStep(1);
    // One change per step or per committed entry, not one per keystroke.
    spin->setKeyboardTracking(false);
    spin->setToolTip(hint);
    // The accessible name is the prefix without its spaces and closing colon: "Concurrency: "
    // becomes "Concurrency:" and then "Concurrency". A prefix with no colon loses only its outer
    // spaces.
    Accessibility::setLabel(spin,
                            prefix.trimmed().chopped(prefix.trimmed().endsWith(QLatin1Char(':')) ? 1 : 0));
    Accessibility::setHint(spin, hint);
    spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return spin;
}

// The model is the connection's context object, so the handler, which holds it by reference, is
// dropped when the model is destroyed.
QSpinBox *stepper(const QString &prefix, qint64 AppSettings::*field, SettingsViewModel &model,
                  const QString &hint, QWidget *parent)
{
    const AppSettingsRange &range = AppSettings::range(field);
    // The limits are 64-bit but a spin box counts in int, so a setting's range has to fit in int.
    QSpinBox *spin = stepper(prefix, int(range.minimum), int(range.maximum), hint, parent);
    // A changed value arrives through valueChanged first; this stores an unchanged one when the
    // store does not hold it.
    QObject::connect(spin, &QAbstractSpinBox::editingFinished, &model,
                     [&model] { model.commitShownSettings(); });
    return spin;
}

} // namespace SettingsRows
