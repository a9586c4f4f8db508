/*
 * Turns the free text of a profile's settings into command-line arguments. A setting is looked up,
 * trimmed or split into tokens, and checked for a leading "-" before its flag is appended; a
 * refused one adds a sentence to the refusals and nothing to the arguments. Lists and extra flags
 * share one tokenizer and differ in whether a comma separates. Extra flags skip the check, since
 * they are meant to be options.
 */
#include "Backends/ProfileOptions.h"

#include <QTextBoundaryFinder>

namespace ProfileOptions {

namespace {

enum class Separators { whiteSpaceAndComma, whiteSpace };

// Compares the whole cluster: a quote or comma carrying a combining mark is longer than one unit,
// does not match and stays ordinary text.
bool isCharacter(QStringView cluster, char16_t c)
{
    return cluster.size() == 1 && cluster.front() == c;
}

// A character (grapheme cluster) is white space when its first scalar is: "\r\n" is one
// character, and so is a blank carrying a combining mark.
bool isWhiteSpace(QStringView cluster)
{
    // A scalar above U+FFFF takes two UTF-16 units, which must be joined before the test. The
    // cluster must not be empty; tokenize() skips empty ones.
    const char32_t first = cluster.front().isHighSurrogate() && cluster.size() > 1
                               ? QChar::surrogateToUcs4(cluster[0], cluster[1])
                               : char32_t(cluster.front().unicode());
    return QChar::isSpace(first);
}

// Quotes may open and close in the middle of a token and join what stands around them; an
// empty quoted text adds no token of its own. A backslash escapes the next character outside
// quotes and inside double quotes, and is literal inside single quotes. An escape left open at the
// end keeps its backslash; an unterminated quote simply ends.
QStringList tokenize(const std::optional<QString> &text, Separators separators)
{
    QStringList tokens;
    if (!text || text->isEmpty())
        return tokens;
    const QString &source = *text;

    QString token;
    bool escaping = false;
    char16_t quote = 0;

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, source);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        const QStringView cluster = QStringView(source).sliced(start, end - start);
        start = end;
        if (cluster.isEmpty())
            continue;

        if (escaping) {
            token += cluster;
            escaping = false;
        } else if (quote == u'\'') {
            if (isCharacter(cluster, u'\''))
                quote = 0;
            else
                token += cluster;
        } else if (isCharacter(cluster, u'\\')) {
            escaping = true;
        } else if (quote == u'"') {
            if (isCharacter(cluster, u'"'))
                quote = 0;
            else
                token += cluster;
        } else if (isCharacter(cluster, u'"') || isCharacter(cluster, u'\'')) {
            // Only the state changes and the token goes on, so a"b c"d gives the single token "ab
            // cd".
            quote = cluster.front().unicode();
        } else if (isWhiteSpace(cluster) ||
                   (separators == Separators::whiteSpaceAndComma && isCharacter(cluster, u','))) {
            // Separators in a row add no empty tokens. The text a, "b c" gives "a" and "b c" as a
            // list, but "a," and "b c" as flags.
            if (!token.isEmpty()) {
                tokens.append(token);
                token.clear();
            }
        } else {
            token += cluster;
        }
    }
    if (escaping)
        token += u'\\';
    if (!token.isEmpty())
        tokens.append(token);
    return tokens;
}

} // namespace

std::optional<QString> setting(const AIProfile &profile, const QString &key)
{
    const auto found = profile.config.constFind(key);
    return found == profile.config.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

void appendFlagValue(const QString &flag, const std::optional<QString> &value, QStringList &arguments)
{
    const QString trimmed = value.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return;
    arguments.append(flag);
    arguments.append(trimmed);
}

// One bad value refuses the whole setting, and only the first is reported. Callers must ask before
// they append the flag, because nothing is taken back from the arguments.
bool SettingArguments::accepted(const QString &key, const QStringList &values)
{
    for (const QString &value : values) {
        if (value.startsWith(u'-')) {
            m_refusals.append(optionValueRefusal(key, value));
            return false;
        }
    }
    return true;
}

void SettingArguments::value(const QString &flag, const QString &key)
{
    computedValue(flag, key, setting(m_profile, key).value_or(QString()));
}

// The check sees the trimmed name although the untrimmed one is passed on, so blanks in front of a
// "-" do not hide it.
void SettingArguments::model(const QString &flag)
{
    // The model goes as typed, blanks and all.
    if (!m_profile.model.isEmpty() && accepted(QStringLiteral("model"), {m_profile.model.trimmed()}))
        m_arguments << flag << m_profile.model;
}

void SettingArguments::computedValue(const QString &flag, const QString &key, const QString &value)
{
    const QString trimmed = value.trimmed();
    if (!trimmed.isEmpty() && accepted(key, {trimmed}))
        m_arguments << flag << trimmed;
}

void SettingArguments::list(const QString &flag, const QString &key)
{
    const QStringList items = parseListOption(setting(m_profile, key));
    if (items.isEmpty() || !accepted(key, items))
        return;
    m_arguments.append(flag);
    m_arguments.append(items);
}

void SettingArguments::joinedList(const QString &flag, const QString &key)
{
    const QStringList items = parseListOption(setting(m_profile, key));
    // Checked item by item before joining, so "a,-b" is refused although the joined argument would
    // begin with "a".
    if (items.isEmpty() || !accepted(key, items))
        return;
    m_arguments << flag << items.join(u',');
}

QString optionValueRefusal(const QString &key, const QString &value)
{
    // The part before the first dot names the tool: "opencode.agent" points to
    // opencode.additionalFlags, while "model" has no dot and gets the general wording.
    const QString tool = key.contains(u'.') ? key.section(u'.', 0, 0) : QString();
    const QString flagsSetting = tool.isEmpty()
                                     ? QStringLiteral("Additional flags")
                                     : QStringLiteral("Additional flags (%1.additionalFlags)").arg(tool);
    // A value longer than 60 UTF-16 units is cut there and gets an ellipsis. The three texts go in
    // with one arg() call, so a "%3" inside the value is not taken for a placeholder.
    return QStringLiteral("The setting %1 holds \"%2\", which the tool would read as an option. Remove the "
                          "leading \"-\", or put options in %3.")
        .arg(key, value.size() > 60 ? value.left(60) + QChar(0x2026) : value, flagsSetting);
}

QStringList parseListOption(const std::optional<QString> &text)
{
    return tokenize(text, Separators::whiteSpaceAndComma);
}

QStringList splitShellFlags(const std::optional<QString> &text)
{
    return tokenize(text, Separators::whiteSpace);
}

} // namespace ProfileOptions
