/*
 * Turns one run into display strings, the search text and the answers about running it again or
 * resuming it. Each pair of public overloads ends in one shared helper: the Run overload first
 * makes a summary with RunSummary::of, and helpers that need more than the summary also take a Run
 * pointer, null for a list row. That null travels through the snapshot accessors to the decoders,
 * which answer "none", so rows and full records take the same code path with different fallbacks.
 * searchText calls the helpers behind the visible labels, so changing a label also changes what a
 * search finds.
 */
#include "Views/RunHistory/RunDisplayTexts.h"

#include "Backends/RunCommandPreview.h"
#include "Models/AIProfile.h"
#include "Models/InputAsset.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QCollator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace RunDisplayTexts {

namespace {

// Built once and implicitly shared, so handing it out for an absent value copies no characters.
const QString dash = QString(placeholder);

// The fields a list row and a full record share are read from the row (a full record is first
// made into one); what only a full record carries is read from `full`, absent for a list row.
const std::optional<QByteArray> *inputSnapshotOf(const Run *full)
{
    // Absence has two levels here: a null pointer for a list row and an empty optional for a full
    // record without this snapshot. The pointer leads into the record, so it must not outlive it.
    return full ? &full->inputSnapshot : nullptr;
}
const std::optional<QByteArray> *variableValuesSnapshotOf(const Run *full)
{
    return full ? &full->variableValuesSnapshot : nullptr;
}
const std::optional<QByteArray> *aiProfileSnapshotOf(const Run *full)
{
    return full ? &full->aiProfileSnapshot : nullptr;
}

// Strings of a full record that only the search text uses. For a list row they are all empty, but
// they still take their places among the pieces.
struct LongTexts {
    QString costMetadataJson;
    QString requestSnapshot;
    QString promptSnapshot;
    QString output;
};

LongTexts longTextsOf(const Run *full)
{
    if (!full)
        return {};
    return {full->costMetadataJson.value_or(QString()), full->requestSnapshot.value_or(QString()),
            full->promptSnapshot, full->output};
}

std::optional<QJsonDocument> jsonOf(const std::optional<QByteArray> *snapshot)
{
    // The pointer is tested before the optional, because a list row passes null and dereferencing
    // it first would crash.
    if (!snapshot || !*snapshot)
        return std::nullopt;
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(**snapshot, &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return document;
}

// The input snapshot as a list of inputs; none when it is absent or does not decode.
std::optional<QList<InputAsset>> inputsOf(const std::optional<QByteArray> *snapshot)
{
    if (!snapshot || !*snapshot)
        return std::nullopt;
    return InputAsset::listFromSnapshot(**snapshot);
}

// The variable snapshot as name and value pairs; none unless it is an object of strings.
std::optional<QList<std::pair<QString, QString>>> decodeVariables(const std::optional<QByteArray> *snapshot)
{
    const std::optional<QJsonDocument> document = jsonOf(snapshot);
    if (!document || !document->isObject())
        return std::nullopt;
    const QJsonObject object = document->object();
    QList<std::pair<QString, QString>> variables;
    variables.reserve(object.size());
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // One value that is not a string discards the whole set: {"a": "x", "b": 1} gives none,
        // not just the pair for a.
        if (!it.value().isString())
            return std::nullopt;
        variables.append({it.key(), it.value().toString()});
    }
    return variables;
}

std::optional<AIProfile> decodeProfile(const std::optional<QByteArray> *snapshot)
{
    const std::optional<QJsonDocument> document = jsonOf(snapshot);
    if (!document || !document->isObject())
        return std::nullopt;
    // A profile that does not convert is treated like a missing snapshot; the reason for the
    // failure is dropped.
    auto profile = AIProfile::fromJson(document->object(), JsonDateForm::iso8601);
    if (!profile)
        return std::nullopt;
    return std::move(*profile);
}

QString inputBlock(const InputAsset &input)
{
    switch (input.type) {
    case InputAssetType::file: {
        // The path wins over the display name. Without a path the trimmed display name is used,
        // and a blank one becomes "file", so the heading is followed by some text.
        if (input.path)
            return QStringLiteral("File input:\n") + *input.path;
        const QString name = UnicodeText::trimmed(input.metadata.value(InputAsset::displayNameKey()));
        return QStringLiteral("File input:\n") + (name.isEmpty() ? QStringLiteral("file") : name);
    }
    case InputAssetType::text:
        return QStringLiteral("Text input:\n") + input.content.value_or(QString());
    case InputAssetType::clipboard:
        return QStringLiteral("Clipboard input:\n") + input.content.value_or(QString());
    }
    return QString();
}

// "File trigger" with the name " nightly " gives "File trigger · nightly"; an absent or blank name
// gives the label alone, without the dot.
QString labelWithName(const QString &label, const std::optional<QString> &name)
{
    const QString trimmed = UnicodeText::trimmed(name.value_or(QString()));
    return trimmed.isEmpty() ? label : label + QStringLiteral(" \u00B7 ") + trimmed;
}

QString inputText(const RunSummary &run, const Run *full)
{
    QStringList sections;
    const std::optional<QList<InputAsset>> inputs = inputsOf(inputSnapshotOf(full));
    // A snapshot that decodes to an empty list is handled like an absent one: the input summary
    // takes over. The summary is trimmed only for the blank test and is added as stored.
    if (inputs && !inputs->isEmpty()) {
        QStringList blocks;
        blocks.reserve(inputs->size());
        for (const InputAsset &input : *inputs)
            blocks.append(inputBlock(input));
        sections.append(blocks.join(QStringLiteral("\n\n")));
    } else if (!UnicodeText::trimmed(run.inputSummary()).isEmpty()) {
        sections.append(run.inputSummary());
    }

    std::optional<QList<std::pair<QString, QString>>> variables =
        decodeVariables(variableValuesSnapshotOf(full));
    if (variables && !variables->isEmpty()) {
        // Names are ordered by the rules of the default locale without regard to case. The stable
        // sort leaves names that compare equal, such as "Path" and "path", in the order the JSON
        // object gave them.
        QCollator collator{QLocale()};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(variables->begin(), variables->end(), [&](const auto &a, const auto &b) {
            return collator.compare(a.first, b.first) < 0;
        });
        QStringList entries;
        entries.reserve(variables->size());
        // A variable lang with the value de becomes "Variable: lang" with "de" on the next line.
        // Entries are then separated by a blank line, as the inputs are.
        for (const auto &[name, value] : *variables)
            entries.append(QStringLiteral("Variable: ") + name + u'\n' + value);
        sections.append(QStringLiteral("Variables\n") + entries.join(QStringLiteral("\n\n")));
    }
    return sections.join(QStringLiteral("\n\n"));
}

QString origin(const RunSummary &run)
{
    switch (run.triggerType()) {
    case RunOrigin::manual:
        return QStringLiteral("Manual");
    case RunOrigin::automated:
        return labelWithName(QStringLiteral("File trigger"), run.triggerNameSnapshot());
    case RunOrigin::chained:
        return labelWithName(QStringLiteral("Chained run"), run.triggerNameSnapshot());
    }
    return QString();
}

QString depth(const RunSummary &run)
{
    // All three signs of a chain must be missing for the placeholder. A run at depth 0 that has a
    // parent or root id reads "Depth 0".
    if (run.chainDepth() == 0 && !run.parentRunId() && !run.rootRunId())
        return dash;
    return QStringLiteral("Depth ") + QString::number(run.chainDepth());
}

QString backendName(const RunSummary &run, const Run *full)
{
    const QString model = UnicodeText::trimmed(run.model());
    if (!model.isEmpty())
        return model;
    // The snapshot is parsed only when the run itself names no model. A list row has no snapshot,
    // so without a model it ends at the placeholder.
    const std::optional<AIProfile> profile = decodeProfile(aiProfileSnapshotOf(full));
    if (!profile)
        return dash;
    if (const QString profileModel = UnicodeText::trimmed(profile->model); !profileModel.isEmpty())
        return profileModel;
    if (const QString name = UnicodeText::trimmed(profile->name); !name.isEmpty())
        return name;
    // Reached when both the model and the name in the profile are blank; the backend's own label
    // is the last resort.
    return label(profile->backend);
}

QString sessionText(const RunSummary &run)
{
    if (run.sessionId() && !UnicodeText::trimmed(*run.sessionId()).isEmpty())
        return *run.sessionId();
    return dash;
}

bool rerunnable(const RunSummary &run, const Run *full)
{
    // A run that is still queued or running is refused before its inputs are looked at.
    if (run.status() == RunStatus::queued || run.status() == RunStatus::running)
        return false;
    const std::optional<QByteArray> *snapshot = inputSnapshotOf(full);
    if (snapshot && *snapshot)
        return true;
    // A list row always gets this far, as it has no snapshot to show. A non-blank summary
    // therefore gives false for the row even where the full record of the same run gives true; a
    // blank summary means there were no inputs to restore.
    return UnicodeText::trimmed(run.inputSummary()).isEmpty();
}

std::optional<QString> resume(const RunSummary &run, const Run *full)
{
    // The trimmed id goes into the command, whereas sessionText returns the id as stored.
    const QString session = UnicodeText::trimmed(run.sessionId().value_or(QString()));
    if (session.isEmpty())
        return std::nullopt;
    const std::optional<AIProfile> profile = decodeProfile(aiProfileSnapshotOf(full));
    if (!profile)
        return std::nullopt;
    // Quoted before the switch, so each command below is built from the quoted word and not from
    // the raw id.
    const QString id = RunCommandPreview::quoteWord(session);
    switch (profile->backend) {
    case AIBackend::codexCLI:
        return QStringLiteral("codex resume ") + id;
    case AIBackend::geminiCLI:
        return QStringLiteral("gemini --resume ") + id;
    case AIBackend::opencodeCLI:
        return QStringLiteral("opencode --session ") + id;
    // These two backends have no resume command here. For the Claude one, resumeReason supplies
    // the explanation to show instead.
    case AIBackend::claudeCLI:
    case AIBackend::openAICompatibleAPI:
        break;
    }
    return std::nullopt;
}

std::optional<QString> resumeReason(const Run *full)
{
    const std::optional<AIProfile> profile = decodeProfile(aiProfileSnapshotOf(full));
    if (!profile || profile->backend != AIBackend::claudeCLI)
        return std::nullopt;
    return QStringLiteral("Claude Code does not support resuming non-interactive sessions");
}

// The locale is made once per text: the search makes one text per listed run and keystroke.
QString dateText(const QDateTime &date, const QLocale &locale)
{
    return locale.toString(date.toLocalTime(), QLocale::ShortFormat);
}

QString countText(const std::optional<qint64> &count, const QLocale &locale)
{
    return count ? locale.toString(*count) : dash;
}

QString searchText(const RunSummary &run, const Run *full)
{
    const QLocale locale;
    const LongTexts texts = longTextsOf(full);
    const std::optional<QUuid> triggerID = run.triggerID();
    const std::optional<qint64> durationMs = run.durationMs();
    // An absent token count or cost adds the placeholder character, while an absent duration,
    // trigger id or session id adds an empty piece. The order of the pieces decides which
    // neighbouring values a search phrase can span.
    const QString pieces[] = {
        run.promptNameSnapshot(),
        run.model(),
        inputText(run, full),
        rawValue(run.status()),
        label(run.status()),
        dateText(run.startedAt(), locale),
        durationMs ? millisecondsText(*durationMs) : QString(),
        origin(run),
        depth(run),
        triggerID ? UuidText::format(*triggerID) : QString(),
        run.sessionId().value_or(QString()),
        countText(run.inputTokens(), locale),
        countText(run.outputTokens(), locale),
        countText(run.reasoningTokens(), locale),
        countText(run.cacheReadTokens(), locale),
        countText(run.cacheWriteTokens(), locale),
        countText(run.totalTokens(), locale),
        costText(run.costUsd()),
        texts.costMetadataJson,
        texts.requestSnapshot,
        texts.promptSnapshot,
        texts.output,
        run.outputFilePath().value_or(QString()),
        run.errorMessage().value_or(QString()),
    };
    // Ties the array to the piece count promised in the header; adding or removing a piece stops
    // the build until both are changed.
    static_assert(std::size(pieces) == 24);
    // Starts with the separators: 24 pieces need 23 blanks. With the piece sizes added this is the
    // exact final length, so the text is allocated once.
    qsizetype length = std::size(pieces) - 1;
    for (const QString &piece : pieces)
        length += piece.size();
    QString text;
    text.reserve(length);
    for (const QString &piece : pieces) {
        // Comparing addresses finds the first piece without an index; it works only because the
        // loop variable is a reference into the array.
        if (&piece != pieces)
            text += u' ';
        text += piece;
    }
    return text;
}

} // namespace

