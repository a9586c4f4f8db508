#pragma once

#include "Models/Run.h"
#include "Models/RunOrigin.h"
#include "Models/RunStatus.h"

#include <QDateTime>
#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <QString>
#include <QUuid>

#include <array>
#include <optional>

// A run as the run history lists it: the 26 columns of the history's summary read and nothing
// else, so listing hundreds of runs never copies prompt texts, outputs or snapshots. The values are
// Run's, with the same names and meanings, read through accessors.
//
// A history may list a hundred thousand runs, and their memory, not the reading, was what a large
// read cost. So a summary is small and holds no allocation of its own: dates as milliseconds, the
// enumerations as bytes, absent values as bits, and its texts as places in a table (Texts) that the
// summaries of one read share, where a text that repeats from run to run is kept once.
class RunSummary {
public:
    // The texts of summaries made together. A table only grows, so a place never changes its text;
    // place 0 is the absent text. Summaries share their table and keep it alive.
    class Texts : public QSharedData {
    public:
        using Place = quint32;
        static constexpr Place absent = 0;

        Texts() { m_texts.emplaceBack(); }
        Place add(std::optional<QString> text);
        const std::optional<QString> &at(Place place) const { return m_texts.at(place); }

    private:
        QList<std::optional<QString>> m_texts;
    };

    // The text fields, in the order of the summary read; the first three are never absent.
    enum class Text : quint8 {
        promptNameSnapshot,
        model,
        inputSummary,
        outputFilePath,
        errorMessage,
        triggerNameSnapshot,
        sessionId,
        sessionIdSource,
    };
    // The counts that may be absent, in the order of the summary read.
    enum class Count : quint8 {
        durationMs,
        inputTokens,
        outputTokens,
        reasoningTokens,
        cacheReadTokens,
        cacheWriteTokens,
        totalTokens,
    };
    // The identifiers that may be absent.
    enum class Link : quint8 { promptID, triggerID, parentRunId, rootRunId };

    // Every text empty or absent, every value Run's default.
    RunSummary() = default;
    // A summary whose texts are places in `texts`.
    explicit RunSummary(QExplicitlySharedDataPointer<Texts> texts) : m_texts(std::move(texts)) {}

    // The summary's part of a full record, with a table of its own.
    static RunSummary of(const Run &run);
    // A Run holding these fields; the prompt text and output empty, everything else absent.
    Run toRun() const;

    const QUuid &id() const { return m_id; }
    std::optional<QUuid> promptID() const { return link(Link::promptID); }
    const QString &promptNameSnapshot() const { return requiredText(Text::promptNameSnapshot); }
    const QString &model() const { return requiredText(Text::model); }
    const QString &inputSummary() const { return requiredText(Text::inputSummary); }
    RunStatus status() const { return RunStatus(m_status); }
    QDateTime startedAt() const;
    std::optional<QDateTime> completedAt() const;
    std::optional<qint64> durationMs() const { return count(Count::durationMs); }
    const std::optional<QString> &outputFilePath() const { return text(Text::outputFilePath); }
    const std::optional<QString> &errorMessage() const { return text(Text::errorMessage); }
    RunOrigin triggerType() const { return RunOrigin(m_triggerType); }
    std::optional<QUuid> triggerID() const { return link(Link::triggerID); }
    const std::optional<QString> &triggerNameSnapshot() const { return text(Text::triggerNameSnapshot); }
    const std::optional<QString> &sessionId() const { return text(Text::sessionId); }
    const std::optional<QString> &sessionIdSource() const { return text(Text::sessionIdSource); }
    std::optional<qint64> inputTokens() const { return count(Count::inputTokens); }
    std::optional<qint64> outputTokens() const { return count(Count::outputTokens); }
    std::optional<qint64> reasoningTokens() const { return count(Count::reasoningTokens); }
    std::optional<qint64> cacheReadTokens() const { return count(Count::cacheReadTokens); }
    std::optional<qint64> cacheWriteTokens() const { return count(Count::cacheWriteTokens); }
    std::optional<qint64> totalTokens() const { return count(Count::totalTokens); }
    std::optional<double> costUsd() const;
    std::optional<QUuid> parentRunId() const { return link(Link::parentRunId); }
    std::optional<QUuid> rootRunId() const { return link(Link::rootRunId); }
    qint64 chainDepth() const { return m_chainDepth; }

    const std::optional<QString> &text(Text field) const;
    std::optional<qint64> count(Count field) const;
    std::optional<QUuid> link(Link field) const;

    void setId(const QUuid &id) { m_id = id; }
    void setStatus(RunStatus status) { m_status = quint8(status); }
    void setTriggerType(RunOrigin origin) { m_triggerType = quint8(origin); }
    void setStartedAt(const QDateTime &date);
    void setCompletedAt(const std::optional<QDateTime> &date);
    void setCostUsd(std::optional<double> cost);
    void setChainDepth(qint64 depth) { m_chainDepth = depth; }
    // The text at `place` of this summary's table.
    void setText(Text field, Texts::Place place) { m_places[std::size_t(field)] = place; }
    void setCount(Count field, std::optional<qint64> value);
    void setLink(Link field, const std::optional<QUuid> &id);

    // Equal values; the tables may differ.
    bool operator==(const RunSummary &other) const;

private:
    // Bits of m_present past the counts and links.
    enum Presence : quint16 {
        firstLinkBit = 7,
        startedAtBit = 11,
        completedAtBit,
        costUsdBit,
        invalidCompletedAtBit,
    };
    static constexpr std::size_t requiredTextCount = 3;

    const QString &requiredText(Text field) const;
    bool has(int bit) const { return m_present & (1u << bit); }
    void mark(int bit, bool present);

    QExplicitlySharedDataPointer<Texts> m_texts;
    QUuid m_id;
    std::array<QUuid, 4> m_links{};
    qint64 m_startedAt = 0;
    qint64 m_completedAt = 0;
    std::array<qint64, 7> m_counts{};
    double m_costUsd = 0;
    qint64 m_chainDepth = 0;
    std::array<Texts::Place, 8> m_places{};
    quint16 m_present = 0;
    quint8 m_status = quint8(RunStatus::queued);
    quint8 m_triggerType = quint8(RunOrigin::manual);
};

// A table pointer and plain values, none pointing into the summary itself, so lists of summaries
// may move them as bytes when they grow.
Q_DECLARE_TYPEINFO(RunSummary, Q_RELOCATABLE_TYPE);
