#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class SettingsViewModel;

// The Transfer tab: export one project or all of them as a package, save the run history as CSV,
// and import a package. A package export or import shows its progress, with a button that cancels
// it. Outcomes are reported by the screen's alert.
class TransferSettingsPage : public QWidget {
    Q_OBJECT

public:
    TransferSettingsPage(SettingsViewModel &model, QWidget *parent = nullptr);

    QComboBox *projectPicker() const { return m_picker; }
    QCheckBox *includeSnippets() const { return m_snippets; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *runHistoryButton() const { return m_runHistory; }
    QPushButton *importButton() const { return m_import; }
    QWidget *progressRow() const { return m_progressRow; }
    QProgressBar *progressBar() const { return m_progressBar; }
    QLabel *progressText() const { return m_progressText; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void showProjects();
    void showChoice();
    void showRunning(bool running);
    void showProgress();
    // Scrolls the page to the progress and its Cancel button, which sit below the groups, out of
    // sight at the usual window size.
    void bringProgressIntoView();

    SettingsViewModel &m_model;
    QComboBox *m_picker = nullptr;
    QCheckBox *m_snippets = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_runHistory = nullptr;
    QPushButton *m_import = nullptr;
    QWidget *m_progressRow = nullptr;
    QLabel *m_progressText = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QPushButton *m_cancel = nullptr;
    // The action the user last started: the keyboard comes back to it when its transfer ends.
    QPointer<QPushButton> m_startedBy;
};
