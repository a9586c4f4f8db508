#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

// Stored shortcuts name their key by a Mac virtual key code (49 is the space bar) and a key name
// ("space", "a", ","). This table maps them to X keysyms for the hot-key grabs and back for the
// shortcut recorder: the named keys, the letters and digits by their position on an ANSI keyboard
// (A is 0), the function keys F1 to F20 and the keypad's Enter.
namespace KeyCodeTable {

// The keysym of a stored key: from the key code when the table knows it, else the keysym of a key
// name that is one printable character; nothing otherwise.
std::optional<quint32> keysym(qint64 keyCode, QStringView keyName);

// The keysym of a key name that is one printable character (lower-cased first): Latin-1 keysyms
// are the code point, every other character is 0x01000000 plus its code point.
std::optional<quint32> characterKeysym(QStringView name);

// The key code of a keysym that the table knows (either letter case), for recording a shortcut.
std::optional<qint64> keyCode(quint32 keysym);

} // namespace KeyCodeTable
