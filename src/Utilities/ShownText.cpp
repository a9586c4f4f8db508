#include "Utilities/ShownText.h"

#include "Utilities/AppLog.h"

#include <QList>

namespace {

constexpr char32_t zeroWidthJoiner = 0x200d;

// One character or a broken half of a pair, and where it is.
struct Scalar {
    char32_t value;
    qsizetype at;
    qsizetype size;
    bool broken;
};

Scalar scalarAt(QStringView text, qsizetype at)
{
    const QChar c = text.at(at);
    if (c.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text.at(at + 1)), at, 2, false};
    return {c.unicode(), at, 1, c.isSurrogate()};
}

bool needsEscape(const Scalar &scalar)
{
    return scalar.broken || ShownText::isEscaped(scalar.value);
}

QString escapeOf(char32_t value)
{
    switch (value) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (value <= 0xff)
        return QStringLiteral("\\x%1").arg(uint(value), 2, 16, QLatin1Char('0'));
    if (value <= 0xffff)
        return QStringLiteral("\\u%1").arg(uint(value), 4, 16, QLatin1Char('0'));
    return QStringLiteral("\\U%1").arg(uint(value), 8, 16, QLatin1Char('0'));
}

// The escaped text in pieces, each one character or its escape, so that a cut never splits one.
QList<QString> escapedPieces(QStringView text)
{
    QList<QString> pieces;
    for (qsizetype at = 0; at < text.size();) {
        const Scalar scalar = scalarAt(text, at);
        pieces.append(needsEscape(scalar) ? escapeOf(scalar.value)
                                          : text.sliced(scalar.at, scalar.size).toString());
        at += scalar.size;
    }
    return pieces;
}

} // namespace

bool ShownText::isEscaped(char32_t scalar)
{
    if (scalar < 0x20 || (scalar >= 0x7f && scalar <= 0x9f) || scalar == 0x2028 || scalar == 0x2029)
        return true;
    if (QChar::isNonCharacter(scalar))
        return true;
    return QChar::category(scalar) == QChar::Other_Format && scalar != zeroWidthJoiner;
}

QString ShownText::escaped(QStringView text)
{
    bool plain = true;
    for (qsizetype at = 0; at < text.size() && plain;) {
        const Scalar scalar = scalarAt(text, at);
        plain = !needsEscape(scalar);
        at += scalar.size;
    }
    if (plain)
        return text.toString();
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QString &piece : escapedPieces(text))
        shown.append(piece);
    return shown;
}

QString ShownText::shortened(QStringView text, qsizetype length)
{
    const QString whole = escaped(text);
    if (whole.size() <= length)
        return whole;
    AppLog::info(AppLog::storage(), "A text from outside is shortened in a message; in full: %1", whole);
    // The start and the end, where a path has its root and its file name.
    const QList<QString> pieces = escapedPieces(text);
    const qsizetype room = length - 1;
    QString head;
    qsizetype first = 0;
    while (first < pieces.size() && head.size() + pieces.at(first).size() <= room / 2)
        head += pieces.at(first++);
    QString tail;
    for (qsizetype last = pieces.size() - 1;
         last >= first && head.size() + tail.size() + pieces.at(last).size() <= room; --last)
        tail.prepend(pieces.at(last));
    return head + QChar(0x2026) + tail;
}
