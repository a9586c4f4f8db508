/*
 * Makes, normalizes and checks the short codes that identify prompts. slug() builds a code from a
 * free name, normalized() gives the form in which codes are compared, and firstBrokenRule() tests
 * a code typed by the user, with validationMessage() putting the result into words. The functions
 * keep no state between calls.
 */
#include "Models/PromptChainCode.h"

#include "Utilities/UnicodeText.h"

#include <QList>

#include <unicode/uchar.h>

namespace PromptChainCode {

namespace {

bool isAlphanumeric(char32_t scalar)
{
    // Marks count as part of a word, so a combining sign that folding leaves in place does not
    // split the word with a dash.
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

// Any Unicode numeric type counts: decimal digits of every script, but also "½", "Ⅻ" or "一",
// which QChar::isNumber() partly misses.
bool isNumeric(char32_t scalar)
{
    return u_getIntPropertyValue(UChar32(scalar), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// Returns a view into the caller's text, which must outlive the result. Text made only of dashes
// ends up empty.
QStringView trimDashes(QStringView text)
{
    while (text.startsWith(u'-'))
        text = text.sliced(1);
    while (text.endsWith(u'-'))
        text.chop(1);
    return text;
}

bool isAllowedCodeCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'_';
}

} // namespace

QString normalized(QStringView code)
{
    // Trimmed as a view: one copy per code, which matters when a text holds many tokens.
    return UnicodeText::lowercased(code.trimmed());
}

QString slug(QStringView name)
{
    const QString folded = UnicodeText::foldDiacriticsAndWidth(name);
    QString walked;
    walked.reserve(folded.size());
    bool afterSeparator = false;
    // Scalars, not QChars: a letter outside the BMP must not become two separators.
    for (const char32_t scalar : folded.toUcs4()) {
        if (isAlphanumeric(scalar)) {
            // Each scalar on its own, so no context-dependent mapping (final sigma) applies.
            walked += QString::fromUcs4(&scalar, 1).toLower();
            afterSeparator = false;
        } else if (!afterSeparator) {
            // A run of separators gives one dash: "Hello, World!" becomes "hello-world-" here, and
            // the trim below removes the last dash. An underscore is a separator too.
            walked += u'-';
            afterSeparator = true;
        }
    }
    // Trimmed before the cut so that a leading dash does not use up length, and again after it
    // because the cut can end on a dash. With a limit of 64, 63 letters followed by a dash and
    // more text give 63 letters.
    const QString cut = UnicodeText::graphemePrefix(trimDashes(walked), maximumLength);
    const QStringView result = trimDashes(cut);
    // A name without letters or digits, such as "!!!", leaves nothing after trimming.
    return result.isEmpty() ? QStringLiteral("untitled-prompt") : result.toString();
}

bool isGeneratedCode(QStringView code)
{
    static const QString prefix = QStringLiteral("prompt-");
    const QString normal = normalized(code);
    if (!normal.startsWith(prefix))
        return false;
    // "Prompt-12" passes and "prompt-1a" does not. The bare prefix passes as well, since there is
    // nothing left to test.
    for (const char32_t scalar : QStringView(normal).sliced(prefix.size()).toUcs4()) {
        if (!isNumeric(scalar))
            return false;
    }
    return true;
}

std::optional<CodeRule> firstBrokenRule(QStringView code)
{
    // The order decides which message the user sees. Whitespace comes first because normalized()
    // trims, and " ab" would otherwise be reported as a case error.
    if (UnicodeText::trimmed(code) != code)
        return CodeRule::noOuterWhitespace;
    const QString normal = normalized(code);
    if (normal.isEmpty())
        return CodeRule::required;
    const qsizetype length = UnicodeText::graphemeCount(normal);
    if (length < minimumLength || length > maximumLength)
        return CodeRule::length;
    if (normal != code)
        return CodeRule::lowercase;
    // Testing UTF-16 units is enough: the allowed set is ASCII, so either half of a surrogate pair
    // is refused.
    for (const QChar c : normal) {
        if (!isAllowedCodeCharacter(c))
            return CodeRule::characterSet;
    }
    return std::nullopt;
}

std::optional<QString> validationMessage(QStringView code)
{
    const std::optional<CodeRule> broken = firstBrokenRule(code);
    if (!broken)
        return std::nullopt;
    switch (*broken) {
    case CodeRule::noOuterWhitespace:
        return QStringLiteral("Prompt code cannot start or end with whitespace.");
    case CodeRule::required:
        return QStringLiteral("Prompt code is required.");
    case CodeRule::length:
        return QStringLiteral("Prompt code must be 2-64 characters.");
    case CodeRule::lowercase:
        return QStringLiteral("Prompt code must be lowercase.");
    case CodeRule::characterSet:
        return QStringLiteral(
            "Prompt code can only contain lowercase letters, numbers, dashes, and underscores.");
    }
    return std::nullopt;
}

} // namespace PromptChainCode
