#pragma once

#include "Models/PromptVariableContext.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

struct Prompt;

// Finds and fills the variables of a prompt text or output path: "{{VAR:name}}", written exactly so
// (capital letters, no spaces before the name), a name of any characters but "}" (line breaks
// included). Eighteen names are filled automatically from the run; all others are user variables.
// Names are compared in normalised form: trimmed, lower-cased, white-space runs turned into "-".
//
// Nothing fails; every function may run on any thread. Each thread keeps its own date formatters
// for the locale and zone it last wrote dates in.
class PromptVariableResolver {
public:
    PromptVariableResolver() = delete;

    // Variable name -> value text.
    using Values = QMap<QString, QString>;

    // Which locale and time zone the date values are written in.
    struct DateSettings {
        QString localeId;   // ICU locale id, for example "en_US" or "de_DE"
        QString timeZoneId; // IANA zone id; empty means ICU's default zone

        // The user's locale (LC_ALL, else LC_TIME, else LANG; "C" and "POSIX" are en_US_POSIX) and
        // the system time zone.
        static DateSettings current();
    };

    static const QSet<QString> &automaticVariableNames();
    static QString normalizedName(QStringView name);
    // Every variable name of the texts as written, trimmed, blank ones left out, in order, with repeats.
    static QStringList variableNames(const QStringList &texts);
    // The prompt's user variables (text first, then output path), each once under the spelling of
    // its first appearance, automatic names left out.
    static QStringList userVariableNames(const Prompt &prompt);
    // The normalised automatic names that the prompt's text or output path uses.
    static QSet<QString> automaticVariablesUsed(const Prompt &prompt);

    // Each of the eighteen automatic names with its value, dates in the user's locale and zone.
    static Values automaticValues(const PromptVariableContext &context);
    static Values automaticValues(const PromptVariableContext &context, const DateSettings &dates);

    // Replaces each variable by its automatic value, else by its user value (keys normalised), else
    // leaves it as written. Inserted values are never scanned again.
    static QString substitute(const QString &text, const Values &automaticValues, const Values &userValues);
    // substitute() with the automatic values of the context; user value keys in any written form.
    static QString resolve(const QString &text, const PromptVariableContext &context,
                           const Values &userValues);
    // A copy of the prompt with its output path and then its text resolved. The output path sees the
    // context as given; the text sees the resolved output path as "output-file-path" and "-name".
    // In the output path a value is a name, never a way elsewhere: a "/" in it becomes "-", a path
    // component that a value is part of and that is empty, "." or ".." (trimmed) becomes "_" or
    // "__", and a path that such a component starts with "~" stays relative ("./~…"). The
    // "input-file-path" and "output-file-path" values are paths the application knows and go in
    // as written. A path left blank stays blank: no output file.
    static Prompt resolvePrompt(const Prompt &prompt, PromptVariableContext context,
                                const Values &userValues);

    // The compiled variable expression (group 1 the name). One copy per thread.
    static const QRegularExpression &variableExpression();

private:
    class LazyAutomaticValues;
    // A normalised name's value, or none to leave the variable as written.
    using Lookup = std::function<std::optional<QString>(const QString &name)>;

    // Replaces each variable by its name's value from `lookup`, asked once per name, in one pass.
    static QString substituteWith(const QString &text, const Lookup &lookup);
    // Automatic values first, then the user values (keys normalised).
    static QString resolveWith(const QString &text, LazyAutomaticValues &automatic, const Values &users);
    // resolveWith() for an output path, each value kept to the path component it is in.
    static QString resolvePathWith(const QString &text, LazyAutomaticValues &automatic, const Values &users);
};
