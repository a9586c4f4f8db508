#include "Views/RunDialogs/BatchConfirmationBox.h"

#include "Services/Execution/RunPrompter.h"
#include "Views/Style/Accessibility.h"

#include <QMessageBox>
#include <QPushButton>

namespace BatchConfirmationBox {

QMessageBox *create(qint64 count, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("batchConfirmation"));
    box->setIcon(QMessageBox::Warning);
    box->setTextFormat(Qt::PlainText);
    box->setText(RunPrompter::batchConfirmationMessage(count));
    box->setInformativeText(RunPrompter::batchConfirmationInformativeText());
    box->setWindowTitle(RunPrompter::batchConfirmationMessage(count));
    Accessibility::setLabel(box, RunPrompter::batchConfirmationMessage(count));
    Accessibility::setHint(box, RunPrompter::batchConfirmationInformativeText());
    auto *proceed = box->addButton(RunPrompter::batchConfirmationContinueButton(), QMessageBox::AcceptRole);
    proceed->setObjectName(QStringLiteral("continueButton"));
    auto *cancel = box->addButton(RunPrompter::batchConfirmationCancelButton(), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(proceed);
    box->setEscapeButton(cancel);
    return box;
}

QPushButton *continueButton(const QMessageBox &box)
{
    return box.findChild<QPushButton *>(QStringLiteral("continueButton"));
}

} // namespace BatchConfirmationBox
