#pragma once

#include "Models/AppKeyboardShortcut.h"

#include <Qt>

#include <optional>

// What a key press means to the shortcut recorder: the stored modifier bits and the key's name and
// code. The code comes from the same table the hot-key grabs read, so a recorded shortcut grabs
// the very key that was pressed.
namespace ShortcutKeys {

// The key of a recorded shortcut: its stored code and its name ("return", "a", "!").
struct Key {
    qint64 keyCode = 0;
    QString keyName;

    bool operator==(const Key &) const = default;
};

// A key that the table does not hold is stored as this base plus its character's code point: a
// code no Mac key has (those stay below 128), the same for every press of the key. Its grab
// goes by the key name.
inline constexpr qint64 characterCodeBase = 0x100000;

// Ctrl -> command, Shift -> shift, Alt -> option, Super (Meta) -> control; the keypad and other
// flags are left out. The inverse of AppKeyboardShortcut::eventModifiers().
quint64 carbonModifiers(Qt::KeyboardModifiers modifiers);

// A key that only modifies others (Shift, Ctrl, Super, the locks, ...). Qt reports their presses;
// the recorder passes over them without a sound.
bool isModifierKey(int qtKey);

// The key of a press: a named key (Return, Tab, the arrows, ...) by the key itself, the keypad's
// Enter apart from the main Return; any other key by its character, lower-cased. The character is
// taken from the X keysym when the event carries one (`nativeKeysym`, 0 for none), else from the
// Qt key, never from the event's text, which Ctrl turns into a control character. Nothing for a
// key without a character, or whose character is a control or format character.
std::optional<Key> key(int qtKey, quint32 nativeKeysym = 0);

} // namespace ShortcutKeys
