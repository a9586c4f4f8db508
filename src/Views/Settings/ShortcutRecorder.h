#pragma once

#include "Models/AppKeyboardShortcut.h"

#include <QObject>
#include <QPointer>

#include <functional>

class GlobalHotKey;

// The texts a recorder button shows, idle or recording.
struct ShortcutRecorderDisplay {
    QString title;
    QString toolTip;
    QString accessibleLabel;
    QString accessibleValue;
    QString accessibleHelp;

    static ShortcutRecorderDisplay of(const AppKeyboardShortcut &shortcut, bool recording);
};

// The recording half of the shortcut recorder button, without the widget: idle, it holds the
// shortcut shown; a click starts recording, and the next acceptable key press becomes the new
// shortcut. While recording, the application's own hot keys are let go (they would swallow the
// very combinations being recorded) and taken again however recording ends. GUI thread only.
class ShortcutRecorder : public QObject {
    Q_OBJECT

public:
    // `hotKeys` may be null (no registry) and may go away first; `beep` sounds a refusal.
    ShortcutRecorder(GlobalHotKey *hotKeys, std::function<void()> beep, QObject *parent = nullptr);
    // Ends a recording still under way, so the hot keys come back.
    ~ShortcutRecorder() override;

    const AppKeyboardShortcut &shortcut() const { return m_shortcut; }
    // A new value from the owner. While recording it shows once recording ends.
    void setShortcut(const AppKeyboardShortcut &shortcut);
    bool isRecording() const { return m_recording; }
    ShortcutRecorderDisplay display() const { return ShortcutRecorderDisplay::of(m_shortcut, m_recording); }

    // A click (or the keyboard's press of the button): starts recording; while recording, nothing.
    void beginRecording();
    // A key press while recording; returns false when idle (the button handles the key itself).
    // Escape alone cancels; a key without a name, or without Ctrl, Alt or Super, beeps; modifier
    // keys alone are passed over; anything else is recorded.
    bool handleKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym = 0);
    // The button lost the keyboard focus: recording ends, the old shortcut stays, nothing sounds.
    void cancel();

Q_SIGNALS:
    // A new shortcut was recorded; sent while still recording, once per accepted key.
    void recorded(const AppKeyboardShortcut &shortcut);
    // The texts of display() changed.
    void displayChanged();
    // Recording ended by a key (accepted or Escape): the button gives up the keyboard focus.
    void finished();

private:
    void setRecording(bool recording);

    QPointer<GlobalHotKey> m_hotKeys;
    std::function<void()> m_beep;
    AppKeyboardShortcut m_shortcut;
    bool m_recording = false;
};