QString runHistoryDate(const QDateTime &date)
{
    return dateText(date, QLocale());
}

QString runHistoryListDate(const QDateTime &date, const QDateTime &now)
{
    const QLocale locale;
    const QDateTime local = date.toLocalTime();
    // Minutes are enough in a list; some locales' short time carries seconds.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Removes the seconds together with the separator before them: "h:mm:ss AP" becomes "h:mm AP"
    // and "HH.mm.ss" becomes "HH.mm". A pattern without seconds is left as it is.
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]ss?")));
    const QString time = locale.toString(local.time(), timeFormat);
    // Both sides are converted to local time before their days are compared, so a UTC time near
    // midnight counts for the day the user sees.
    if (local.date() == now.toLocalTime().date())
        return time;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + time;
}

QString millisecondsText(qint64 milliseconds)
{
    // asprintf does not group digits by locale, and the cast gives %lld exactly the argument type
    // it expects.
    return QString::asprintf("%lld ms", static_cast<long long>(milliseconds));
}

QString tokenCountText(const std::optional<qint64> &count)
{
    return countText(count, QLocale());
}

QString costText(const std::optional<double> &costUsd)
{
    if (!costUsd)
        return dash;
    // Cents, and up to two places more for a fraction of a cent; a cost below the last place
    // shown still reads as a cost, not as nothing.
    const double cost = *costUsd;
    // The limit is half of the last place shown: 0.00003 would print as "$0.0000" and be cut to
    // "$0.00", while 0.00006 rounds up to "$0.0001" by itself.
    if (cost > 0 && cost < 0.00005)
        return QStringLiteral("<$0.0001");
    QString text = QString::asprintf("$%.4f", cost);
    // At most two zeros go, so cents always stay: 0.5 prints as "$0.5000" and becomes "$0.50",
    // 0.125 becomes "$0.125", and 0.0123 keeps all four places.
    for (int dropped = 0; dropped < 2 && text.endsWith(u'0'); ++dropped)
        text.chop(1);
    return text;
}

