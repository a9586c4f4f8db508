#pragma once

#include "Views/RunDialogs/ProfileChoice.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QPushButton;

// The modal "Choose AI Profile" dialog: a pop-up list of the profiles, the first selected, with
// Run (the default button, so Enter runs) and Cancel. The caller maps the selection back.
class ProfileChoiceDialog final : public QDialog {
    Q_OBJECT

public:
    explicit ProfileChoiceDialog(const ProfileChoice &choice, QWidget *parent = nullptr);

    // The id text of the selected item; none without a selection.
    std::optional<QString> selectedIdText() const;

    QComboBox *list() const { return m_list; }
    QPushButton *runButton() const { return m_runButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

private:
    QComboBox *m_list = nullptr;
    QPushButton *m_runButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
};
