#include "Views/Settings/ShortcutKeys.h"

#include "Utilities/KeyCodeTable.h"

#include <QChar>

namespace ShortcutKeys {

namespace {

struct NamedKey {
    int qtKey;
    QStringView name;
    quint32 keysym;
};

// The named keys of stored shortcuts, by the key pressed. Shift+Tab arrives as Backtab and is Tab
// with Shift; the keypad's Enter keeps its own keysym, so it is stored (and grabbed) apart from
// Return.
constexpr NamedKey namedKeys[] = {
    {Qt::Key_Return, u"return", 0xff0d},  {Qt::Key_Enter, u"return", 0xff8d},
    {Qt::Key_Tab, u"tab", 0xff09},        {Qt::Key_Backtab, u"tab", 0xff09},
    {Qt::Key_Space, u"space", 0x0020},    {Qt::Key_Backspace, u"delete", 0xff08},
    {Qt::Key_Escape, u"escape", 0xff1b},  {Qt::Key_Home, u"home", 0xff50},
    {Qt::Key_PageUp, u"pageUp", 0xff55},  {Qt::Key_Delete, u"forwardDelete", 0xffff},
    {Qt::Key_End, u"end", 0xff57},        {Qt::Key_PageDown, u"pageDown", 0xff56},
    {Qt::Key_Left, u"leftArrow", 0xff51}, {Qt::Key_Right, u"rightArrow", 0xff53},
    {Qt::Key_Down, u"downArrow", 0xff54}, {Qt::Key_Up, u"upArrow", 0xff52},
};

// The character of a keysym that stands for one: Latin-1 keysyms are the code point, Unicode
// keysyms 0x01000000 plus it. Other keysyms (legacy national sets) are left to Qt's key.
char32_t keysymCharacter(quint32 keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return keysym;
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        return keysym - 0x01000000;
    return 0;
}

// Qt names a character key by its code point (upper-cased for letters); keys from Escape up have
// no character.
char32_t qtKeyCharacter(int qtKey)
{
    if (qtKey <= 0 || qtKey >= Qt::Key_Escape)
        return 0;
    return char32_t(qtKey);
}

bool isControlOrFormat(char32_t scalar)
{
    const QChar::Category category = QChar::category(scalar);
    return category == QChar::Other_Control || category == QChar::Other_Format ||
           category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned;
}

} // namespace

quint64 carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    quint64 bits = 0;
    if (modifiers & Qt::ControlModifier)
        bits |= AppKeyboardShortcut::commandBit;
    if (modifiers & Qt::ShiftModifier)
        bits |= AppKeyboardShortcut::shiftBit;
    if (modifiers & Qt::AltModifier)
        bits |= AppKeyboardShortcut::optionBit;
    if (modifiers & Qt::MetaModifier)
        bits |= AppKeyboardShortcut::controlBit;
    return bits;
}

bool isModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
    case Qt::Key_Mode_switch:
    case Qt::Key_Multi_key:
    case Qt::Key_Dead_Grave:
    case Qt::Key_Dead_Acute:
    case Qt::Key_Dead_Circumflex:
    case Qt::Key_Dead_Tilde:
    case Qt::Key_Dead_Diaeresis:
        return true;
    default:
        return false;
    }
}

std::optional<Key> key(int qtKey, quint32 nativeKeysym)
{
    for (const NamedKey &named : namedKeys) {
        if (named.qtKey == qtKey)
            return Key{KeyCodeTable::keyCode(named.keysym).value_or(0), named.name.toString()};
    }

    char32_t scalar = nativeKeysym ? keysymCharacter(nativeKeysym) : 0;
    if (!scalar)
        scalar = qtKeyCharacter(qtKey);
    if (!scalar)
        return std::nullopt;
    scalar = QChar::toLower(scalar);
    if (isControlOrFormat(scalar))
        return std::nullopt;

    const QString name = QString::fromUcs4(&scalar, 1);
    const std::optional<quint32> keysym = KeyCodeTable::characterKeysym(name);
    if (!keysym)
        return std::nullopt;
    const std::optional<qint64> tableCode = KeyCodeTable::keyCode(*keysym);
    return Key{tableCode.value_or(characterCodeBase + qint64(scalar)), name};
}

} // namespace ShortcutKeys
