/*
 * Packs a Run into a RunSummary and unpacks it again, and compares summaries by value. Each setter
 * writes a plain member and, where the value may be missing, a bit of m_present; the matching
 * getter tests that bit before it reads the member. Texts go another way: add puts them in the
 * shared table, setText keeps the returned place, and text() follows the place back. An unset
 * value is stored as zero, which operator== relies on.
 */
#include "Models/RunSummary.h"

namespace {

// text() and requiredText() return references, so the fallbacks must be objects that outlive the
// call.
const std::optional<QString> absentText;
const QString emptyText;

// Counts take bits 0 to 6 of m_present in enum order, links follow from firstLinkBit (7 to 10),
// and the dates and cost come after. Another count or link would run into the next group unless
// the Presence values move too.
constexpr int countBit(RunSummary::Count field)
{
    return int(field);
}

} // namespace

// Appends without looking for an equal text, so adding the same text twice gives two places. The
// constructor has already filled place 0, so the first add grows the list from 1 to 2 and returns
// place 1. Appending may move the list's elements, so a reference obtained from at() must not be
// held across an add.
RunSummary::Texts::Place RunSummary::Texts::add(std::optional<QString> text)
{
    m_texts.append(std::move(text));
    return Place(m_texts.size() - 1);
}

RunSummary RunSummary::of(const Run &run)
{
    RunSummary summary(QExplicitlySharedDataPointer<Texts>(new Texts));
    // The explicitly shared pointer does not detach on write, so what is added here lands in the
    // very table the summary holds.
    Texts &texts = *summary.m_texts;
    summary.setId(run.id);
    summary.setLink(Link::promptID, run.promptID);
    summary.setText(Text::promptNameSnapshot, texts.add(run.promptNameSnapshot));
    summary.setText(Text::model, texts.add(run.model));
    summary.setText(Text::inputSummary, texts.add(run.inputSummary));
    summary.setStatus(run.status);
    summary.setStartedAt(run.startedAt);
    summary.setCompletedAt(run.completedAt);
    summary.setCount(Count::durationMs, run.durationMs);
    // An absent text gets a place of its own that holds nullopt, so a place other than 0 can still
    // read as absent.
    summary.setText(Text::outputFilePath, texts.add(run.outputFilePath));
    summary.setText(Text::errorMessage, texts.add(run.errorMessage));
    summary.setTriggerType(run.triggerType);
    summary.setLink(Link::triggerID, run.triggerID);
    summary.setText(Text::triggerNameSnapshot, texts.add(run.triggerNameSnapshot));
    summary.setText(Text::sessionId, texts.add(run.sessionId));
    summary.setText(Text::sessionIdSource, texts.add(run.sessionIdSource));
    summary.setCount(Count::inputTokens, run.inputTokens);
    summary.setCount(Count::outputTokens, run.outputTokens);
    summary.setCount(Count::reasoningTokens, run.reasoningTokens);
    summary.setCount(Count::cacheReadTokens, run.cacheReadTokens);
    summary.setCount(Count::cacheWriteTokens, run.cacheWriteTokens);
    summary.setCount(Count::totalTokens, run.totalTokens);
    summary.setCostUsd(run.costUsd);
    summary.setLink(Link::parentRunId, run.parentRunId);
    summary.setLink(Link::rootRunId, run.rootRunId);
    summary.setChainDepth(run.chainDepth);
    return summary;
}

Run RunSummary::toRun() const
{
    Run run;
    run.id = id();
    run.promptID = promptID();
    run.promptNameSnapshot = promptNameSnapshot();
    run.model = model();
    run.inputSummary = inputSummary();
    run.status = status();
    run.startedAt = startedAt();
    run.completedAt = completedAt();
    run.durationMs = durationMs();
    run.outputFilePath = outputFilePath();
    run.errorMessage = errorMessage();
    run.triggerType = triggerType();
    run.triggerID = triggerID();
    run.triggerNameSnapshot = triggerNameSnapshot();
    run.sessionId = sessionId();
    run.sessionIdSource = sessionIdSource();
    run.inputTokens = inputTokens();
    run.outputTokens = outputTokens();
    run.reasoningTokens = reasoningTokens();
    run.cacheReadTokens = cacheReadTokens();
    run.cacheWriteTokens = cacheWriteTokens();
    run.totalTokens = totalTokens();
    run.costUsd = costUsd();
    run.parentRunId = parentRunId();
    run.rootRunId = rootRunId();
    run.chainDepth = chainDepth();
    return run;
}

