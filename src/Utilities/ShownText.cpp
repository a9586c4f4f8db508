#include "Utilities/ShownText.h"

#include "Utilities/AppLog.h"

#include <QList>

#include <algorithm>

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

Scalar scalarBefore(QStringView text, qsizetype at)
{
    if (at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate())
        return scalarAt(text, at - 2);
    return scalarAt(text, at - 1);
}

bool isPicture(char32_t value)
{
    return QChar::category(value) == QChar::Symbol_Other;
}

// A joiner between the pictures of an emoji sequence: after a picture, its variation selector or
// its skin tone, and before a picture.
bool joinsPictures(QStringView text, const Scalar &joiner)
{
    if (joiner.at == 0 || joiner.at + joiner.size >= text.size())
        return false;
    const QChar::Category before = QChar::category(scalarBefore(text, joiner.at).value);
    return (before == QChar::Symbol_Other || before == QChar::Mark_NonSpacing ||
            before == QChar::Symbol_Modifier) &&
           isPicture(scalarAt(text, joiner.at + joiner.size).value);
}

bool needsEscape(QStringView text, const Scalar &scalar, bool keepLineBreaks = false)
{
    if (scalar.broken)
        return true;
    if (scalar.value == zeroWidthJoiner)
        return !joinsPictures(text, scalar);
    if (keepLineBreaks && scalar.value == U'\n')
        return false;
    return ShownText::isEscaped(scalar.value);
}

QString escapeOf(char32_t value);

} // namespace

bool ShownText::reordersText(char32_t value)
{
    return (value >= 0x202a && value <= 0x202e) || (value >= 0x2066 && value <= 0x2069);
}

QString ShownText::withoutReordering(QStringView text)
{
    // Every one of them is a single UTF-16 unit.
    const auto reorders = [](QChar c) { return reordersText(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), reorders))
        return text.toString();
    QString shown;
    shown.reserve(text.size() + 16);
    for (const QChar c : text) {
        if (reorders(c))
            shown += escapeOf(c.unicode());
        else
            shown += c;
    }
    return shown;
}

namespace {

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
QList<QString> escapedPieces(QStringView text, bool keepLineBreaks = false)
{
    QList<QString> pieces;
    for (qsizetype at = 0; at < text.size();) {
        const Scalar scalar = scalarAt(text, at);
        pieces.append(needsEscape(text, scalar, keepLineBreaks)
                          ? escapeOf(scalar.value)
                          : text.sliced(scalar.at, scalar.size).toString());
        at += scalar.size;
    }
    return pieces;
}

// The pieces, cut in the middle with "…" when they are longer than `length` together; a message
// cut so names the whole in the log (`logged`).
QString joinedWithin(const QList<QString> &pieces, qsizetype length, bool logged)
{
    qsizetype whole = 0;
    for (const QString &piece : pieces)
        whole += piece.size();
    if (whole <= length)
        return pieces.join(QString());
    if (logged)
        AppLog::info(AppLog::storage(), "A text from outside is shortened in a message; in full: %1",
                     pieces.join(QString()));
    // The start and the end, where a path has its root and its file name.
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

} // namespace

bool ShownText::isEscaped(char32_t scalar)
{
    if (scalar < 0x20 || (scalar >= 0x7f && scalar <= 0x9f) || scalar == 0x2028 || scalar == 0x2029)
        return true;
    if (QChar::isNonCharacter(scalar))
        return true;
    return QChar::category(scalar) == QChar::Other_Format;
}

bool ShownText::showsAsItself(QStringView text)
{
    for (qsizetype at = 0; at < text.size();) {
        const Scalar scalar = scalarAt(text, at);
        if (needsEscape(text, scalar))
            return false;
        at += scalar.size;
    }
    return true;
}

QString ShownText::escaped(QStringView text)
{
    if (showsAsItself(text))
        return text.toString();
    return escapedPieces(text).join(QString());
}

QString ShownText::shortened(QStringView text, qsizetype length)
{
    if (text.size() <= length && showsAsItself(text))
        return text.toString();
    return joinedWithin(escapedPieces(text), length, true);
}

QString ShownText::toolTip(QStringView text, qsizetype length)
{
    // Not logged: a tooltip is made again at every change of width, and shows what the screen does.
    const QString shown = joinedWithin(escapedPieces(text, true), length, false);
    if (!shown.contains(u'<') && !shown.contains(u'&'))
        return shown;
    // Markup that Qt takes for markup ("<p" is a tag it knows), and in it every character as itself.
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown.toHtmlEscaped() +
           QStringLiteral("</p>");
}

QString ShownText::menuText(QStringView text)
{
    // Not logged: menus are made again at every refresh and every right click.
    QString shown = text.size() <= nameLength && showsAsItself(text)
                        ? text.toString()
                        : joinedWithin(escapedPieces(text), nameLength, false);
    shown.replace(u'&', QStringLiteral("&&"));
    return shown;
}
