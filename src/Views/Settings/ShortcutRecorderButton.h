#pragma once

#include "Views/Controls/ReturnKeyButton.h"
#include "Views/Settings/ShortcutRecorder.h"

#include <QPushButton>

#include <functional>

class GlobalHotKey;

// A push button that shows one global shortcut and, once clicked (or pressed with Space, Return
// or Enter), records a new one from the next acceptable key press. While recording it takes every
// key but plain Tab, Backtab and the arrows, which move on as from any control, and the window's
// shortcuts never see them; losing the focus ends recording.
// The recorded shortcut leaves through recorded(); storing it is the owner's business.
class ShortcutRecorderButton : public ReturnKeyButton<QPushButton> {
    Q_OBJECT

public:
    static constexpr QSize minimumFrame{132, 28};

    // `hotKeys` may be null; `beep` sounds a refused key (QApplication::beep in the application).
    ShortcutRecorderButton(GlobalHotKey *hotKeys, std::function<void()> beep, QWidget *parent = nullptr);

    AppKeyboardShortcut shortcut() const { return m_recorder.shortcut(); }
    void setShortcut(const AppKeyboardShortcut &shortcut) { m_recorder.setShortcut(shortcut); }
    bool isRecording() const { return m_recorder.isRecording(); }
    // Names the action in the accessible name: "Keyboard shortcut for Show Command Bar: Ctrl+K".
    void setActionTitle(const QString &title);
    // A warning shown beside the recorder ("Conflicts with …"), read with it as part of its
    // description; empty for none.
    void setNotice(const QString &notice);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void recorded(const AppKeyboardShortcut &shortcut);

protected:
    bool event(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refreshDisplay();

    ShortcutRecorder m_recorder;
    QString m_actionTitle;
    QString m_notice;
};
