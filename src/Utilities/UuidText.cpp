#include "Utilities/UuidText.h"

#include <array>

namespace UuidText {

QString format(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t unitAt(QByteArrayView text, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(text[i]));
}

// Hex digit values by code unit below 256; -1 for everything else.
constexpr std::array<qint8, 256> hexValues = [] {
    std::array<qint8, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c)
        table[c] = qint8(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = qint8(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = qint8(c - 'A' + 10);
    return table;
}();

// Where each byte's two digits start in the grouped form.
constexpr std::array<qsizetype, 16> byteOffsets{0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};

// Exactly 36 ASCII characters in the grouped form; any other byte or character fails. Without
// branches on the digits: database reads parse several random identifiers per row.
template <class View> std::optional<QUuid> parseGrouped(View text)
{
    if (text.size() != 36 || unitAt(text, 8) != u'-' || unitAt(text, 13) != u'-' ||
        unitAt(text, 18) != u'-' || unitAt(text, 23) != u'-')
        return std::nullopt;
    const auto digit = [&](qsizetype i) -> int {
        const char16_t c = unitAt(text, i);
        return c < 256 ? hexValues[c] : -1;
    };
    uchar bytes[16];
    int invalid = 0;
    for (int b = 0; b < 16; ++b) {
        const int high = digit(byteOffsets[b]);
        const int low = digit(byteOffsets[b] + 1);
        invalid |= high | low;
        bytes[b] = uchar(((high & 0x0F) << 4) | (low & 0x0F));
    }
    if (invalid < 0)
        return std::nullopt;
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), 16));
}

} // namespace

std::optional<QUuid> parse(QStringView text)
{
    return parseGrouped(text);
}

std::optional<QUuid> parseUtf8(QByteArrayView text)
{
    return parseGrouped(text);
}

QUuid generate()
{
    return QUuid::createUuid();
}

} // namespace UuidText
