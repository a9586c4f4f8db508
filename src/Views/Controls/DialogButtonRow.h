#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

// The one button row of the application's dialogs: right-aligned, Cancel then the confirming
// button, which is the default (Return) and the last tab stop; Cancel never takes Return.
// Cancel rejects the dialog and the confirming button accepts it.
struct DialogButtonRow {
    QHBoxLayout *layout = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;

    static DialogButtonRow make(QDialog &dialog, const QString &cancelTitle, const QString &confirmTitle);
};
