#pragma once

#include "Views/PromptEditor/RunInputSheetPresenter.h"

#include <QDialog>

#include <optional>

class FileSelectionPanel;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The "Add Input" sheet: a fixed 620×470 application-modal dialog asking for a run's text and one
// optional file, with the "Open run history after running" checkbox and Cancel / Run (Return).
// Escape cancels. Without a file panel, "Choose File..." is disabled.
class RunInputSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int sheetWidth = 620;
    static constexpr int sheetHeight = 470;

    RunInputSheet(bool openRunHistoryAfterRun, FileSelectionPanel *panels, QWidget *parent = nullptr);

    // The answer once Run was pressed.
    RunInputSheetAnswer answer() const;

    QPlainTextEdit *inputField() const { return m_input; }
    QPushButton *chooseFileButton() const { return m_chooseFile; }
    QLabel *fileNameLabel() const { return m_fileName; }
    QCheckBox *openHistoryCheckBox() const { return m_openHistory; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *runButton() const { return m_run; }
    const std::optional<QString> &chosenFile() const { return m_chosenFile; }

    // The file chooser's request: one file, title "Choose Input File".
    void chooseRunInputFile();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showFileName();

    FileSelectionPanel *m_panels;
    std::optional<QString> m_chosenFile;
    QPlainTextEdit *m_input = nullptr;
    QPushButton *m_chooseFile = nullptr;
    QLabel *m_fileName = nullptr;
    QCheckBox *m_openHistory = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_run = nullptr;
};

// The application's sheet: runs RunInputSheet with exec(), centred on the screen.
class DialogRunInputSheetPresenter final : public RunInputSheetPresenter {
public:
    // `panels` (may be none) must outlive the presenter.
    explicit DialogRunInputSheetPresenter(FileSelectionPanel *panels) : m_panels(panels) {}
    std::optional<RunInputSheetAnswer> present(bool openRunHistoryAfterRun) override;

private:
    FileSelectionPanel *m_panels;
};
