#pragma once

#include "Storage/PromptSearchResult.h"

#include <QWidget>

#include <functional>

class CommandBarActionButton;
class Motion;
class QVariantAnimation;
class Theme;

// One prompt in the command bar's list: its avatar, name, project badge and one-line excerpt, and,
// only while selected, its three run buttons. The pointer moving over the row or a click selects it
// (never runs it). To assistive technology it is one element with the prompt's name, project and
// excerpt, the value "Selected" and the actions "Run", "Run with file" and "Paste and run".
class CommandBarResultRow : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> select;
        // The pointer moved over the row, now at this global position.
        std::function<void(const QPointF &)> hover;
        std::function<void()> run;
        std::function<void()> runWithFile;
        std::function<void()> pasteAndRun;
    };

    // `theme` and `motion` may be null (no checkmark, no animation).
    CommandBarResultRow(const PromptSearchResult &result, Actions actions, Theme *theme, Motion *motion,
                        QWidget *parent = nullptr);

    const PromptSearchResult &result() const { return m_result; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The description, else the prompt text, on one line; "No description" when both are blank.
    static QString excerpt(const Prompt &prompt);
    // Name, project (or "Project") and excerpt, joined with ", ".
    QString accessibleLabel() const;
    QString projectLabel() const;

    CommandBarActionButton *runButton() const { return m_run; }
    CommandBarActionButton *runWithFileButton() const { return m_runWithFile; }
    CommandBarActionButton *pasteAndRunButton() const { return m_pasteAndRun; }
    QWidget *checkmark() const { return m_checkmark; }

    // The accessibility actions; "Run" does nothing for a prompt that requires input.
    void performAccessibleAction(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void updateActions();

    PromptSearchResult m_result;
    Actions m_actions;
    Theme *m_theme = nullptr;
    Motion *m_motion = nullptr;
    bool m_selected = false;
    // 0 to 1: how far the selected fill is shown.
    qreal m_highlight = 0;
    QVariantAnimation *m_highlightAnimation = nullptr;
    QWidget *m_actionsGroup = nullptr;
    QWidget *m_checkmark = nullptr;
    CommandBarActionButton *m_run = nullptr;
    CommandBarActionButton *m_runWithFile = nullptr;
    CommandBarActionButton *m_pasteAndRun = nullptr;
};
