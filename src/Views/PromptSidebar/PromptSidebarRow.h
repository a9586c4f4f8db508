#pragma once

#include <QFrame>
#include <QMargins>
#include <QUuid>

#include <functional>

class AccessibilityAnnouncer;
class Clock;
class ClipboardReader;
class ElidedLabel;
class SidebarProjectPill;
class FileSelectionPanel;
class QCheckBox;
class QComboBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ActivityIndicator;
class Motion;
class Theme;
class CopyFeedbackButton;
class PromptSidebarRowModel;
class SymbolView;
class ThemedLabel;

// How a sidebar row moves and marks states; each may be missing. Without motion nothing animates;
// without a theme no state gets a mark beside its colour.
struct PromptSidebarRowLook {
    const Motion *motion = nullptr;
    const Theme *theme = nullptr;
    // What the last run's relative time is measured against; the system clock when none.
    const Clock *clock = nullptr;
};

// One card of the prompt sidebar, drawn from its row model: avatar with the run badge, name, pin
// and project, the bar (last run, copy, Run and Paste or Stop), the options menu and, while open,
// the run options panel. The whole card takes drops. The widget only draws and forwards; every
// decision is the model's.
class PromptSidebarRow : public QFrame {
    Q_OBJECT
    // 0 without the pointer, 1 with it; eases between the two.
    Q_PROPERTY(qreal hoverProgress READ hoverProgress WRITE setHoverProgress)

public:
    // What the row asks of the sidebar; each may be empty.
    struct Actions {
        std::function<void()> openPrompt;
        std::function<void(const QUuid &runID)> openLatestRun;
        std::function<bool(const QUuid &runID)> copyLatestRunOutput;
        std::function<void(const QUuid &runID)> stopRun;
        // The shared "open run history after running" choice.
        std::function<bool()> openHistoryAfterRun;
        std::function<void(bool)> setOpenHistoryAfterRun;
    };

    using Look = PromptSidebarRowLook;

    // The space around the card where its shadow falls.
    static constexpr QMargins shadowRoom{3, 2, 3, 6};

    // The row takes the model as its child. The announcer, clipboard and file chooser must
    // outlive the row, and so must the look's motion and theme; without a clipboard Paste reads
    // nothing, without a chooser "Run with file..." does nothing.
    PromptSidebarRow(PromptSidebarRowModel *model, Actions actions, AccessibilityAnnouncer &announcer,
                     ClipboardReader *clipboard, FileSelectionPanel *fileSelection, Look look = {},
                     QWidget *parent = nullptr);
    ~PromptSidebarRow() override;

    PromptSidebarRowModel &model() const { return *m_model; }

    // For tests and the keyboard: the controls by role.
    QToolButton *runButton() const { return m_runButton; }
    QToolButton *pasteButton() const { return m_pasteButton; }
    QPushButton *stopButton() const { return m_stopButton; }
    QToolButton *optionsButton() const { return m_optionsButton; }
    QToolButton *lastRunButton() const { return m_lastRunButton; }
    QWidget *actionBar() const { return m_bar; }
    QWidget *optionsPanel() const { return m_panel; }
    QWidget *avatar() const { return m_avatarHolder; }
    QLabel *dropHint() const { return m_dropHint; }
    // "play.circle.fill" beside the name while a run is in progress, when states must not be told
    // by colour alone.
    QWidget *runningMark() const;
    // The panel's controls while it is open.
    QPushButton *panelRunButton() const { return m_panelRun; }
    QPushButton *panelCancelButton() const { return m_panelCancel; }
    QCheckBox *historyCheckBox() const { return m_historyCheck; }
    QComboBox *profilePicker() const { return m_profilePicker; }

    // The controls Tab reaches in the row, in order, the open panel's last.
    QList<QWidget *> focusOrder() const;
    // Measures the last run's relative time again.
    void refreshTimes();

    // 0 while a drag is over the sidebar, else 1.
    static qreal fadedOpacity(const QWidget *widget);

    void paste();
    void chooseFile();

    qreal hoverProgress() const { return m_hoverProgress; }
    void setHoverProgress(qreal progress);

Q_SIGNALS:
    // The options panel was opened or closed: the row's focusOrder changed.
    void controlsChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildHeader(QVBoxLayout *column);
    void buildBar(QVBoxLayout *column);
    void refresh();
    void rebuildPanel();
    void restyleIcons();
    void setFaded(QWidget *widget, bool faded);
    QColor tint() const;
    void showTitles(bool shown);
    void refreshTitles();
    bool titlesFit() const;

    PromptSidebarRowModel *m_model;
    Actions m_actions;
    AccessibilityAnnouncer &m_announcer;
    ClipboardReader *m_clipboard;
    FileSelectionPanel *m_fileSelection;
    Look m_look;
    qreal m_hoverProgress = 0;
    bool m_hoverShown = false;
    bool m_titlesShown = false;

    QWidget *m_avatarHolder = nullptr;
    QLabel *m_badge = nullptr;
    ElidedLabel *m_name = nullptr;
    SymbolView *m_pin = nullptr;
    SymbolView *m_runningMark = nullptr;
    SidebarProjectPill *m_pill = nullptr;
    QLabel *m_dropHint = nullptr;
    QWidget *m_pillStack = nullptr;
    QToolButton *m_optionsButton = nullptr;
    QAction *m_runNowAction = nullptr;
    QWidget *m_bar = nullptr;
    QToolButton *m_lastRunButton = nullptr;
    CopyFeedbackButton *m_copyButton = nullptr;
    ActivityIndicator *m_progress = nullptr;
    QPushButton *m_stopButton = nullptr;
    QToolButton *m_runButton = nullptr;
    QToolButton *m_pasteButton = nullptr;
    QLabel *m_countLabel = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_panel = nullptr;
    QPushButton *m_panelRun = nullptr;
    QPushButton *m_panelCancel = nullptr;
    QCheckBox *m_historyCheck = nullptr;
    QComboBox *m_profilePicker = nullptr;
    QList<QWidget *> m_panelFields;
    // What the open panel was built for; rebuilt when either changes.
    bool m_panelBuiltExpanded = false;
    bool m_panelBuiltWithInputEditor = false;
};
