#include "Models/RunSummary.h"

namespace {

// One list of the shared fields serves both directions, so the two cannot drift apart.
template <class From, class To> void copyShared(const From &from, To &to)
{
    to.id = from.id;
    to.promptID = from.promptID;
    to.promptNameSnapshot = from.promptNameSnapshot;
    to.model = from.model;
    to.inputSummary = from.inputSummary;
    to.status = from.status;
    to.startedAt = from.startedAt;
    to.completedAt = from.completedAt;
    to.durationMs = from.durationMs;
    to.outputFilePath = from.outputFilePath;
    to.errorMessage = from.errorMessage;
    to.triggerType = from.triggerType;
    to.triggerID = from.triggerID;
    to.triggerNameSnapshot = from.triggerNameSnapshot;
    to.sessionId = from.sessionId;
    to.sessionIdSource = from.sessionIdSource;
    to.inputTokens = from.inputTokens;
    to.outputTokens = from.outputTokens;
    to.reasoningTokens = from.reasoningTokens;
    to.cacheReadTokens = from.cacheReadTokens;
    to.cacheWriteTokens = from.cacheWriteTokens;
    to.totalTokens = from.totalTokens;
    to.costUsd = from.costUsd;
    to.parentRunId = from.parentRunId;
    to.rootRunId = from.rootRunId;
    to.chainDepth = from.chainDepth;
}

} // namespace

RunSummary RunSummary::of(const Run &run)
{
    RunSummary summary;
    copyShared(run, summary);
    return summary;
}

Run RunSummary::toRun() const
{
    Run run;
    copyShared(*this, run);
    return run;
}
