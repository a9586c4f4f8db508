/*
 * Turns the running totals that a resumed session reports into the share of a single run, by
 * subtracting what an earlier run on the same backend had reported. The share goes into the run's
 * columns, while the totals as reported are kept in its token metadata JSON, because the next run
 * of the session must be measured against those and not against the share. An earlier run comes
 * either from a list the caller passes or from the repository, and in both cases the first fitting
 * one wins.
 */
#include "Services/Execution/ResumedSessionFigures.h"

#include "Utilities/AppLog.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

namespace ResumedSessionFigures {

namespace {

// Written by countOwnShare and read back by accountingOf from stored runs. Under another key, runs
// already stored would fall back to their columns, which may hold only a share.
const QString accountingKey = QStringLiteral("sessionAccounting");

// The reported counts, in the order of the run's columns, and the cost.
struct Figures {
    // Index i means the same figure here, in tokenNames and in tokenColumns, so the three must
    // keep one order.
    std::array<std::optional<qint64>, 6> tokens;
    std::optional<double> costUsd;

    bool isEmpty() const
    {
        return !costUsd &&
               std::none_of(tokens.cbegin(), tokens.cend(), [](const auto &t) { return t.has_value(); });
    }
};

const std::array<QString, 6> tokenNames{QStringLiteral("inputTokens"),      QStringLiteral("outputTokens"),
                                        QStringLiteral("reasoningTokens"),  QStringLiteral("cacheReadTokens"),
                                        QStringLiteral("cacheWriteTokens"), QStringLiteral("totalTokens")};

const std::array<std::optional<qint64> Run::*, 6> tokenColumns{&Run::inputTokens,      &Run::outputTokens,
                                                               &Run::reasoningTokens,  &Run::cacheReadTokens,
                                                               &Run::cacheWriteTokens, &Run::totalTokens};

Figures columnsOf(const Run &run)
{
    Figures figures;
    for (size_t i = 0; i < tokenColumns.size(); ++i)
        figures.tokens[i] = run.*tokenColumns[i];
    figures.costUsd = run.costUsd;
    return figures;
}

QJsonObject toJson(const Figures &figures)
{
    QJsonObject object;
    for (size_t i = 0; i < tokenNames.size(); ++i)
        if (figures.tokens[i])
            object.insert(tokenNames[i], *figures.tokens[i]);
    if (figures.costUsd)
        object.insert(QStringLiteral("costUsd"), *figures.costUsd);
    return object;
}

// None when the metadata is missing, is not valid JSON or lacks the accounting object; reportedBy
// then uses the columns.
std::optional<QJsonObject> accountingOf(const Run &run)
{
    if (!run.tokenMetadataJson)
        return std::nullopt;
    const QJsonValue accounting =
        QJsonDocument::fromJson(run.tokenMetadataJson->toUtf8()).object().value(accountingKey);
    return accounting.isObject() ? std::optional<QJsonObject>(accounting.toObject()) : std::nullopt;
}

// What the run's tool reported: the figures kept in its accounting, else its columns (a run that
// did not resume reported its own figures, which were then the session's totals too).
Figures reportedBy(const Run &run)
{
    // The columns cannot stand in once accounting exists. If three runs report 100, 250 and 400,
    // the second run's column holds 150 but its accounting 250, so the third gets 400 - 250 = 150,
    // not 400 - 150 = 250.
    const std::optional<QJsonObject> accounting = accountingOf(run);
    if (!accounting)
        return columnsOf(run);
    const QJsonObject reported = accounting->value(u"reported").toObject();
    Figures figures;
    for (size_t i = 0; i < tokenNames.size(); ++i)
        if (reported.value(tokenNames[i]).isDouble())
            figures.tokens[i] = reported.value(tokenNames[i]).toInteger();
    if (reported.value(u"costUsd").isDouble())
        figures.costUsd = reported.value(u"costUsd").toDouble();
    return figures;
}

// The later totals less the earlier ones, a figure the earlier run lacks counting whole; none when
// a total went down, which running totals of one session never do.
std::optional<Figures> difference(const Figures &later, const Figures &earlier)
{
    // Starting from the later figures keeps whole what is not subtracted: input 250 after 100
    // gives 150, while output 40 with no earlier output stays 40.
    Figures share = later;
    for (size_t i = 0; i < later.tokens.size(); ++i) {
        if (!later.tokens[i] || !earlier.tokens[i])
            continue;
        // One falling figure discards the whole share, so a run never mixes differences with
        // totals from an unrelated count.
        if (*later.tokens[i] < *earlier.tokens[i])
            return std::nullopt;
        share.tokens[i] = *later.tokens[i] - *earlier.tokens[i];
    }
    if (later.costUsd && earlier.costUsd) {
        if (*later.costUsd < *earlier.costUsd)
            return std::nullopt;
        share.costUsd = *later.costUsd - *earlier.costUsd;
    }
    return share;
}

// JSON text as the value it holds; other text as a string.
QJsonValue jsonValue(const QString &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return text;
}

} // namespace

// A session ID of blanks only counts as not set, and backends without a case here never count as
// resuming.
bool resumesSession(const AIProfile &profile)
{
    const auto configured = [&profile](const QString &key) {
        return !UnicodeText::trimmed(profile.config.value(key)).isEmpty();
    };
    switch (profile.backend) {
    case AIBackend::claudeCLI:
        return configured(QStringLiteral("claude.sessionID"));
    case AIBackend::codexCLI:
        return configured(QStringLiteral("codex.sessionID"));
    default:
        return false;
    }
}

// None when the snapshot is missing, is not a JSON object or cannot be decoded; callers then pass
// over that run, since its backend is unknown.
std::optional<AIProfile> snapshotProfile(const Run &run)
{
    if (!run.aiProfileSnapshot)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(*run.aiProfileSnapshot);
    if (!document.isObject())
        return std::nullopt;
    auto decoded = AIProfile::fromJson(document.object(), JsonDateForm::iso8601);
    return decoded ? std::optional<AIProfile>(std::move(*decoded)) : std::nullopt;
}

// Call this once per run, while the columns still hold what the tool reported: a second call would
// take the share for the reported totals. A run without any figures is left untouched.
void countOwnShare(Run &run, AIBackend backend, const QList<Run> &earlier)
{
    const Figures reported = columnsOf(run);
    if (reported.isEmpty())
        return;
    // The first match is taken without comparing times, so the order of the list decides which
    // totals are subtracted.
    const auto previous = std::find_if(earlier.cbegin(), earlier.cend(), [&](const Run &candidate) {
        if (candidate.id == run.id || columnsOf(candidate).isEmpty())
            return false;
        const std::optional<AIProfile> profile = snapshotProfile(candidate);
        return profile && profile->backend == backend;
    });
    // Without a fitting earlier run, or when a total went down, there is no share: the columns
    // keep the totals and the accounting says "sessionTotals".
    const std::optional<Figures> share =
        previous == earlier.cend() ? std::nullopt : difference(reported, reportedBy(*previous));

    QJsonObject accounting{
        {QStringLiteral("counted"), share ? QStringLiteral("difference") : QStringLiteral("sessionTotals")},
        {QStringLiteral("reported"), toJson(reported)}};
    if (share) {
        accounting.insert(QStringLiteral("previousRunID"), UuidText::format(previous->id));
        // A figure the run did not report stays unset here too, since the share starts as a copy
        // of the reported figures.
        for (size_t i = 0; i < tokenColumns.size(); ++i)
            run.*tokenColumns[i] = share->tokens[i];
        run.costUsd = share->costUsd;
    }
    QJsonObject metadata{{accountingKey, accounting}};
    // The tool's own token block stays beside it.
    if (run.tokenMetadataJson)
        metadata.insert(QStringLiteral("reportedTokenMetadata"), jsonValue(*run.tokenMetadataJson));
    run.tokenMetadataJson = QString::fromUtf8(QJsonDocument(metadata).toJson(QJsonDocument::Compact));
}

std::optional<Run> storedPrevious(const RunRepository &runs, const AIProfile &profile,
                                  const std::optional<QString> &sessionID, const QUuid &runID)
{
    if (!sessionID || !resumesSession(profile))
        return std::nullopt;
    // The search is bounded: a fitting run beyond this limit is not found, and the result is the
    // same as if there were none.
    const auto read = runs.fetchEndedRunFiguresOfSession(*sessionID, earlierRunsLookedAt);
    if (!read) {
        AppLog::error(AppLog::storage(), "Earlier runs of session %1 could not be read: %2", *sessionID,
                      read.error().description());
        return std::nullopt;
    }
    for (const Run &candidate : *read) {
        // Checked before the snapshot is fetched, so that the extra read is spent only on runs
        // that have something to subtract.
        if (candidate.id == runID || columnsOf(candidate).isEmpty())
            continue;
        const auto snapshot = runs.fetchProfileSnapshot(candidate.id);
        if (!snapshot) {
            AppLog::error(AppLog::storage(), "Earlier runs of session %1 could not be read: %2", *sessionID,
                          snapshot.error().description());
            // Gives up instead of trying the next candidate, which could settle on a different run
            // and so subtract the wrong totals.
            return std::nullopt;
        }
        Run found = candidate;
        // The snapshot has to travel with the returned run, because countOwnShare reads the
        // backend from it again.
        found.aiProfileSnapshot = *snapshot;
        const std::optional<AIProfile> earlierProfile = snapshotProfile(found);
        if (earlierProfile && earlierProfile->backend == profile.backend)
            return found;
    }
    return std::nullopt;
}

// A reduced copy that still serves as an earlier run for countOwnShare; fields not copied keep
// their defaults. Without the snapshot it would never match, and without the metadata its share
// could be taken for its reported totals.
Run figuresOf(const Run &run)
{
    Run figures;
    figures.id = run.id;
    figures.aiProfileSnapshot = run.aiProfileSnapshot;
    figures.startedAt = run.startedAt;
    figures.completedAt = run.completedAt;
    figures.sessionId = run.sessionId;
    for (const auto column : tokenColumns)
        figures.*column = run.*column;
    figures.costUsd = run.costUsd;
    figures.tokenMetadataJson = run.tokenMetadataJson;
    return figures;
}

} // namespace ResumedSessionFigures
