#include "Models/WatchedFolderConfig.h"

#include "Utilities/FileStatus.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UserAccount.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

// Whether one file event passes a folder trigger's filters: pure functions of the configuration,
// the path and the event set, apart from one look at the file for the size test. Nothing is cached.

namespace {

// "~" and "~/…" become the home folder, "~user/…" that user's home folder; an unknown user is
// left as written. Then every backslash becomes a slash.
QString normalized(QStringView path)
{
    QString result = UserAccount::expandTilde(path.toString());
    result.replace(u'\\', u'/');
    return result;
}

// Case and diacritics folded away, so a plain substring search ignores both.
QString folded(QStringView text)
{
    return UnicodeText::foldDiacriticsAndWidth(text).toCaseFolded();
}

bool containsIgnoringCaseAndDiacritics(QStringView text, QStringView term)
{
    return folded(text).contains(folded(term));
}

// The part after the last ".", empty when there is none or it opens the name (".profile").
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= 0)
        return QString();
    return fileName.mid(dot + 1);
}

QString trimmedOfDots(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u'.')
        ++start;
    while (end > start && text[end - 1] == u'.')
        --end;
    return text.mid(start, end - start).toString();
}

// The one way a trigger's regular expression is compiled, for matching and for the validity test.
QRegularExpression compiledPattern(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

} // namespace

QStringList WatchedFolderConfig::cleanedTerms(const QStringList &terms)
{
    QStringList cleaned;
    for (const QString &term : terms) {
        QString trimmed = UnicodeText::trimmed(term);
        if (!trimmed.isEmpty())
            cleaned.append(std::move(trimmed));
    }
    return cleaned;
}

QSet<QString> WatchedFolderConfig::allowedExtensions() const
{
    QSet<QString> allowed;
    for (const QString &entry : cleanedTerms(fileExtensions))
        allowed.insert(UnicodeText::lowercased(trimmedOfDots(entry)));
    for (const WatchedFolderCommonFileType group : commonFileTypes) {
        for (const QString &extension : extensions(group))
            allowed.insert(extension);
    }
    allowed.remove(QString());
    return allowed;
}

bool WatchedFolderConfig::pathMatchesPattern(const QString &normalizedPath, const QString &pattern)
{
    const QString cleaned = normalized(UnicodeText::trimmed(pattern));
    if (!cleaned.contains(u'*') && !cleaned.contains(u'?'))
        return containsIgnoringCaseAndDiacritics(normalizedPath, cleaned);

    // Wildcards: "*" is any run of characters, "/" included; "?" is one character; everything
    // else matches only itself.
    QString expression;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= cleaned.size(); ++i) {
        if (i < cleaned.size() && cleaned[i] != u'*' && cleaned[i] != u'?')
            continue;
        expression += QRegularExpression::escape(QStringView(cleaned).mid(runStart, i - runStart));
        if (i < cleaned.size())
            expression += cleaned[i] == u'*' ? QStringLiteral(".*") : QStringLiteral(".");
        runStart = i + 1;
    }
    // A pattern written from the root must match the whole path.
    if (cleaned.startsWith(u'/'))
        expression = u'^' + expression + u'$';

    const QRegularExpression regex(expression, QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::UseUnicodePropertiesOption);
    if (!regex.isValid())
        return false;
    return regex.match(normalizedPath).hasMatch();
}

bool WatchedFolderConfig::regexMatches(const QString &pattern, const QString &fileName,
                                       const QString &normalizedPath)
{
    // Case-sensitive; the trigger editor reports an invalid expression, here it is simply no match.
    const QRegularExpression regex = compiledPattern(pattern);
    if (!regex.isValid())
        return false;
    return regex.match(fileName).hasMatch() || regex.match(normalizedPath).hasMatch();
}

bool WatchedFolderConfig::isRegexPatternValid(const QString &pattern)
{
    const QString expression = UnicodeText::trimmed(pattern);
    return expression.isEmpty() || compiledPattern(expression).isValid();
}

std::optional<qint64> WatchedFolderConfig::fileSizeInBytes(const QString &path)
{
    // A symbolic link is not followed, and only a regular file has a size that counts.
    const std::optional<FileStatus> status = FileStatus::ofLink(path);
    if (!status || status->type != FileStatus::Type::regularFile)
        return std::nullopt;
    return status->size;
}

bool WatchedFolderConfig::matches(const QString &path, const QSet<WatchedFolderEvent> &events) const
{
    const QString normalizedPath = normalized(path);
    // Name and extension come from the path as delivered.
    const QString fileName = UnicodeText::lastPathComponent(path);

    if (ignoreHidden && fileName.startsWith(u'.'))
        return false;

    const QStringList patterns = cleanedTerms(pathMatches);
    if (!patterns.isEmpty() && std::none_of(patterns.cbegin(), patterns.cend(), [&](const QString &pattern) {
            return pathMatchesPattern(normalizedPath, pattern);
        }))
        return false;

    const QStringList required = cleanedTerms(fileNameContains);
    if (!required.isEmpty() && std::none_of(required.cbegin(), required.cend(), [&](const QString &term) {
            return containsIgnoringCaseAndDiacritics(fileName, term);
        }))
        return false;

    const QStringList excluded = cleanedTerms(fileNameExcludes);
    if (std::any_of(excluded.cbegin(), excluded.cend(),
                    [&](const QString &term) { return containsIgnoringCaseAndDiacritics(fileName, term); }))
        return false;

    const QSet<QString> allowed = allowedExtensions();
    if (!allowed.isEmpty()) {
        const QString extension =
            UnicodeText::lowercased(trimmedOfDots(UnicodeText::trimmed(extensionOf(fileName))));
        if (extension.isEmpty() || !allowed.contains(extension))
            return false;
    }

    // A pattern that does not compile lets nothing through (regexMatches), as the editor warns.
    const QString expression = UnicodeText::trimmed(regexPattern);
    if (!expression.isEmpty() && !regexMatches(expression, fileName, normalizedPath))
        return false;

    if (sizeFilter.comparison == WatchedFolderSizeComparison::any)
        return true;
    // A deleted file has no size to test.
    if (events.contains(WatchedFolderEvent::fileDeleted))
        return true;
    const std::optional<qint64> size = fileSizeInBytes(path);
    return size && sizeFilter.accepts(*size);
}

qint64 WatchedFolderSizeFilter::bytesFromMB(double megabytes)
{
    if (!std::isfinite(megabytes) || megabytes < 0)
        megabytes = 0;
    const double bytes = std::round(megabytes * 1048576.0);
    // 2^63 and above do not fit; converting such a double would be undefined.
    if (bytes >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(bytes);
}

bool WatchedFolderSizeFilter::accepts(qint64 size) const
{
    switch (comparison) {
    case WatchedFolderSizeComparison::any:
        return true;
    case WatchedFolderSizeComparison::atLeast:
        return size >= bytesFromMB(minimumMB);
    case WatchedFolderSizeComparison::atMost:
        return size <= bytesFromMB(maximumMB);
    case WatchedFolderSizeComparison::between: {
        // Bounds entered in reverse order work as if they were in order.
        const qint64 first = bytesFromMB(minimumMB);
        const qint64 second = bytesFromMB(maximumMB);
        return std::min(first, second) <= size && size <= std::max(first, second);
    }
    }
    return false;
}