QString historySearchText(const RunSummary &run)
{
    return searchText(run, nullptr);
}
QString historySearchText(const Run &run)
{
    // The temporary summary lives until the call has returned, and the result is a value, so
    // nothing refers to the summary afterwards.
    return searchText(RunSummary::of(run), &run);
}
QString historyInputText(const RunSummary &run)
{
    return inputText(run, nullptr);
}
QString historyInputText(const Run &run)
{
    return inputText(RunSummary::of(run), &run);
}
QString originLabel(const RunSummary &run)
{
    return origin(run);
}
QString originLabel(const Run &run)
{
    return origin(RunSummary::of(run));
}
QString depthLabel(const RunSummary &run)
{
    return depth(run);
}
QString depthLabel(const Run &run)
{
    return depth(RunSummary::of(run));
}
QString backendDisplayName(const RunSummary &run)
{
    return backendName(run, nullptr);
}
QString backendDisplayName(const Run &run)
{
    return backendName(RunSummary::of(run), &run);
}
QString sessionIDDisplayText(const RunSummary &run)
{
    return sessionText(run);
}
QString sessionIDDisplayText(const Run &run)
{
    return sessionText(RunSummary::of(run));
}
bool canRerun(const RunSummary &run)
{
    return rerunnable(run, nullptr);
}
bool canRerun(const Run &run)
{
    return rerunnable(RunSummary::of(run), &run);
}
std::optional<QString> resumeCommand(const RunSummary &run)
{
    // The command depends on the backend in the profile snapshot, so a list row gives none
    // whatever its session id.
    return resume(run, nullptr);
}
std::optional<QString> resumeCommand(const Run &run)
{
    return resume(RunSummary::of(run), &run);
}
std::optional<QString> resumeUnavailableReason(const RunSummary &)
{
    // The argument is unused, as a row carries no profile snapshot to read the backend from; the
    // answer is none for each row.
    return resumeReason(nullptr);
}
std::optional<QString> resumeUnavailableReason(const Run &run)
{
    return resumeReason(&run);
}

} // namespace RunDisplayTexts
