/*
 * Tests how {{VAR:name}} placeholders are found, named and filled. Names are normalised first;
 * values then come from a context (moment, project, files) or from the user, with the automatic
 * ones taking precedence. resolvePrompt joins the steps: it fills the output path first and then
 * the text, which sees that path. Date texts depend on locale and time zone, so most tests pass
 * both explicitly, while those that read them from the environment put the changed variables back
 * afterwards.
 */
#include "Models/Prompt.h"
#include "Models/PromptVariableResolver.h"

#include <QScopeGuard>
#include <QTest>
#include <QTimeZone>

#include <thread>
#include <vector>

using Values = PromptVariableResolver::Values;

namespace {

// Friday, 7 March 2025, 14:05 UTC.
const QDateTime fixedMoment(QDate(2025, 3, 7), QTime(14, 5), QTimeZone::utc());

// A fixed locale and zone make the expected date texts independent of the machine that runs the
// tests.
PromptVariableResolver::DateSettings usEnglishInUtc()
{
    return {QStringLiteral("en_US"), QStringLiteral("UTC")};
}

// The fields are filled by position and six neighbours are strings, so a swap would compile
// unnoticed; keep the order of the struct. Both file names hold two dots, which shows where
// extension and base name are split.
PromptVariableContext fullContext()
{
    return PromptVariableContext{fixedMoment,
                                 QStringLiteral("Marketing"),
                                 QStringLiteral("Weekly Report"),
                                 QStringLiteral("/out/summary.final.md"),
                                 QStringLiteral("summary.final.md"),
                                 QStringLiteral("/a/b/report.final.pdf"),
                                 QStringLiteral("report.final.pdf"),
                                 3};
}

// Restores the locale variables of the process when the test ends.
class LocaleEnvironment {
public:
    LocaleEnvironment()
    {
        for (const char *name : names)
            m_saved.append(qgetenv(name));
    }
    // Runs on early exits too: a failed QCOMPARE returns from the test function, and without the
    // destructor the changed locale would leak into the tests after it.
    ~LocaleEnvironment()
    {
        for (int i = 0; i < 3; ++i)
            qputenv(names[i], m_saved[i]);
    }
    // The index links a name to its saved value, and currentDateSettings fills its own array in
    // this same order. Changing the order here means changing it there.
    static constexpr const char *names[3] = {"LC_ALL", "LC_TIME", "LANG"};

private:
    QList<QByteArray> m_saved;
};

} // namespace

