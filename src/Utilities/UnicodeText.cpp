#include "Utilities/UnicodeText.h"

#include <QList>
#include <QTextBoundaryFinder>

#include <algorithm>

#include <unicode/ustring.h>

namespace UnicodeText {

QString trimmed(QStringView text)
{
    return text.trimmed().toString();
}

QString lowercased(QStringView text)
{
    // ICU's root-locale mapping of the whole text: QString::toLower() maps each character on its
    // own and misses the context rule that makes a word-final capital sigma "ς".
    if (text.isEmpty())
        return QString();
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    QString lowered(text.size(), Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = u_strToLower(reinterpret_cast<UChar *>(lowered.data()), int32_t(lowered.size()), source,
                                  int32_t(text.size()), "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        status = U_ZERO_ERROR;
        lowered.resize(length);
        length = u_strToLower(reinterpret_cast<UChar *>(lowered.data()), int32_t(lowered.size()), source,
                              int32_t(text.size()), "", &status);
    }
    if (U_FAILURE(status))
        return text.toString().toLower();
    lowered.truncate(length);
    return lowered;
}

qsizetype graphemeCount(QStringView text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString graphemePrefix(QStringView text, qsizetype count)
{
    if (count <= 0 || text.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    qsizetype seen = 0;
    qsizetype end = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next == -1)
            break;
        end = next;
        ++seen;
    }
    return text.first(end).toString();
}

GraphemeSpan graphemeSpan(QStringView text, qsizetype limit)
{
    // Below U+0300 nothing extends a cluster, so such a unit followed by another such unit ends
    // its cluster (CR LF being the one pair). Elsewhere the boundary finder runs over a window
    // that starts at a known boundary; a boundary it finds before the window's end is a boundary of
    // the whole text, since the rules look only at the units on either side and before it.
    constexpr qsizetype window = 4096;
    const qsizetype size = text.size();
    GraphemeSpan span;
    qsizetype &pos = span.end;
    while (span.count < limit && pos < size) {
        const char16_t unit = text[pos].unicode();
        if (unit < 0x300) {
            const bool last = pos + 1 == size;
            const char16_t next = last ? 0 : text[pos + 1].unicode();
            if (unit == u'\r' && next == u'\n') {
                pos += 2;
                ++span.count;
                continue;
            }
            if (last || next < 0x300) {
                ++pos;
                ++span.count;
                continue;
            }
        }
        qsizetype windowEnd = std::min(size, pos + window);
        qsizetype advanced = pos;
        for (;;) {
            const bool toEnd = windowEnd == size;
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + pos, windowEnd - pos);
            qsizetype boundary = 0;
            while (span.count < limit && (boundary = finder.toNextBoundary()) != -1) {
                if (boundary == 0)
                    continue;
                if (!toEnd && pos + boundary == windowEnd)
                    break;
                ++span.count;
                advanced = pos + boundary;
            }
            // A single cluster longer than the window: look at the rest of the text at once.
            if (advanced == pos && !toEnd && span.count < limit) {
                windowEnd = size;
                continue;
            }
            break;
        }
        pos = advanced;
    }
    return span;
}

std::optional<QString> lastCharacter(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.toEnd();
    const qsizetype start = finder.toPreviousBoundary();
    return text.mid(start < 0 ? 0 : start).toString();
}

QString foldDiacriticsAndWidth(QStringView text)
{
    QString widthFolded;
    widthFolded.reserve(text.size());
    for (const char32_t scalar : text.toUcs4()) {
        const QChar::Decomposition tag = QChar::decompositionTag(scalar);
        if (tag == QChar::Wide || tag == QChar::Narrow)
            widthFolded += QChar::decomposition(scalar);
        else
            widthFolded += QString::fromUcs4(&scalar, 1);
    }
    const QString decomposed = widthFolded.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    for (const char32_t scalar : decomposed.toUcs4()) {
        if (QChar::category(scalar) != QChar::Mark_NonSpacing)
            stripped += QString::fromUcs4(&scalar, 1);
    }
    return stripped.normalized(QString::NormalizationForm_C);
}

QString lastPathComponent(QStringView path)
{
    if (path.isEmpty())
        return QString();
    QStringView rest = path;
    while (rest.size() > 1 && rest.endsWith(u'/'))
        rest.chop(1);
    if (rest == u"/")
        return QStringLiteral("/");
    const qsizetype slash = rest.lastIndexOf(u'/');
    return rest.mid(slash + 1).toString();
}

} // namespace UnicodeText
