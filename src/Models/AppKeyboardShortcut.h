#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"

#include <QJsonValue>
#include <QKeySequence>
#include <QString>

class JsonWriter;

// One keyboard shortcut as stored: the macOS virtual key code, the key's name ("space", "return",
// … or the key's own character) and the modifier mask in Carbon bits. Stored records keep these
// values unchanged; the accessors below translate them for Qt and for display.
struct AppKeyboardShortcut {
    // Carbon modifier bits.
    static constexpr quint64 commandBit = 0x100;
    static constexpr quint64 shiftBit = 0x200;
    static constexpr quint64 optionBit = 0x800;
    static constexpr quint64 controlBit = 0x1000;

    qint64 keyCode = 0;
    QString keyEquivalent;
    quint64 modifiers = 0;

    bool operator==(const AppKeyboardShortcut &) const = default;

    // Command, option or control is set; a global hot key needs one of them (shift alone is not enough).
    bool hasGlobalModifier() const;
    // The key code fits 0…4,294,967,295 and the mask fits 32 bits, so the hot-key layer can take
    // the shortcut without cutting it down.
    bool isRegistrable() const;
    // The mask as 32 bits, for hot-key registration (check isRegistrable() first).
    quint32 carbonModifiers() const;
    // Command -> Ctrl, option -> Alt, control -> Super (Meta), shift -> Shift; other bits are ignored.
    Qt::KeyboardModifiers eventModifiers() const;
    // The key that menus show: a named key's Qt key, else the key of the first character (Space
    // for the empty text).
    Qt::Key menuKeyEquivalent() const;
    QKeySequence menuShortcut() const;
    // "Space", "Enter", "⇥", … for named keys, else the whole text in upper case.
    QString keyDisplayName() const;
    // "Ctrl+", "Super+", "Alt+", "Shift+" for the set bits, in that order.
    QString modifierSymbols() const;
    // modifierSymbols() followed directly by keyDisplayName(): "Ctrl+Shift+Space".
    QString displayText() const;

    // {"keyCode":…,"keyEquivalent":…,"modifiers":…}
    void writeJson(JsonWriter &writer) const;
    // All three keys are required; `path` names the value in error messages.
    static Expected<AppKeyboardShortcut, DecodingError> fromJson(const QJsonValue &json, const QString &path);
};
