#pragma once

#include "Models/AIProfile.h"
#include "Models/Run.h"
#include "Storage/RunRepository.h"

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

// How many of a session's latest ended runs are looked at for the one to count from.
inline constexpr qint64 earlierRunsLookedAt = 50;

// The run countOwnShare would take from the library for run `runID` of `profile`, whose tool
// reported `sessionID`: the latest ended run of the session with figures and a snapshot of the
// same backend, with its figures and snapshot only. None when the profile resumes no session, there
// is no such run or the read failed (logged). It reads the library (the session's index, and the
// heads of the rows it looks at): called where the backend ran, never on the GUI thread.
std::optional<Run> storedPrevious(const RunRepository &runs, const AIProfile &profile,
                                  const std::optional<QString> &sessionID, const QUuid &runID);

// The members countOwnShare reads of an earlier run, and nothing of its long texts.
Run figuresOf(const Run &run);

} // namespace ResumedSessionFigures
