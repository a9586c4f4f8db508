/*
 * Builds the buttons and wires them to the dialog; the caller still has to place the returned
 * layout, which has no parent yet.
 */
#include "Views/Controls/DialogButtonRow.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

DialogButtonRow DialogButtonRow::make(QDialog &dialog, const QString &cancelTitle,
                                      const QString &confirmTitle)
{
    DialogButtonRow row;
    row.layout = new QHBoxLayout;
    row.layout->setContentsMargins(0, 0, 0, 0);
    row.layout->addStretch(1);
    row.cancel = new QPushButton(cancelTitle, &dialog);
    row.cancel->setObjectName(QStringLiteral("cancelButton"));
    // Buttons in a dialog are auto-default unless told otherwise, and a focused one would take
    // Return from the confirming button.
    row.cancel->setAutoDefault(false);
    row.confirm = new QPushButton(confirmTitle, &dialog);
    row.confirm->setDefault(true);
    row.layout->addWidget(row.cancel);
    row.layout->addWidget(row.confirm);
    QWidget::setTabOrder(row.cancel, row.confirm);
    QObject::connect(row.cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(row.confirm, &QPushButton::clicked, &dialog, &QDialog::accept);
    return row;
}
