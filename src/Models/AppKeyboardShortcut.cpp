/*
 * Translates a stored shortcut into Qt keys, display text and JSON. The stored modifier mask feeds
 * both the Qt modifiers and the displayed prefixes, while the key's name is looked up in one table
 * that serves menus and display alike. Reading JSON checks presence and type but not range, so
 * isRegistrable() has to be asked before the mask is narrowed for registration.
 */
#include "Models/AppKeyboardShortcut.h"

#include "Utilities/HotKeyModifiers.h"
#include "Utilities/JsonReader.h"
#include "Utilities/JsonWriter.h"

#include <QJsonObject>

namespace {

// The mask is handed to HotKeyModifiers without translation, so both sets of bits must agree.
static_assert(AppKeyboardShortcut::commandBit == HotKeyModifiers::command &&
              AppKeyboardShortcut::shiftBit == HotKeyModifiers::shift &&
              AppKeyboardShortcut::optionBit == HotKeyModifiers::option &&
              AppKeyboardShortcut::controlBit == HotKeyModifiers::control);

struct NamedKey {
    QStringView name;
    QStringView displayText;
    Qt::Key menuKey;
};

// Key names compare exactly: "Space" is no key name and shows as "SPACE".
const NamedKey *namedKey(QStringView name)
{
    // "delete" is the backspace key, and "forwardDelete" is the one Qt calls Delete. The table is
    // static, so the returned pointers stay valid.
    static const NamedKey keys[] = {
        {u"space", u"Space", Qt::Key_Space},       {u"return", u"Enter", Qt::Key_Return},
        {u"tab", u"\u21E5", Qt::Key_Tab},          {u"escape", u"Esc", Qt::Key_Escape},
        {u"delete", u"\u232B", Qt::Key_Backspace}, {u"forwardDelete", u"\u2326", Qt::Key_Delete},
        {u"leftArrow", u"\u2190", Qt::Key_Left},   {u"rightArrow", u"\u2192", Qt::Key_Right},
        {u"upArrow", u"\u2191", Qt::Key_Up},       {u"downArrow", u"\u2193", Qt::Key_Down},
        {u"home", u"Home", Qt::Key_Home},          {u"end", u"End", Qt::Key_End},
        {u"pageUp", u"Page Up", Qt::Key_PageUp},   {u"pageDown", u"Page Down", Qt::Key_PageDown},
    };
    for (const NamedKey &key : keys) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

} // namespace

bool AppKeyboardShortcut::hasGlobalModifier() const
{
    return (modifiers & (commandBit | optionBit | controlBit)) != 0;
}

bool AppKeyboardShortcut::isRegistrable() const
{
    // The mask is unsigned and needs only an upper bound; the key code is signed and needs both.
    return keyCode >= 0 && keyCode <= 0xFFFFFFFFLL && modifiers <= 0xFFFFFFFFULL;
}

quint32 AppKeyboardShortcut::carbonModifiers() const
{
    // The cast drops the high bits: 0x100000100 would become 0x100, plain command.
    return static_cast<quint32>(modifiers);
}

Qt::KeyboardModifiers AppKeyboardShortcut::eventModifiers() const
{
    // The four bits sit in the low 32; the rest are ignored.
    return HotKeyModifiers::eventModifiers(static_cast<quint32>(modifiers & 0xFFFFFFFFULL));
}

Qt::Key AppKeyboardShortcut::menuKeyEquivalent() const
{
    if (const NamedKey *key = namedKey(keyEquivalent))
        return key->menuKey;
    // This has to come before constFirst() below, which must not be called on an empty list.
    if (keyEquivalent.isEmpty())
        return Qt::Key_Space;
    // Qt names a character key by its upper-case code point (Qt::Key_A for "a").
    const char32_t first = keyEquivalent.toUcs4().constFirst();
    // Only the first code point counts, so "ab" gives Qt::Key_A, while keyDisplayName() shows
    // "AB".
    return static_cast<Qt::Key>(QChar::toUpper(first));
}

QKeySequence AppKeyboardShortcut::menuShortcut() const
{
    return QKeySequence(QKeyCombination(eventModifiers(), menuKeyEquivalent()));
}

QString AppKeyboardShortcut::keyDisplayName() const
{
    if (const NamedKey *key = namedKey(keyEquivalent))
        return key->displayText.toString();
    return keyEquivalent.toUpper();
}

QString AppKeyboardShortcut::modifierSymbols() const
{
    QString symbols;
    // Command shows as Ctrl and control as Super, matching eventModifiers(). A mask of 0x300 gives
    // "Ctrl+Shift+".
    if (modifiers & commandBit)
        symbols += QStringLiteral("Ctrl+");
    if (modifiers & controlBit)
        symbols += QStringLiteral("Super+");
    if (modifiers & optionBit)
        symbols += QStringLiteral("Alt+");
    if (modifiers & shiftBit)
        symbols += QStringLiteral("Shift+");
    return symbols;
}

QString AppKeyboardShortcut::displayText() const
{
    return modifierSymbols() + keyDisplayName();
}

void AppKeyboardShortcut::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(u"keyCode").value(keyCode);
    writer.key(u"keyEquivalent").value(keyEquivalent);
    writer.key(u"modifiers").value(modifiers);
    writer.endObject();
}

Expected<AppKeyboardShortcut, DecodingError> AppKeyboardShortcut::fromJson(const QJsonValue &json,
                                                                           const QString &path)
{
    // Only an explicit null is reported as a missing value; an undefined one is a type mismatch,
    // like a number or a string.
    if (!json.isObject())
        return unexpected(json.isNull() ? DecodingError::valueNotFound(path)
                                        : DecodingError::typeMismatch(path));
    const QJsonObject object = json.toObject();

    const QString keyCodeKey = nestedKey(path, QStringLiteral("keyCode"));
    // Fields are read in turn and the first failure is returned, so a record with several bad
    // fields reports only the earliest.
    const auto code = requireField(JsonReader::integer(object, u"keyCode"), keyCodeKey);
    if (!code)
        return unexpected(code.error());
    const QString equivalentKey = nestedKey(path, QStringLiteral("keyEquivalent"));
    const auto equivalent = requireField(JsonReader::string(object, u"keyEquivalent"), equivalentKey);
    if (!equivalent)
        return unexpected(equivalent.error());
    const QString modifiersKey = nestedKey(path, QStringLiteral("modifiers"));
    const auto mask = requireField(JsonReader::unsignedInteger(object, u"modifiers"), modifiersKey);
    if (!mask)
        return unexpected(mask.error());
    // A negative key code or a mask wider than 32 bits can get this far and is kept as stored.
    return AppKeyboardShortcut{*code, *equivalent, *mask};
}
