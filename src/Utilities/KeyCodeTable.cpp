#include "Utilities/KeyCodeTable.h"

#include <QChar>
#include <QString>

#include <array>

namespace KeyCodeTable {

namespace {

struct Entry {
    qint64 keyCode;
    quint32 keysym;
};

constexpr quint32 functionKey(int number)
{
    return 0xffbe + quint32(number - 1); // XK_F1 onwards
}

// One key code per key; the keypad's Enter has its own keysym, so recording it grabs that key.
constexpr std::array entries{
    // Letters, by ANSI position.
    Entry{0, 'a'},
    Entry{1, 's'},
    Entry{2, 'd'},
    Entry{3, 'f'},
    Entry{4, 'h'},
    Entry{5, 'g'},
    Entry{6, 'z'},
    Entry{7, 'x'},
    Entry{8, 'c'},
    Entry{9, 'v'},
    Entry{11, 'b'},
    Entry{12, 'q'},
    Entry{13, 'w'},
    Entry{14, 'e'},
    Entry{15, 'r'},
    Entry{16, 'y'},
    Entry{17, 't'},
    Entry{31, 'o'},
    Entry{32, 'u'},
    Entry{34, 'i'},
    Entry{35, 'p'},
    Entry{37, 'l'},
    Entry{38, 'j'},
    Entry{40, 'k'},
    Entry{45, 'n'},
    Entry{46, 'm'},
    // Digits of the main block.
    Entry{18, '1'},
    Entry{19, '2'},
    Entry{20, '3'},
    Entry{21, '4'},
    Entry{23, '5'},
    Entry{22, '6'},
    Entry{26, '7'},
    Entry{28, '8'},
    Entry{25, '9'},
    Entry{29, '0'},
    // Named keys.
    Entry{36, 0xff0d},  // Return
    Entry{76, 0xff8d},  // KP_Enter
    Entry{48, 0xff09},  // Tab
    Entry{49, 0x0020},  // space
    Entry{51, 0xff08},  // BackSpace ("delete")
    Entry{53, 0xff1b},  // Escape
    Entry{115, 0xff50}, // Home
    Entry{116, 0xff55}, // Prior (page up)
    Entry{117, 0xffff}, // Delete ("forward delete")
    Entry{119, 0xff57}, // End
    Entry{121, 0xff56}, // Next (page down)
    Entry{123, 0xff51}, // Left
    Entry{124, 0xff53}, // Right
    Entry{125, 0xff54}, // Down
    Entry{126, 0xff52}, // Up
    // Function keys.
    Entry{122, functionKey(1)},
    Entry{120, functionKey(2)},
    Entry{99, functionKey(3)},
    Entry{118, functionKey(4)},
    Entry{96, functionKey(5)},
    Entry{97, functionKey(6)},
    Entry{98, functionKey(7)},
    Entry{100, functionKey(8)},
    Entry{101, functionKey(9)},
    Entry{109, functionKey(10)},
    Entry{103, functionKey(11)},
    Entry{111, functionKey(12)},
    Entry{105, functionKey(13)},
    Entry{107, functionKey(14)},
    Entry{113, functionKey(15)},
    Entry{106, functionKey(16)},
    Entry{64, functionKey(17)},
    Entry{79, functionKey(18)},
    Entry{80, functionKey(19)},
    Entry{90, functionKey(20)},
};

} // namespace

std::optional<quint32> characterKeysym(QStringView name)
{
    // One scalar takes one or two UTF-16 units; anything longer is no single character.
    char32_t scalar;
    if (name.size() == 1 && !name.at(0).isSurrogate())
        scalar = name.at(0).unicode();
    else if (name.size() == 2 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate())
        scalar = QChar::surrogateToUcs4(name.at(0), name.at(1));
    else
        return std::nullopt;
    scalar = QChar::toLower(scalar);
    const QChar::Category category = QChar::category(scalar);
    if (category == QChar::Other_Control || category == QChar::Other_Format ||
        category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned)
        return std::nullopt;
    if ((scalar >= 0x20 && scalar <= 0x7e) || (scalar >= 0xa0 && scalar <= 0xff))
        return quint32(scalar);
    return 0x01000000u | quint32(scalar);
}

std::optional<quint32> keysym(qint64 keyCode, QStringView keyName)
{
    for (const Entry &entry : entries) {
        if (entry.keyCode == keyCode)
            return entry.keysym;
    }
    return characterKeysym(keyName);
}

std::optional<qint64> keyCode(quint32 keysym)
{
    // Upper-case Latin letters share their key with the lower-case ones.
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    for (const Entry &entry : entries) {
        if (entry.keysym == keysym)
            return entry.keyCode;
    }
    return std::nullopt;
}

} // namespace KeyCodeTable
