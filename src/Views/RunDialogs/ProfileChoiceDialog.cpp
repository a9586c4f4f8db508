#include "Views/RunDialogs/ProfileChoiceDialog.h"

#include "Views/Accessibility.h"
#include "Views/RunDialogs/RunDialogText.h"

#include <QComboBox>
#include <QDialogButtonBox>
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
    m_list->setCurrentIndex(choice.initialIndex());
    Accessibility::setLabel(m_list, ProfileChoice::messageText());
    Accessibility::setHint(m_list, choice.informativeText());
    layout->addWidget(m_list, 0, Qt::AlignLeft);

    auto *buttons = new QDialogButtonBox;
    m_runButton = buttons->addButton(ProfileChoice::runButtonTitle(), QDialogButtonBox::AcceptRole);
    m_runButton->setObjectName(QStringLiteral("runButton"));
    m_runButton->setDefault(true);
    m_cancelButton = buttons->addButton(ProfileChoice::cancelButtonTitle(), QDialogButtonBox::RejectRole);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    QWidget::setTabOrder(m_list, m_runButton);
    QWidget::setTabOrder(m_runButton, m_cancelButton);
    m_list->setFocus(Qt::OtherFocusReason);
}

std::optional<QString> ProfileChoiceDialog::selectedIdText() const
{
    if (m_list->currentIndex() < 0)
        return std::nullopt;
    return m_list->currentData().toString();
}
