/*
 * Replaces "{{VAR:name}}" tokens in a prompt's text and output path by facts of the run, dates and
 * values given by the user. Names are normalized before they are looked up, so differences of case
 * and spacing do not matter, and automatic values win over user values. resolvePrompt() resolves
 * the path first and then the text, sharing one LazyAutomaticValues between them.
 * automaticValues() with substitute() is the eager route: it makes the whole set of values up
 * front. Expressions and ICU formatters are kept per thread.
 */
#include "Models/PromptVariableResolver.h"

#include "Models/Prompt.h"
#include "Models/TextMatches.h"
#include "Utilities/UnicodeText.h"

#include <QHash>
#include <QTimeZone>

#include <unicode/udat.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

namespace {

const QRegularExpression &whitespaceRunExpression()
{
    thread_local const QRegularExpression expression(QStringLiteral("\\s+"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The locale id of a POSIX locale value: "de_DE.UTF-8@euro" gives "de_DE", "C" and "POSIX" give
// "en_US_POSIX"; an empty value gives an empty id.
QString icuLocaleId(const QString &posixValue)
{
    QString id = posixValue;
    for (const QChar separator : {u'.', u'@'}) {
        const qsizetype cut = id.indexOf(separator);
        if (cut >= 0)
            id.truncate(cut);
    }
    // Compared after the cuts, so "C.UTF-8" is mapped as well.
    if (id == u"C" || id == u"POSIX")
        return QStringLiteral("en_US_POSIX");
    return id;
}

struct DateFormatCloser {
    void operator()(UDateFormat *format) const { udat_close(format); }
};
using DateFormat = std::unique_ptr<UDateFormat, DateFormatCloser>;

// The date values and how each is written: an ICU style pair, or a Unicode date-field pattern.
struct DateValue {
    const char16_t *name;
    UDateFormatStyle timeStyle;
    UDateFormatStyle dateStyle;
    // Null when the style pair applies; otherwise the two styles are ignored.
    const char16_t *pattern;
};
// The index into this table also selects the formatter in DateFormatters. A name added here
// belongs in automaticVariableNames() too, or userVariableNames() would report it as the user's.
constexpr DateValue dateValues[] = {
    {u"date", UDAT_NONE, UDAT_LONG, nullptr},  {u"year", UDAT_NONE, UDAT_NONE, u"yyyy"},
    {u"month", UDAT_NONE, UDAT_NONE, u"MMMM"}, {u"month-name", UDAT_NONE, UDAT_NONE, u"MMMM"},
    {u"day", UDAT_NONE, UDAT_NONE, u"d"},      {u"day-of-week", UDAT_NONE, UDAT_NONE, u"EEEE"},
    {u"time", UDAT_SHORT, UDAT_NONE, nullptr},
};
constexpr int dateValueCount = int(std::size(dateValues));

DateFormat openFormat(const PromptVariableResolver::DateSettings &settings, const DateValue &value)
{
    // A named variable, because udat_open() is given a pointer into its bytes.
    const QByteArray locale = settings.localeId.toUtf8();
    const bool hasZone = !settings.timeZoneId.isEmpty();
    const QStringView pattern = value.pattern ? QStringView(value.pattern) : QStringView();
    const bool hasPattern = !pattern.isEmpty();
    UErrorCode status = U_ZERO_ERROR;
    // UDAT_PATTERN in the style arguments makes ICU use the pattern. A null locale or zone stands
    // for ICU's default. The casts only change the name of the type: QChar, char16_t and UChar are
    // all 16-bit UTF-16 units.
    DateFormat format(
        udat_open(hasPattern ? UDAT_PATTERN : value.timeStyle, hasPattern ? UDAT_PATTERN : value.dateStyle,
                  locale.isEmpty() ? nullptr : locale.constData(),
                  hasZone ? reinterpret_cast<const UChar *>(settings.timeZoneId.constData()) : nullptr,
                  hasZone ? int32_t(settings.timeZoneId.size()) : 0,
                  hasPattern ? reinterpret_cast<const UChar *>(pattern.data()) : nullptr,
                  hasPattern ? int32_t(pattern.size()) : 0, &status));
    // Warnings are not failures: when ICU falls back to a more general locale, the formatter is
    // still used.
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

// This thread's formatters for one locale and zone, each opened the first time it is used: opening
// one costs far more than formatting with it. A call with other settings (the user changed the
// locale or the zone) starts afresh. ICU formatters must not be shared between threads.
class DateFormatters {
public:
    // The reference is to the thread's single instance. A later call on the same thread with other
    // settings resets that instance, so fetch it again instead of keeping it across such calls.
    static DateFormatters &forThread(const PromptVariableResolver::DateSettings &settings)
    {
        thread_local DateFormatters formatters;
        if (formatters.m_settings.localeId != settings.localeId ||
            formatters.m_settings.timeZoneId != settings.timeZoneId) {
            formatters.m_settings = settings;
            for (auto &format : formatters.m_formats)
                format.reset();
            // Must go together with the reset above: an entry still marked as opened but without a
            // formatter would make format() return an empty text.
            std::fill(std::begin(formatters.m_opened), std::end(formatters.m_opened), false);
        }
        return formatters;
    }

    // `now` written as date value `index`; a formatter that cannot be made gives an empty text.
    QString format(int index, const QDateTime &now)
    {
        // The flag is separate from the pointer so that a formatter that failed to open is not
        // tried again on each use, only after the settings change.
        if (!m_opened[index]) {
            m_formats[index] = openFormat(m_settings, dateValues[index]);
            m_opened[index] = true;
        }
        UDateFormat *format = m_formats[index].get();
        if (!format)
            return QString();
        // UDate is a count of milliseconds since the Unix epoch, held as a double.
        const UDate moment = static_cast<UDate>(now.toMSecsSinceEpoch());
        UErrorCode status = U_ZERO_ERROR;
        QString text(64, Qt::Uninitialized);
        int32_t length = udat_format(format, moment, reinterpret_cast<UChar *>(text.data()),
                                     int32_t(text.size()), nullptr, &status);
        // On overflow ICU returns the length it needs. If that is 70, the text grows from 64 to 70
        // units and the second call fills it exactly; the missing terminator is then only a
        // warning, and the length is known anyway.
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            status = U_ZERO_ERROR;
            text.resize(length);
            length = udat_format(format, moment, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                 nullptr, &status);
        }
        if (U_FAILURE(status))
            return QString();
        text.truncate(length);
        return text;
    }

private:
    // The settings that the opened formatters were made with; the two change together in
    // forThread().
    PromptVariableResolver::DateSettings m_settings;
    DateFormat m_formats[dateValueCount];
    bool m_opened[dateValueCount] = {};
};

// The part after the last "." of the last path component ("" when there is no ".").
QString pathExtension(const QString &path)
{
    const QString name = UnicodeText::lastPathComponent(path);
    // "archive.tar.gz" gives "gz", and pathBaseName() gives "archive.tar". For ".env" the
    // extension is "env" and the base name is empty.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The last path component without its extension and the "." before it.
QString pathBaseName(const QString &path)
{
    const QString name = UnicodeText::lastPathComponent(path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The automatic values other than the dates: names and paths of the context.
PromptVariableResolver::Values fileAndNameValues(const PromptVariableContext &context)
{
    // The keys must be spelled in the normal form that normalizedName() produces, since lookups
    // use that form.
    PromptVariableResolver::Values values;
    values.insert(QStringLiteral("project-name"), context.projectName);
    values.insert(QStringLiteral("prompt-name"), context.promptName);
    values.insert(QStringLiteral("output-file-path"), context.outputFilePath);
    values.insert(QStringLiteral("output-file-name"), context.outputFileName);
    values.insert(QStringLiteral("output-file-extension"), pathExtension(context.outputFileName));
    values.insert(QStringLiteral("output-file-basename"), pathBaseName(context.outputFileName));
    values.insert(QStringLiteral("input-file-path"), context.inputFilePath);
    values.insert(QStringLiteral("input-file-name"), context.inputFileName);
    values.insert(QStringLiteral("input-file-extension"), pathExtension(context.inputFileName));
    values.insert(QStringLiteral("input-file-basename"), pathBaseName(context.inputFileName));
    values.insert(QStringLiteral("input-file-count"), QString::number(context.inputFileCount));
    return values;
}

// Keys that differ only in spelling, such as "My Name" and "my-name", fall together; the one
// visited last keeps its value.
PromptVariableResolver::Values normalizedKeys(const PromptVariableResolver::Values &values)
{
    PromptVariableResolver::Values normalized;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        normalized.insert(PromptVariableResolver::normalizedName(it.key()), it.value());
    return normalized;
}

// The prompt text comes first, which decides the order and the spelling that userVariableNames()
// reports. A missing output path counts as an empty text.
QStringList promptTexts(const Prompt &prompt)
{
    return {prompt.promptText, prompt.outputFilePath.value_or(QString())};
}

} // namespace

PromptVariableResolver::DateSettings PromptVariableResolver::DateSettings::current()
{
    // The POSIX order for time formatting; an empty variable counts as unset.
    QString posixLocale;
    // The first variable with a value wins: with LC_ALL unset, LC_TIME "de_DE.UTF-8" and LANG
    // "en_US.UTF-8", the locale id is "de_DE".
    for (const char *variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        posixLocale = qEnvironmentVariable(variable);
        if (!posixLocale.isEmpty())
            break;
    }
    DateSettings settings;
    settings.localeId = posixLocale.isEmpty() ? QStringLiteral("en_US_POSIX") : icuLocaleId(posixLocale);
    settings.timeZoneId = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    return settings;
}

// Used to tell automatic names from user names, not to find values. It has to list the seven names
// of dateValues and the eleven keys of fileAndNameValues(), all in normal form.
const QSet<QString> &PromptVariableResolver::automaticVariableNames()
{
    static const QSet<QString> names{
        QStringLiteral("date"),
        QStringLiteral("year"),
        QStringLiteral("month"),
        QStringLiteral("month-name"),
        QStringLiteral("day"),
        QStringLiteral("day-of-week"),
        QStringLiteral("time"),
        QStringLiteral("project-name"),
        QStringLiteral("prompt-name"),
        QStringLiteral("output-file-path"),
        QStringLiteral("output-file-name"),
        QStringLiteral("output-file-extension"),
        QStringLiteral("output-file-basename"),
        QStringLiteral("input-file-path"),
        QStringLiteral("input-file-name"),
        QStringLiteral("input-file-extension"),
        QStringLiteral("input-file-basename"),
        QStringLiteral("input-file-count"),
    };
    return names;
}

// Group 1 is the name as written. It needs at least one character and ends at the first "}", so
// "{{VAR:}}" and "{{VAR:a}b}}" do not match. Line breaks inside a name are accepted, but "VAR"
// must be in capitals. Each thread has its own expression object.
const QRegularExpression &PromptVariableResolver::variableExpression()
{
    thread_local const QRegularExpression expression(QStringLiteral("\\{\\{VAR:([^}]+)\\}\\}"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// Trims, lower-cases and joins words with "-": " Client  Name " becomes "client-name". Lookup keys
// everywhere in this class are expected in this form.
QString PromptVariableResolver::normalizedName(QStringView name)
{
    QString normalized = UnicodeText::lowercased(name.trimmed());
    const bool ascii =
        std::all_of(normalized.cbegin(), normalized.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii) {
        normalized.replace(whitespaceRunExpression(), QStringLiteral("-"));
        return normalized;
    }
    // Among ASCII characters "\s" is exactly these six, so the usual name needs no pass of the
    // expression: each run of them becomes one "-", in place.
    const auto isSpace = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    char16_t *out = reinterpret_cast<char16_t *>(normalized.data());
    // Never ahead of `i`, so writing in place cannot overwrite a character that is still to be
    // read. For "a", space, tab, "b" the loop writes "a", "-", nothing and "b", and the text is
    // cut to the three units of "a-b".
    qsizetype written = 0;
    bool inRun = false;
    for (qsizetype i = 0; i < normalized.size(); ++i) {
        const char16_t c = out[i];
        if (!isSpace(c))
            out[written++] = c;
        else if (!inRun)
            out[written++] = u'-';
        inRun = isSpace(c);
    }
    normalized.truncate(written);
    return normalized;
}

// Names come back trimmed but otherwise as written, in text order and with repeats; the callers
// normalize them and remove duplicates.
QStringList PromptVariableResolver::variableNames(const QStringList &texts)
{
    QStringList names;
    for (const QString &text : texts) {
        TextMatches::forEach(variableExpression(), text, [&](const QRegularExpressionMatch &match) {
            if (match.capturedStart(1) < 0)
                return;
            QString name = UnicodeText::trimmed(match.capturedView(1));
            // A name of white space alone matches the expression but is left out here.
            if (!name.isEmpty())
                names.append(std::move(name));
        });
    }
    return names;
}

// Duplicates are judged by normal form while the first spelling is kept: "{{VAR:Client Name}}"
// followed by "{{VAR:client-name}}" yields only "Client Name".
QStringList PromptVariableResolver::userVariableNames(const Prompt &prompt)
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &name : variableNames(promptTexts(prompt))) {
        const QString normalized = normalizedName(name);
        if (automaticVariableNames().contains(normalized) || seen.contains(normalized))
            continue;
        seen.insert(normalized);
        names.append(name);
    }
    return names;
}

// Unlike userVariableNames(), this returns normal forms, which can be compared directly with
// automaticVariableNames().
QSet<QString> PromptVariableResolver::automaticVariablesUsed(const Prompt &prompt)
{
    QSet<QString> used;
    for (const QString &name : variableNames(promptTexts(prompt))) {
        const QString normalized = normalizedName(name);
        if (automaticVariableNames().contains(normalized))
            used.insert(normalized);
    }
    return used;
}

PromptVariableResolver::Values PromptVariableResolver::automaticValues(const PromptVariableContext &context)
{
    return automaticValues(context, DateSettings::current());
}

PromptVariableResolver::Values PromptVariableResolver::automaticValues(const PromptVariableContext &context,
                                                                       const DateSettings &dates)
{
    Values values = fileAndNameValues(context);
    DateFormatters &formatters = DateFormatters::forThread(dates);
    // A date that cannot be formatted still gets an entry, with an empty text, so its name counts
    // as known.
    for (int i = 0; i < dateValueCount; ++i)
        values.insert(QString::fromUtf16(dateValues[i].name), formatters.format(i, context.now));
    return values;
}

// The maps are searched as they are. Their keys must already be in normal form: a key "Client
// Name" would never be found, because the name asked for is "client-name".
QString PromptVariableResolver::substitute(const QString &text, const Values &automaticValues,
                                           const Values &userValues)
{
    return substituteWith(text, [&](const QString &name) -> std::optional<QString> {
        for (const Values *source : {&automaticValues, &userValues}) {
            if (const auto found = source->constFind(name); found != source->cend())
                return found.value();
        }
        return std::nullopt;
    });
}

QString PromptVariableResolver::substituteWith(const QString &text, const Lookup &lookup)
{
    // Each name is looked up once; a text repeats few names many times.
    QHash<QString, std::optional<QString>> looked;
    // Inserted values are never read again: a value holding "{{VAR:date}}" stays as it is.
    return TextMatches::replace(variableExpression(), text,
                                [&](const QRegularExpressionMatch &match) -> std::optional<QString> {
                                    if (match.capturedStart(1) < 0)
                                        return std::nullopt;
                                    const QString name = normalizedName(match.capturedView(1));
                                    // find() tells a name not yet asked for from one that is known
                                    // to have no value; the latter is stored as an empty optional
                                    // and not looked up again.
                                    auto found = looked.find(name);
                                    if (found == looked.end())
                                        found = looked.insert(name, lookup(name));
                                    return found.value();
                                });
}

// The automatic values of one context, each made when a text first asks for it: the locale and
// zone are looked up (the zone on disk) and a date written only for a text that writes one.
class PromptVariableResolver::LazyAutomaticValues {
public:
    explicit LazyAutomaticValues(const PromptVariableContext &context) : m_context(context) {}

    // The names and paths are derived from the context and must be made anew. The date settings do
    // not depend on it and stay.
    void setContext(const PromptVariableContext &context)
    {
        m_context = context;
        m_files.reset();
    }

    // Expects a name in normal form. Date names are tried first, so a text that uses only dates
    // never builds the file values.
    std::optional<QString> value(const QString &name)
    {
        for (int i = 0; i < dateValueCount; ++i) {
            if (name == QStringView(dateValues[i].name)) {
                if (!m_dates)
                    m_dates = DateSettings::current();
                return DateFormatters::forThread(*m_dates).format(i, m_context.now);
            }
        }
        // Any name that is not a date gets here, including a user's own, and the whole set is
        // built at once.
        if (!m_files)
            m_files = fileAndNameValues(m_context);
        if (const auto found = m_files->constFind(name); found != m_files->cend())
            return found.value();
        return std::nullopt;
    }

private:
    PromptVariableContext m_context;
    std::optional<DateSettings> m_dates;
    std::optional<Values> m_files;
};

QString PromptVariableResolver::resolve(const QString &text, const PromptVariableContext &context,
                                        const Values &userValues)
{
    LazyAutomaticValues automatic(context);
    // User keys are normalized here because resolveWith() searches them without doing so.
    return resolveWith(text, automatic, normalizedKeys(userValues));
}

QString PromptVariableResolver::resolveWith(const QString &text, LazyAutomaticValues &automatic,
                                            const Values &users)
{
    return substituteWith(text, [&](const QString &name) -> std::optional<QString> {
        // Asked first, so a user value called "date" cannot replace the automatic one.
        if (auto value = automatic.value(name))
            return value;
        if (const auto found = users.constFind(name); found != users.cend())
            return found.value();
        return std::nullopt;
    });
}

// Builds the path as a list of components, so that the text's own slashes separate folders while
// those inside an ordinary value do not. With client "A/B", "out/{{VAR:client}}.md" first gives
// the components "out" and "", then the second grows to "A-B" and "A-B.md", and the result is
// "out/A-B.md".
QString PromptVariableResolver::resolvePathWith(const QString &text, LazyAutomaticValues &automatic,
                                                const Values &users)
{
    struct Component {
        QString text;
        // True once an ordinary value has gone into the component, even if that value was empty;
        // the checks at the end apply only to such components.
        bool fromValue = false;
    };
    // Starts with one empty component, so last() is valid from the beginning.
    QList<Component> components(1);
    // Adds text whose slashes do separate: the piece up to each "/" goes to the current component
    // and a new one is opened. "a/b" adds "a" to the current component and leaves "b" in a new
    // one; a trailing slash leaves an empty component, which join() turns back into that slash.
    const auto addLiteral = [&](QStringView literal) {
        for (qsizetype start = 0;;) {
            const qsizetype slash = literal.indexOf(u'/', start);
            components.last().text += literal.mid(start, slash < 0 ? -1 : slash - start);
            if (slash < 0)
                return;
            components.append(Component{});
            start = slash + 1;
        }
    };
    QHash<QString, std::optional<QString>> looked;
    qsizetype written = 0;
    TextMatches::forEach(variableExpression(), text, [&](const QRegularExpressionMatch &match) {
        addLiteral(QStringView(text).mid(written, match.capturedStart(0) - written));
        written = match.capturedEnd(0);
        if (match.capturedStart(1) < 0)
            return addLiteral(match.capturedView(0));
        const QString name = normalizedName(match.capturedView(1));
        auto found = looked.find(name);
        if (found == looked.end()) {
            std::optional<QString> value = automatic.value(name);
            if (!value) {
                if (const auto user = users.constFind(name); user != users.cend())
                    value = user.value();
            }
            found = looked.insert(name, value);
        }
        // A token without a value stays in the path as written.
        if (!found.value())
            return addLiteral(match.capturedView(0));
        // These two values are whole paths: their slashes keep separating, and their components
        // are not marked as coming from a value.
        if (name == u"input-file-path" || name == u"output-file-path")
            return addLiteral(*found.value());
        // A copy, so the cached value keeps its slashes.
        QString value = *found.value();
        value.replace(u'/', u'-');
        components.last().text += value;
        components.last().fromValue = true;
    });
    // The rest after the last token, or the whole text when there is none.
    addLiteral(QStringView(text).mid(written));

    QStringList parts;
    for (const Component &component : std::as_const(components))
        parts.append(component.text);
    // Blank means no output file, whatever made it so.
    if (components.size() == 1 && UnicodeText::trimmed(parts.first()).isEmpty())
        return parts.first();
    // Keeps a value from making a component vanish or turn into a step to the same or the parent
    // folder. In "out/{{VAR:client}}/a.md" an empty client gives "out/_/a.md" and ".." gives
    // "out/__/a.md". The component is judged as a whole, so "." from a value next to a literal "."
    // is caught too, while a ".." typed in the path stays.
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString trimmed = UnicodeText::trimmed(parts.at(i));
        if (components.at(i).fromValue && (trimmed.isEmpty() || trimmed == u"." || trimmed == u".."))
            parts[i] = trimmed.isEmpty() ? QStringLiteral("_") : QString(trimmed.size(), u'_');
    }
    QString path = parts.join(u'/');
    const Component &first = components.first();
    // A leading "~" is commonly read as the home directory. A first component "~x" that came from
    // a value becomes "./~x"; a path typed as "~/notes" is left alone.
    if (first.fromValue && UnicodeText::trimmed(first.text).startsWith(u'~'))
        path.prepend(QStringLiteral("./"));
    return path;
}

// The order matters: with client "acme" and the output path "out/{{VAR:client}}.md", the text's
// "{{VAR:output-file-basename}}" gives "acme" only because the path was resolved before it. The
// context is taken by value since it is changed on the way.
Prompt PromptVariableResolver::resolvePrompt(const Prompt &prompt, PromptVariableContext context,
                                             const Values &userValues)
{
    const Values users = normalizedKeys(userValues);
    // The locale and zone, once looked up, serve both texts.
    LazyAutomaticValues automatic(context);
    Prompt resolved = prompt;
    if (prompt.outputFilePath) {
        // The output path sees the context as the caller gave it.
        const QString path = resolvePathWith(*prompt.outputFilePath, automatic, users);
        // Stored with any outer white space; only the copy for the context is trimmed.
        resolved.outputFilePath = path;
        const QString trimmedPath = UnicodeText::trimmed(path);
        if (!trimmedPath.isEmpty()) {
            context.outputFilePath = trimmedPath;
            // The extension and base name are derived from this file name, so it has to change
            // together with the path.
            context.outputFileName = UnicodeText::lastPathComponent(trimmedPath);
            automatic.setContext(context);
        }
    }
    // The text sees the resolved output path.
    resolved.promptText = resolveWith(prompt.promptText, automatic, users);
    return resolved;
}
