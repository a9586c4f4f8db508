/*
 * Runs the recorder as two states, idle and recording. beginRecording() enters recording,
 * handleKey() stays there until a press is accepted or plain Escape ends it, and cancel() ends it
 * from outside. These changes go through setRecording(), which pairs each suspend() of the hot
 * keys with one resume().
 */
#include "Views/Settings/ShortcutRecorder.h"

#include "Models/AppShortcutID.h"
#include "Utilities/GlobalHotKey.h"
#include "Views/Settings/ShortcutKeys.h"

ShortcutRecorderDisplay ShortcutRecorderDisplay::of(const AppKeyboardShortcut &shortcut, bool recording)
{
    const QString label = QStringLiteral("Keyboard shortcut");
    if (recording) {
        const QString help = QStringLiteral("Press the new keyboard shortcut");
        return {QStringLiteral("Press keys"), help, label, QStringLiteral("Recording"), help};
    }
    const QString help = QStringLiteral("Click to change shortcut");
    const QString text = shortcut.displayText();
    return {text, help, label, text, help};
}

ShortcutRecorder::ShortcutRecorder(GlobalHotKey *hotKeys, std::function<void()> beep, QObject *parent)
    : QObject(parent), m_hotKeys(hotKeys), m_beep(std::move(beep)),
      m_shortcut(defaultShortcut(AppShortcutID::showCommandBar))
{
}

ShortcutRecorder::~ShortcutRecorder()
{
    // Resumes directly, as setRecording() would emit displayChanged() to listeners while this
    // object is being destroyed.
    if (m_recording && m_hotKeys)
        m_hotKeys->resume();
}

void ShortcutRecorder::setShortcut(const AppKeyboardShortcut &shortcut)
{
    if (shortcut == m_shortcut)
        return;
    m_shortcut = shortcut;
    if (!m_recording)
        Q_EMIT displayChanged();
}

void ShortcutRecorder::beginRecording()
{
    if (m_recording)
        return;
    setRecording(true);
}

bool ShortcutRecorder::handleKey(int qtKey, Qt::KeyboardModifiers modifiers, quint32 nativeKeysym)
{
    if (!m_recording)
        return false;
    if (ShortcutKeys::isModifierKey(qtKey))
        return true;
    const quint64 carbon = ShortcutKeys::carbonModifiers(modifiers);
    // Only bare Escape cancels: Ctrl+Escape has a nonzero `carbon`, so it goes on and is recorded
    // as "escape".
    if (qtKey == Qt::Key_Escape && carbon == 0) {
        setRecording(false);
        Q_EMIT finished();
        return true;
    }
    const std::optional<ShortcutKeys::Key> key = ShortcutKeys::key(qtKey, nativeKeysym);
    const AppKeyboardShortcut candidate{key ? key->keyCode : 0, key ? key->keyName : QString(), carbon};
    if (!key || !candidate.hasGlobalModifier()) {
        if (m_beep)
            m_beep();
        return true;
    }
    // Stored before recorded() goes out, so an owner that answers with setShortcut() has the last
    // word: the same value returns early, another replaces this one and shows when recording ends.
    m_shortcut = candidate;
    Q_EMIT recorded(candidate);
    setRecording(false);
    Q_EMIT finished();
    return true;
}

void ShortcutRecorder::cancel()
{
    if (m_recording)
        setRecording(false);
}

void ShortcutRecorder::setRecording(bool recording)
{
    // Set before displayChanged(), since display() reads it.
    m_recording = recording;
    if (m_hotKeys) {
        if (recording)
            m_hotKeys->suspend();
        else
            m_hotKeys->resume();
    }
    Q_EMIT displayChanged();
}