// Dates keep their instant; they come back in UTC, as the library stores them.
QDateTime RunSummary::startedAt() const
{
    return has(startedAtBit) ? QDateTime::fromMSecsSinceEpoch(m_startedAt, Qt::UTC) : QDateTime();
}

// Tells three states apart: no date, a date that is present but invalid, and a valid date. The
// invalid one has both completedAtBit and invalidCompletedAtBit set.
std::optional<QDateTime> RunSummary::completedAt() const
{
    if (!has(completedAtBit))
        return std::nullopt;
    if (has(invalidCompletedAtBit))
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(m_completedAt, Qt::UTC);
}

void RunSummary::setStartedAt(const QDateTime &date)
{
    // An invalid date stays invalid rather than becoming the epoch.
    mark(startedAtBit, date.isValid());
    // The zero keeps two invalid dates equal in operator==. A run started exactly at the epoch
    // also stores 0 but has its bit set, so the two still differ.
    m_startedAt = date.isValid() ? date.toMSecsSinceEpoch() : 0;
}

void RunSummary::setCompletedAt(const std::optional<QDateTime> &date)
{
    mark(completedAtBit, date.has_value());
    mark(invalidCompletedAtBit, date && !date->isValid());
    m_completedAt = date && date->isValid() ? date->toMSecsSinceEpoch() : 0;
}

std::optional<double> RunSummary::costUsd() const
{
    return has(costUsdBit) ? std::optional(m_costUsd) : std::nullopt;
}

// A cost of 0 and no cost both store 0; only costUsdBit tells them apart.
void RunSummary::setCostUsd(std::optional<double> cost)
{
    mark(costUsdBit, cost.has_value());
    m_costUsd = cost.value_or(0);
}

const std::optional<QString> &RunSummary::text(Text field) const
{
    // The table pointer is null in a default-constructed summary, so it is tested before the place
    // is followed.
    const Texts::Place place = m_places[std::size_t(field)];
    return m_texts && place != Texts::absent ? m_texts->at(place) : absentText;
}

const QString &RunSummary::requiredText(Text field) const
{
    const std::optional<QString> &kept = text(field);
    return kept ? *kept : emptyText;
}

std::optional<qint64> RunSummary::count(Count field) const
{
    if (!has(countBit(field)))
        return std::nullopt;
    return m_counts[std::size_t(field)];
}

void RunSummary::setCount(Count field, std::optional<qint64> value)
{
    mark(countBit(field), value.has_value());
    m_counts[std::size_t(field)] = value.value_or(0);
}

std::optional<QUuid> RunSummary::link(Link field) const
{
    if (!has(firstLinkBit + int(field)))
        return std::nullopt;
    return m_links[std::size_t(field)];
}

// A null QUuid that is present stays distinct from an absent link, since presence is read from the
// bit and not from the value.
void RunSummary::setLink(Link field, const std::optional<QUuid> &id)
{
    mark(firstLinkBit + int(field), id.has_value());
    m_links[std::size_t(field)] = id.value_or(QUuid());
}

void RunSummary::mark(int bit, bool present)
{
    // The shift is done in unsigned int and cut back to 16 bits. For completedAtBit (12), setting
    // ors in 0x1000 and clearing ands with 0xEFFF, which leaves the other bits alone.
    if (present)
        m_present |= quint16(1u << bit);
    else
        m_present &= quint16(~(1u << bit));
}

bool RunSummary::operator==(const RunSummary &other) const
{
    // Unset values are zero, so the plain members compare as they are.
    if (m_id != other.m_id || m_links != other.m_links || m_startedAt != other.m_startedAt ||
        m_completedAt != other.m_completedAt || m_counts != other.m_counts ||
        m_chainDepth != other.m_chainDepth || m_present != other.m_present || m_status != other.m_status ||
        m_triggerType != other.m_triggerType)
        return false;
    // The cost compares as a double (0.0 equals -0.0), as Run's does.
    if (m_costUsd != other.m_costUsd)
        return false;
    // Compares the table pointers, not their contents. In one table equal places mean equal texts,
    // so the strings need no comparing; different places may still hold the same text and are
    // compared in full.
    const bool sameTable = m_texts == other.m_texts;
    for (std::size_t i = 0; i < m_places.size(); ++i) {
        if (sameTable && m_places[i] == other.m_places[i])
            continue;
        // A required text that was never set reads as empty, as Run's default does.
        const bool equal = i < requiredTextCount ? requiredText(Text(i)) == other.requiredText(Text(i))
                                                 : text(Text(i)) == other.text(Text(i));
        if (!equal)
            return false;
    }
    return true;
}
