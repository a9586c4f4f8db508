#include "Utilities/UnicodeText.h"

#include <QList>
#include <QTextBoundaryFinder>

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
