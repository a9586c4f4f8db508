#pragma once

#include "Models/AIProfile.h"
#include "Models/Run.h"

#include <QList>

#include <optional>

// claude after "--resume" and codex after "exec resume" report the tokens and cost of the whole
// session so far, not of the run. Storing those as the run's own would count every earlier run of
// the session again, in the history and on the dashboard. A resumed run therefore keeps its own
// share: the difference from the latest earlier run of the same backend and session. The figures as
// reported stay in the token metadata, under "sessionAccounting", with how they were counted:
// "difference" (from "previousRunID"), or "sessionTotals" when there is no earlier run to take them
// from (the session was started elsewhere, say).
namespace ResumedSessionFigures {

// Whether runs of this profile resume a session whose totals the tool reports.
bool resumesSession(const AIProfile &profile);

// The profile a run's snapshot records; none without a readable snapshot.
std::optional<AIProfile> snapshotProfile(const Run &run);

// Reduces the run's token and cost columns to its own share. `earlier` are ended runs that reported
// the run's session id, latest first (the run itself and runs of other backends are skipped).
void countOwnShare(Run &run, AIBackend backend, const QList<Run> &earlier);

} // namespace ResumedSessionFigures
