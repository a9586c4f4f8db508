/*
 * Builds a modal question of fixed size from a ProfileChoice: heading, drop-down list and button
 * row. Each list entry carries the profile's id text as item data behind its visible title, and
 * selectedIdText() hands that text back for ProfileChoice::answer() to map to a profile. The
 * choice is read only during construction, so it need not outlive it.
 */
#include "Views/RunDialogs/ProfileChoiceDialog.h"

#include "Views/Controls/DialogButtonRow.h"
#include "Views/RunDialogs/RunDialogText.h"
#include "Views/Style/Accessibility.h"

#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

ProfileChoiceDialog::ProfileChoiceDialog(const ProfileChoice &choice, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("profileChoiceDialog"));
    setWindowTitle(ProfileChoice::messageText());
    setModal(true);
    Accessibility::setLabel(this, ProfileChoice::messageText());
    Accessibility::setHint(this, choice.informativeText());

    auto *layout = new QVBoxLayout(this);
    RunDialogText::addHeading(layout, ProfileChoice::messageText(), choice.informativeText());

    m_list = new QComboBox;
    m_list->setObjectName(QStringLiteral("profileList"));
    m_list->setEditable(false);
    m_list->setFixedSize(ProfileChoice::listWidth, ProfileChoice::listHeight);
    for (const ProfileChoice::Item &item : choice.items())
        m_list->addItem(item.title, item.idText);
    // The index is -1 when there are no items, which leaves the box without a selection.
    m_list->setCurrentIndex(choice.initialIndex());
    Accessibility::setLabel(m_list, ProfileChoice::messageText());
    Accessibility::setHint(m_list, choice.informativeText());
    layout->addWidget(m_list, 0, Qt::AlignLeft);

    const DialogButtonRow buttons =
        DialogButtonRow::make(*this, ProfileChoice::cancelButtonTitle(), ProfileChoice::runButtonTitle());
    m_runButton = buttons.confirm;
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_cancelButton = buttons.cancel;
    layout->addLayout(buttons.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QWidget::setTabOrder(m_list, m_cancelButton);
    QWidget::setTabOrder(m_cancelButton, m_runButton);
    m_list->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> ProfileChoiceDialog::selectedIdText() const
{
    // Without this check, an empty list would yield an empty string that looks like a selected id
    // instead of no selection.
    if (m_list->currentIndex() < 0)
        return std::nullopt;
    return m_list->currentData().toString();
}
