#pragma once

#include <QWidget>

class CommandBarActionButton;
class CommandBarModel;
class QLabel;
class QPlainTextEdit;
class QStackedLayout;
class SymbolPushButton;

// What the command bar shows below its list while a run goes on or after it: the running line with
// Stop, the error text, or the start of the output with "Open in Run History". Hidden while there
// is none of them.
class CommandBarPane : public QWidget {
    Q_OBJECT

public:
    explicit CommandBarPane(CommandBarModel &model, QWidget *parent = nullptr);

    SymbolPushButton *stopButton() const { return m_stop; }
    QLabel *errorLabel() const { return m_error; }
    QPlainTextEdit *preview() const { return m_preview; }
    CommandBarActionButton *openInRunHistoryButton() const { return m_openInHistory; }
    QWidget *runningRow() const { return m_running; }
    QWidget *resultBlock() const { return m_result; }

    // Shows the model's state.
    void refresh();

private:
    CommandBarModel &m_model;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_running = nullptr;
    SymbolPushButton *m_stop = nullptr;
    QLabel *m_error = nullptr;
    QWidget *m_result = nullptr;
    QPlainTextEdit *m_preview = nullptr;
    CommandBarActionButton *m_openInHistory = nullptr;
};