class tst_PromptVariableResolver : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void automaticVariableNames()
    {
        const QSet<QString> expected{
            "date",
            "year",
            "month",
            "month-name",
            "day",
            "day-of-week",
            "time",
            "project-name",
            "prompt-name",
            "output-file-path",
            "output-file-name",
            "output-file-extension",
            "output-file-basename",
            "input-file-path",
            "input-file-name",
            "input-file-extension",
            "input-file-basename",
            "input-file-count",
        };
        // The declared names and the keys that automaticValues really fills are compared with the
        // same 18 names. A new automatic variable has to appear in both places and in this list.
        QCOMPARE(PromptVariableResolver::automaticVariableNames(), expected);
        // Only the keys matter here, so the call can go without fixed date settings.
        const QStringList valueNames = PromptVariableResolver::automaticValues(fullContext()).keys();
        QCOMPARE(QSet<QString>(valueNames.cbegin(), valueNames.cend()), expected);
    }

    void normalizedName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("normalized");
        // The ends are trimmed before runs of white space turn into dashes; in the other order
        // this name would become "-topic-name-".
        QTest::newRow("trimmed, lower-cased, run of spaces") << " Topic  Name "
                                                             << "topic-name";
        QTest::newRow("tabs and line breaks") << "A\tB\n\nC"
                                              << "a-b-c";
        // The em space and the no-break space form one run and give one dash. Accents stay, unlike
        // in a slug: "Ü" is merely lower-cased.
        QTest::newRow("unicode white space")
            << QString::fromUtf8("Ünit\u2003\u00a0Price") << QString::fromUtf8("ünit-price");
        // ASCII names are normalised without the expression: its "\s" and the six characters
        // used instead must agree.
        QTest::newRow("every ASCII white space, mixed runs") << "A\vB\fC\r\n D \t"
                                                             << "a-b-c-d";
        // These two controls stay in the name while the spaces after them become a dash. A hex
        // escape takes in all hex digits that follow, so a "B" directly after \x1c would have
        // become part of it.
        QTest::newRow("other ASCII controls are no white space") << "A\x1f\x1c  B"
                                                                 << "a\x1f\x1c-b";
        // The Kelvin sign is outside ASCII but lower-cases to a plain "k", so a name can turn into
        // ASCII halfway through. The two spaces must still become one dash.
        QTest::newRow("lower-cased into ASCII") << QString::fromUtf8("\u212A  Name") << "k-name";
        QTest::newRow("dashes kept") << "Project-Name"
                                     << "project-name";
        // A blank name normalises to an empty one, and placeholders with such a name do not count
        // as variables.
        QTest::newRow("blank") << " \n "
                               << "";
    }
    void normalizedName()
    {
        QFETCH(QString, name);
        QFETCH(QString, normalized);
        QCOMPARE(PromptVariableResolver::normalizedName(name), normalized);
    }

    void variableNames_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("names");
        // This list is raw: the names are trimmed but neither normalised nor freed of repeats.
        QTest::newRow("as written, trimmed, repeats kept")
            << QStringList{"{{VAR: Topic  Name }} and {{VAR:topic name}}"}
            << QStringList{"Topic  Name", "topic name"};
        // The word must be upper-case and stand directly between the braces and the colon. This is
        // stricter than for prompt and chain tokens, which accept any case and leading space.
        QTest::newRow("case-sensitive word, no space, blank left out")
            << QStringList{"{{var:date}} {{ VAR:date}} {{VAR :date}} {{VAR: }}"} << QStringList{};
        QTest::newRow("name over lines") << QStringList{"{{VAR:first\nline}}"} << QStringList{"first\nline"};
        QTest::newRow("stray surrogate elsewhere in the text")
            << QStringList{QStringLiteral("{{VAR:topic}}") + QChar(0xDC00)} << QStringList{"topic"};
        // Names follow the order of the texts, and an empty text adds nothing. "DATE" is listed
        // too, since automatic names are not filtered out at this stage.
        QTest::newRow("texts in order")
            << QStringList{"{{VAR:b}}", "", "{{VAR:a}}{{VAR:DATE}}"} << QStringList{"b", "a", "DATE"};
    }
    void variableNames()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, names);
        QCOMPARE(PromptVariableResolver::variableNames(texts), names);
    }

    void userVariableNamesAndAutomaticUse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outputPath");
        QTest::addColumn<bool>("hasOutputPath");
        QTest::addColumn<QStringList>("userNames");
        QTest::addColumn<QStringList>("automaticNames");
        // Both spellings normalise to "topic-name", so they are one variable. The spelling that
        // comes first is the one returned.
        QTest::newRow("same variable twice, first spelling kept")
            << "{{VAR: Topic  Name }} then {{VAR:topic name}}"
            << "" << false << QStringList{"Topic  Name"} << QStringList{};
        // User names come back as written, automatic ones in normalised form: "Project Name" is
        // reported as "project-name".
        QTest::newRow("automatic names in any spelling are not asked for")
            << "{{VAR:Project Name}} {{VAR:DATE}} {{VAR:Tone}}"
            << "" << false << QStringList{"Tone"} << QStringList{"date", "project-name"};
        // The text is read before the output path. "topic" in the path is therefore a repeat,
        // "Folder" comes second, and "year" goes to the automatic names.
        QTest::newRow("text before output path") << "{{VAR:topic}}"
                                                 << "~/{{VAR:Folder}}/{{VAR:topic}}-{{VAR:year}}.md" << true
                                                 << QStringList{"topic", "Folder"} << QStringList{"year"};
        QTest::newRow("output path only") << "plain"
                                          << "{{VAR:output-file-name}} {{VAR:client}}" << true
                                          << QStringList{"client"} << QStringList{"output-file-name"};
        QTest::newRow("blank and malformed ones are no variables")
            << "{{VAR: }} {{var:x}} {{ VAR:y}}"
            << "" << true << QStringList{} << QStringList{};
    }
    void userVariableNamesAndAutomaticUse()
    {
        QFETCH(QString, text);
        QFETCH(QString, outputPath);
        QFETCH(bool, hasOutputPath);
        QFETCH(QStringList, userNames);
        QFETCH(QStringList, automaticNames);
        Prompt prompt;
        prompt.promptText = text;
        // An absent path and an empty one are different values of the optional, and the rows cover
        // both, so the field is set only on request.
        if (hasOutputPath)
            prompt.outputFilePath = outputPath;
        QCOMPARE(PromptVariableResolver::userVariableNames(prompt), userNames);
        // Automatic names are returned as a set, so a row may list them in any order.
        QCOMPARE(PromptVariableResolver::automaticVariablesUsed(prompt),
                 QSet<QString>(automaticNames.cbegin(), automaticNames.cend()));
    }

    void automaticValues_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("date") << "date"
                              << "March 7, 2025";
        QTest::newRow("year") << "year"
                              << "2025";
        QTest::newRow("month") << "month"
                               << "March";
        QTest::newRow("month-name") << "month-name"
                                    << "March";
        // The day has no leading zero.
        QTest::newRow("day") << "day"
                             << "7";
        QTest::newRow("day-of-week") << "day-of-week"
                                     << "Friday";
        // ICU writes a narrow no-break space before the day period.
        QTest::newRow("time") << "time" << QString::fromUtf8("2:05\u202fPM");
        QTest::newRow("project-name") << "project-name"
                                      << "Marketing";
        QTest::newRow("prompt-name") << "prompt-name"
                                     << "Weekly Report";
        QTest::newRow("output-file-path") << "output-file-path"
                                          << "/out/summary.final.md";
        QTest::newRow("output-file-name") << "output-file-name"
                                          << "summary.final.md";
        // The split is at the last dot: "summary.final.md" gives "md" here and "summary.final" as
        // base name below.
        QTest::newRow("output-file-extension") << "output-file-extension"
                                               << "md";
        QTest::newRow("output-file-basename") << "output-file-basename"
                                              << "summary.final";
        QTest::newRow("input-file-path") << "input-file-path"
                                         << "/a/b/report.final.pdf";
        QTest::newRow("input-file-name") << "input-file-name"
                                         << "report.final.pdf";
        QTest::newRow("input-file-extension") << "input-file-extension"
                                              << "pdf";
        QTest::newRow("input-file-basename") << "input-file-basename"
                                             << "report.final";
        QTest::newRow("input-file-count") << "input-file-count"
                                          << "3";
    }
    void automaticValues()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        const Values values = PromptVariableResolver::automaticValues(fullContext(), usEnglishInUtc());
        // value() returns an empty string for a missing key as well, so the presence of the key is
        // checked first.
        QVERIFY(values.contains(name));
        QCOMPARE(values.value(name), value);
    }

    void automaticValuesWithoutFiles()
    {
        PromptVariableContext context;
        context.now = fixedMoment;
        const Values values = PromptVariableResolver::automaticValues(context, usEnglishInUtc());
        // The count differs from the other fields: without files it is "0", not empty.
        QCOMPARE(values.value("input-file-count"), QStringLiteral("0"));
        for (const char *name : {"project-name", "prompt-name", "output-file-path", "output-file-name",
                                 "output-file-extension", "output-file-basename", "input-file-path",
                                 "input-file-name", "input-file-extension", "input-file-basename"}) {
            // A variable without data keeps its key and gets an empty value. The name is passed as
            // the message because the loop would otherwise not tell which one failed.
            QVERIFY2(values.contains(name), name);
            QVERIFY2(values.value(name).isEmpty(), name);
        }
    }

    void fileNameParts_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("baseName");
        QTest::newRow("several dots") << "archive.tar.gz"
                                      << "gz"
                                      << "archive.tar";
        QTest::newRow("no dot") << "README"
                                << ""
                                << "README";
        // The last dot is also the first, so the whole rest is the extension and the base name is
        // empty.
        QTest::newRow("leading dot only") << ".bashrc"
                                          << "bashrc"
                                          << "";
        QTest::newRow("trailing dot") << "notes."
                                      << ""
                                      << "notes";
        // The folder part is dropped before the dot is looked for. Otherwise the dot in "v1.2"
        // would make "2/README" the extension.
        QTest::newRow("dot in a folder, not the name") << "v1.2/README"
                                                       << ""
                                                       << "README";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void fileNameParts()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, extension);
        QFETCH(QString, baseName);
        PromptVariableContext context;
        context.now = fixedMoment;
        context.inputFileName = fileName;
        // The same name goes in as input and as output file, because both must be split by the
        // same rule.
        context.outputFileName = fileName;
        const Values values = PromptVariableResolver::automaticValues(context, usEnglishInUtc());
        QCOMPARE(values.value("input-file-extension"), extension);
        QCOMPARE(values.value("input-file-basename"), baseName);
        QCOMPARE(values.value("output-file-extension"), extension);
        QCOMPARE(values.value("output-file-basename"), baseName);
    }

    void datesFollowLocaleAndZone_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<QStringList>("expected"); // date, time, year, month, day, day-of-week
        // Berlin is one hour ahead of UTC on this date, so 23:30 on Friday the 7th becomes 00:30
        // on Saturday the 8th. The date and the day of the week have to move along with the time.
        QTest::newRow("German, late evening in Berlin is the next day")
            << "de_DE"
            << "Europe/Berlin" << QDateTime(QDate(2025, 3, 7), QTime(23, 30), QTimeZone::utc())
            << QStringList{QString::fromUtf8("8. März 2025"), "00:30", "2025",
                           QString::fromUtf8("März"),         "8",     "Samstag"};
        // Los Angeles is eight hours behind, so 03:00 on 1 January is 19:00 on 31 December. Here
        // the year changes too, which shows that each part is taken in the given zone and not in
        // UTC.
        QTest::newRow("US English, evening before in Los Angeles")
            << "en_US"
            << "America/Los_Angeles" << QDateTime(QDate(2025, 1, 1), QTime(3, 0), QTimeZone::utc())
            << QStringList{"December 31, 2024",
                           QString::fromUtf8("7:00\u202fPM"),
                           "2024",
                           "December",
                           "31",
                           "Tuesday"};
        // This is the id that DateSettings::current yields for the C and POSIX locales. It must
        // give the same US English texts, not a bare technical format.
        QTest::newRow("POSIX locale")
            << "en_US_POSIX"
            << "UTC" << fixedMoment
            << QStringList{"March 7, 2025", QString::fromUtf8("2:05\u202fPM"), "2025", "March", "7",
                           "Friday"};
    }
    void datesFollowLocaleAndZone()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QDateTime, moment);
        QFETCH(QStringList, expected);
        PromptVariableContext context;
        context.now = moment;
        const Values values = PromptVariableResolver::automaticValues(context, {locale, zone});
        // The order has to match the column "expected": date, time, year, month, day, day-of-week.
        const QStringList actual{values.value("date"),  values.value("time"), values.value("year"),
                                 values.value("month"), values.value("day"),  values.value("day-of-week")};
        QCOMPARE(actual, expected);
        QCOMPARE(values.value("month-name"), values.value("month"));
    }

    // Formatters are kept per thread for the locale and zone they were made for: a change of either
    // between two renders must show in the next one, and going back must not reuse a stale one.
    void renderFollowsLocaleAndZoneChanges()
    {
        LocaleEnvironment restore;
        const QByteArray savedZone = qgetenv("TZ");
        // A null value means TZ was not set at all, so it is removed again; an empty TZ is a
        // setting of its own. The guard also runs when a failed comparison leaves the test early.
        const auto restoreZone = qScopeGuard([&] {
            if (savedZone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", savedZone);
        });
        qunsetenv("LC_TIME");
        qunsetenv("LANG");
        PromptVariableContext context = fullContext();
        // Three hours into the new year in UTC, so that the zone alone changes the day, the month
        // and the year of the result.
        context.now = QDateTime(QDate(2025, 1, 1), QTime(3, 0), QTimeZone::utc());
        const QString text = QStringLiteral("{{VAR:date}} / {{VAR:month}} / {{VAR:day-of-week}}");
        // The second step changes the zone only, the third the locale only, and the last returns
        // to the first pair. A cache that checked just one of the two would fail on one of these
        // steps.
        const struct {
            const char *locale;
            const char *zone;
            const char *expected;
        } steps[] = {
            {"en_US.UTF-8", "UTC", "January 1, 2025 / January / Wednesday"},
            {"en_US.UTF-8", "America/Los_Angeles", "December 31, 2024 / December / Tuesday"},
            {"de_DE.UTF-8", "America/Los_Angeles", "31. Dezember 2024 / Dezember / Dienstag"},
            {"en_US.UTF-8", "UTC", "January 1, 2025 / January / Wednesday"},
        };
        for (const auto &step : steps) {
            qputenv("LC_ALL", step.locale);
            qputenv("TZ", step.zone);
            // No settings are passed, so the locale and zone come from the environment as it is at
            // this call.
            QCOMPARE(PromptVariableResolver::resolve(text, context, {}), QString::fromUtf8(step.expected));
        }
    }

    void currentDateSettings_data()
    {
        QTest::addColumn<QByteArray>("lcAll");
        QTest::addColumn<QByteArray>("lcTime");
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<QString>("localeId");
        // LC_ALL outranks LC_TIME, which outranks LANG. The id ends before the first dot:
        // "de_DE.UTF-8@euro" becomes "de_DE".
        QTest::newRow("LC_ALL first, encoding and modifier dropped")
            << QByteArray("de_DE.UTF-8@euro") << QByteArray("fr_FR.UTF-8") << QByteArray("en_GB.UTF-8")
            << "de_DE";
        // QByteArray("") is empty but not null, while QByteArray() is null. The test below sets
        // the variable to an empty string for the first and removes it for the second.
        QTest::newRow("empty LC_ALL counts as unset")
            << QByteArray("") << QByteArray("fr_FR.UTF-8") << QByteArray("en_GB.UTF-8") << "fr_FR";
        QTest::newRow("LANG last") << QByteArray() << QByteArray() << QByteArray("en_GB.UTF-8") << "en_GB";
        QTest::newRow("C locale") << QByteArray() << QByteArray() << QByteArray("C.UTF-8") << "en_US_POSIX";
        QTest::newRow("POSIX locale") << QByteArray("POSIX") << QByteArray() << QByteArray() << "en_US_POSIX";
        // With no variable set the result is the same as for the C locale, so the id is not left
        // empty.
        QTest::newRow("nothing set") << QByteArray() << QByteArray() << QByteArray() << "en_US_POSIX";
    }
    void currentDateSettings()
    {
        QFETCH(QByteArray, lcAll);
        QFETCH(QByteArray, lcTime);
        QFETCH(QByteArray, lang);
        QFETCH(QString, localeId);
        LocaleEnvironment restore;
        const QByteArray values[3] = {lcAll, lcTime, lang};
        for (int i = 0; i < 3; ++i) {
            // The null check, not an emptiness check, keeps the row with the empty LC_ALL
            // different from the rows where it is unset.
            if (values[i].isNull())
                qunsetenv(LocaleEnvironment::names[i]);
            else
                qputenv(LocaleEnvironment::names[i], values[i]);
        }
        const PromptVariableResolver::DateSettings settings = PromptVariableResolver::DateSettings::current();
        QCOMPARE(settings.localeId, localeId);
        // The zone depends on the machine, so it is compared with what Qt reports at the same
        // moment instead of a fixed id.
        QCOMPARE(settings.timeZoneId, QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    }

    void substitute_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Values>("userValues");
        QTest::addColumn<QString>("expected");
        QTest::newRow("automatic name in capitals")
            << "Today is {{VAR:DATE}}." << Values{} << "Today is March 7, 2025.";
        QTest::newRow("lower-case word or space after the braces is no variable")
            << "{{var:date}} {{ VAR:date}}" << Values{} << "{{var:date}} {{ VAR:date}}";
        // Both maps are searched under the normalised name "project-name", and the automatic value
        // is preferred. Users cannot override an automatic variable.
        QTest::newRow("automatic wins over a user value")
            << "{{VAR:Project Name}}" << Values{{"project-name", "Mine"}} << "Marketing";
        QTest::newRow("blank name stays") << "{{VAR: }}" << Values{{"x", "y"}} << "{{VAR: }}";
        // An unfilled placeholder is copied character by character, inner spaces included, and not
        // rewritten in a canonical form.
        QTest::newRow("user variable without a value stays")
            << "Tone: {{VAR: Tone }}" << Values{{"other", "x"}} << "Tone: {{VAR: Tone }}";
        QTest::newRow("one value fills every spelling")
            << "{{VAR: Topic  Name }} / {{VAR:topic name}} / {{VAR:topic\nname}}"
            << Values{{"topic-name", "AI"}} << "AI / AI / AI";
        // The text is filled in one pass, so a value that looks like a placeholder goes in
        // literally. The second value, an opening without an end, must not join up with the text
        // after it either.
        QTest::newRow("values are never rendered further")
            << "{{VAR:note}} {{VAR:other}}" << Values{{"note", "{{VAR:date}}"}, {"other", "{{VAR:"}}
            << "{{VAR:date}} {{VAR:";
        // An empty value is still a value: the placeholder disappears, while a missing value would
        // leave it in place. Later placeholders must also be found correctly after the length has
        // changed.
        QTest::newRow("values of changing length")
            << "{{VAR:a}}-{{VAR:input-file-name}}-{{VAR:a}}" << Values{{"a", ""}} << "-report.final.pdf-";
        QTest::newRow("stray surrogate elsewhere in the text")
            << QChar(0xD800) + QStringLiteral(" {{VAR:prompt-name}}") << Values{}
            << QChar(0xD800) + QStringLiteral(" Weekly Report");
        QTest::newRow("input file parts")
            << "Summarize {{VAR:input-file-name}} ({{VAR:input-file-extension}}, {{VAR:input-file-basename}})"
            << Values{} << "Summarize report.final.pdf (pdf, report.final)";
    }
    // The keys of the user values must already be normalised here, as in "topic-name". Turning the
    // spelling of a user into such a key is done by resolve, which the next test covers.
    void substitute()
    {
        QFETCH(QString, text);
        QFETCH(Values, userValues);
        QFETCH(QString, expected);
        const Values automatic = PromptVariableResolver::automaticValues(fullContext(), usEnglishInUtc());
        QCOMPARE(PromptVariableResolver::substitute(text, automatic, userValues), expected);
    }

    void resolveNormalisesUserKeys()
    {
        // The keys normalise to "topic-name" and "date". The second collides with an automatic
        // variable and has to lose.
        const Values users{{"Topic Name", "AI"}, {" DATE ", "not this"}};
        QCOMPARE(PromptVariableResolver::resolve("{{VAR: Topic  Name }} for {{VAR:prompt-name}}",
                                                 fullContext(), users),
                 QStringLiteral("AI for Weekly Report"));
        // Dates come from the user's locale and zone; whatever they are, a user value never replaces them.
        const QString date = PromptVariableResolver::automaticValues(fullContext()).value("date");
        // Without this check the comparison below could pass with two empty strings.
        QVERIFY(!date.isEmpty());
        QCOMPARE(PromptVariableResolver::resolve("{{VAR:date}}", fullContext(), users), date);
    }

    void resolvePromptResolvesOutputPathFirst()
    {
        Prompt prompt;
        prompt.name = "Weekly Report";
        prompt.chainCode = "weekly-report";
        // The path refers to the output file name while it is itself being built. There is no
        // cycle, because that name is taken from the context, where it is "path.txt".
        prompt.outputFilePath = " ~/Reports/{{VAR:project-name}}-{{VAR:Client}}-{{VAR:output-file-name}}.md ";
        prompt.promptText =
            "Write {{VAR:output-file-name}} ({{VAR:output-file-extension}}) at {{VAR:output-file-path}} "
            "for {{VAR:client}}";
        PromptVariableContext context = fullContext();
        // These differ from the name the path resolves to, so the expected texts show which of the
        // two was used at each stage.
        context.outputFilePath = "given/path.txt";
        context.outputFileName = "path.txt";

        // The key "CLIENT" fills "{{VAR:Client}}" in the path and "{{VAR:client}}" in the text, as
        // all three normalise to "client".
        const Prompt resolved =
            PromptVariableResolver::resolvePrompt(prompt, context, Values{{"CLIENT", "Acme"}});
        // The path sees the context as given; the text sees the resolved path, trimmed.
        QCOMPARE(resolved.outputFilePath, std::optional<QString>(" ~/Reports/Marketing-Acme-path.txt.md "));
        // Name and extension are taken from the resolved path: the part after the last slash, then
        // "md" after its last dot. The "~" is passed on as written, not expanded to a folder.
        QCOMPARE(
            resolved.promptText,
            QStringLiteral(
                "Write Marketing-Acme-path.txt.md (md) at ~/Reports/Marketing-Acme-path.txt.md for Acme"));
        // With the two resolved fields put back, the copy must equal the original prompt. This
        // catches a change to any other field that takes part in the comparison.
        Prompt unchanged = resolved;
        unchanged.outputFilePath = prompt.outputFilePath;
        unchanged.promptText = prompt.promptText;
        QCOMPARE(unchanged, prompt);
    }

    void resolvePromptKeepsContextWhenPathIsBlankOrAbsent()
    {
        Prompt prompt;
        prompt.promptText = "{{VAR:output-file-name}}";
        prompt.outputFilePath = "{{VAR:blank}}";
        const Prompt blank =
            PromptVariableResolver::resolvePrompt(prompt, fullContext(), Values{{"blank", "  "}});
        // A path that is blank as a whole stays in the prompt as it came out, but it does not
        // replace the output file in the context, so the text below gets "summary.final.md".
        QCOMPARE(blank.outputFilePath, std::optional<QString>("  "));
        QCOMPARE(blank.promptText, QStringLiteral("summary.final.md"));

        // An absent path must stay absent and not turn into an empty one.
        prompt.outputFilePath.reset();
        const Prompt none = PromptVariableResolver::resolvePrompt(prompt, fullContext(), Values{});
        QVERIFY(!none.outputFilePath.has_value());
        QCOMPARE(none.promptText, QStringLiteral("summary.final.md"));
    }

    // A value in the output path is a name: it never climbs out of the folder the path is anchored
    // in, nor makes the path absolute or another user's home.
    void outputPathValuesStayNames_data()
    {
        QTest::addColumn<QString>("outputPath");
        QTest::addColumn<QString>("inputFileName");
        QTest::addColumn<QString>("value"); // of the user variable "v"
        QTest::addColumn<QString>("expected");
        const QString plain = QStringLiteral("a.txt");
        // The last dot of "...txt" splits off "txt" and leaves "..", which would name the parent
        // folder. Each dot becomes an underscore, hence two of them here and one for "." in the
        // next row.
        QTest::newRow("basename \"..\" of \"...txt\"") << "{{VAR:input-file-basename}}/result.md"
                                                       << "...txt"
                                                       << ""
                                                       << "__/result.md";
        QTest::newRow("name \".\"") << "{{VAR:input-file-name}}/result.md"
                                    << "."
                                    << ""
                                    << "_/result.md";
        // A slash in a value becomes a dash, so one value cannot add folders to the path.
        QTest::newRow("separator") << "{{VAR:v}}/result.md" << plain << "a/b"
                                   << "a-b/result.md";
        // Once the slashes are dashes, the value is the single name "..-..-etc". Its dots no
        // longer stand alone between separators, so they can stay.
        QTest::newRow("climbing value") << "out/{{VAR:v}}/result.md" << plain << "../../etc"
                                        << "out/..-..-etc/result.md";
        QTest::newRow("absolute value") << "{{VAR:v}}.md" << plain << "/etc/profile"
                                        << "-etc-profile.md";
        // Left empty, the value would turn the path into "/result.md", which is absolute. The
        // underscore keeps the part in place.
        QTest::newRow("empty") << "{{VAR:v}}/result.md" << plain << ""
                               << "_/result.md";
        QTest::newRow("blank") << "{{VAR:v}}/result.md" << plain << "  "
                               << "_/result.md";
        // The blanks are dropped before the dots are judged; they must not hide a part that is
        // otherwise just "..".
        QTest::newRow("\"..\" with blanks around") << "{{VAR:v}}/result.md" << plain << " .. "
                                                   << "__/result.md";
        QTest::newRow("\"..\" last") << "reports/{{VAR:v}}" << plain << ".."
                                     << "reports/__";
        QTest::newRow("\"..\" in the middle") << "a/{{VAR:v}}/b.md" << plain << ".."
                                              << "a/__/b.md";
        // The value is ".." again, but with the typed ".md" the part reads "...md", an ordinary
        // name. What counts is the whole part between slashes, not the value alone.
        QTest::newRow("dots beside other text stay") << "{{VAR:input-file-basename}}.md"
                                                     << "...txt"
                                                     << ""
                                                     << "...md";
        // Each value is a harmless-looking single dot, and only together do they form "..". The
        // check therefore has to follow the filling of the whole part.
        QTest::newRow("two values making \"..\"") << "{{VAR:v}}{{VAR:v}}/r.md" << plain << "."
                                                  << "__/r.md";
        // A "~" from a value at the start of the path would be read as a home folder. Putting "./"
        // in front makes it a plain folder name without altering the value.
        QTest::newRow("home of a user") << "{{VAR:v}}/r.md" << plain << "~root"
                                        << "./~root/r.md";
        // A "~" or ".." typed in the path template itself is kept, as this row and the next show;
        // the limits apply to what values bring in.
        QTest::newRow("the user's own home") << "~/{{VAR:v}}.md" << plain << "x"
                                             << "~/x.md";
        QTest::newRow("the user's own way up") << "../{{VAR:v}}.md" << plain << "x"
                                               << "../x.md";
        // Path variables are exempt from the replacing of slashes, and the result may be absolute,
        // because here the value is meant to be a path.
        QTest::newRow("a path value is a path") << "{{VAR:input-file-path}}.summary.md" << plain << ""
                                                << "/a/b/report.final.pdf.summary.md";
        // A placeholder without a value is left untouched in a path as well, and no underscore
        // takes its place.
        QTest::newRow("unknown variable as written") << "{{VAR:other}}/r.md" << plain << ""
                                                     << "{{VAR:other}}/r.md";
        QTest::newRow("ordinary name") << "{{VAR:input-file-basename}} ({{VAR:v}}).md"
                                       << "Résumé.txt"
                                       << "v1.2"
                                       << "Résumé (v1.2).md";
    }
    void outputPathValuesStayNames()
    {
        QFETCH(QString, outputPath);
        QFETCH(QString, inputFileName);
        QFETCH(QString, value);
        QFETCH(QString, expected);
        Prompt prompt;
        prompt.outputFilePath = outputPath;
        prompt.promptText = QStringLiteral("{{VAR:output-file-name}}");
        PromptVariableContext context = fullContext();
        // Only the name is replaced. The input path of the context stays "/a/b/report.final.pdf",
        // which is what the row with the path value expects.
        context.inputFileName = inputFileName;
        const Prompt resolved = PromptVariableResolver::resolvePrompt(prompt, context, Values{{"v", value}});
        QCOMPARE(resolved.outputFilePath, std::optional<QString>(expected));
        // The text is not a path: its values go in as they are.
        QCOMPARE(PromptVariableResolver::resolve(QStringLiteral("{{VAR:v}}"), context, Values{{"v", value}}),
                 value);
    }

    void worksOnSeveralThreadsAtOnce()
    {
        const QString text = QStringLiteral("{{VAR:date}} {{VAR:time}} {{VAR:day-of-week}} {{VAR:Topic}}");
        const Values users{{"topic", "AI"}};
        // Computed once on this thread before the others start, and checked against a literal
        // below, so the threads are compared with a result known to be right.
        const QString expected = PromptVariableResolver::substitute(
            text, PromptVariableResolver::automaticValues(fullContext(), usEnglishInUtc()), users);
        QCOMPARE(expected, QString::fromUtf8("March 7, 2025 2:05\u202fPM Friday AI"));
        // Each thread counts in its own element, so no lock is needed. The vector has its full
        // size before the first thread starts and must not grow while they hold a reference to it.
        std::vector<int> failures(4, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < failures.size(); ++t) {
            // The index is captured by value, because the loop variable changes while the thread
            // runs; the rest is shared by reference and outlives the threads, which are joined
            // below.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; ++i) {
                    const Values automatic =
                        PromptVariableResolver::automaticValues(fullContext(), usEnglishInUtc());
                    // Failures are counted rather than compared with QCOMPARE, which would merely
                    // return from the lambda on failure and let the thread end early.
                    if (PromptVariableResolver::substitute(text, automatic, users) != expected)
                        ++failures[t];
                }
            });
        }
        // Joining comes before the counters are read: it makes the writes of the threads visible
        // here, and destroying a thread that is still joinable would end the program.
        for (std::thread &thread : threads)
            thread.join();
        for (const int failed : failures)
            QCOMPARE(failed, 0);
    }
};

// No window system is needed, as the resolver is tested with strings, dates and environment
// variables alone.
QTEST_GUILESS_MAIN(tst_PromptVariableResolver)
#include "tst_PromptVariableResolver.moc"
