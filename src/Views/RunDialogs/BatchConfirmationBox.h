#pragma once

#include <QtGlobal>

class QMessageBox;
class QPushButton;
class QWidget;

// The warning asked before a batch of 100 runs or more: "This will create <count> prompt runs."
// with "Continue?" below, and Continue (the default, so Enter continues) and Cancel (Escape).
namespace BatchConfirmationBox {

QMessageBox *create(qint64 count, QWidget *parent = nullptr);
// The box's Continue button; only it means "go on".
QPushButton *continueButton(const QMessageBox &box);

} // namespace BatchConfirmationBox
