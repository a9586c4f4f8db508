#include "Utilities/UnicodeText.h"

#include <QList>
#include <QTextBoundaryFinder>

namespace UnicodeText {

QString trimmed(QStringView text)
{
    return text.trimmed().toString();
}

QString lowercased(QStringView text)
{
    return text.toString().toLower();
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
