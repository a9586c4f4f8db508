#pragma once

#include "Models/Run.h"
#include "Models/RunSummary.h"

#include <QDateTime>
#include <QString>

#include <optional>

// The texts the run history shows, copies and searches for one run. Each is written once over the
// fields that list rows (RunSummary) and full records (Run) share; what only a full record holds
// (the snapshots, the prompt text, the output, the request and cost details) is read when the run
// has it, and a list row takes the fallbacks instead. So a list row and the full record of the same
// run give the same texts wherever the snapshots do not decide. Pure: no state, any thread.
//
// Snapshots are JSON with ISO 8601 dates; one that is absent or does not decode counts as absent.
namespace RunDisplayTexts {

// The one date format of the run history screens: short date and short time of the current
// default locale, in local time.
QString runHistoryDate(const QDateTime &date);
// The list's Started column, short enough for its time to show: the short time for a run started
// on `now`'s day, else the locale's short date and short time, in local time.
QString runHistoryListDate(const QDateTime &date, const QDateTime &now);

// Shared pieces of the list's columns and the search text.
inline constexpr char16_t placeholder = u'\u2014';          // "—" for an absent value
QString millisecondsText(qint64 milliseconds);              // "1500 ms", never grouped
QString tokenCountText(const std::optional<qint64> &count); // grouped in the locale, or "—"
QString costText(const std::optional<double> &costUsd);     // "$0.50", "$0.0123", or "—"

// The 24 searchable pieces joined with one blank; empty pieces are kept.
QString historySearchText(const RunSummary &run);
QString historySearchText(const Run &run);
// The inputs ("File input:\n…", "Text input:\n…", "Clipboard input:\n…") and the "Variables" section,
// joined with a blank line; without an input snapshot, the input summary stands for the inputs.
QString historyInputText(const RunSummary &run);
QString historyInputText(const Run &run);
// "Manual", "File trigger[ · name]", "Chained run[ · name]".
QString originLabel(const RunSummary &run);
QString originLabel(const Run &run);
// "—" for a run outside any chain, else "Depth n".
QString depthLabel(const RunSummary &run);
QString depthLabel(const Run &run);
// The model, else the profile snapshot's model, name or backend label, else "—".
QString backendDisplayName(const RunSummary &run);
QString backendDisplayName(const Run &run);
// The session id as stored, or "—" when it is blank.
QString sessionIDDisplayText(const RunSummary &run);
QString sessionIDDisplayText(const Run &run);
// Finished runs whose inputs can be reproduced: an input snapshot, or no inputs at all.
bool canRerun(const RunSummary &run);
bool canRerun(const Run &run);
// The shell command that resumes the run's CLI session, its id quoted for the shell when it holds
// anything beyond letters, digits and - . _ / : (it comes from tool output and is pasted into a
// shell by the user).
std::optional<QString> resumeCommand(const RunSummary &run);
std::optional<QString> resumeCommand(const Run &run);
// Why a Claude Code run cannot be resumed; none for other backends.
std::optional<QString> resumeUnavailableReason(const RunSummary &run);
std::optional<QString> resumeUnavailableReason(const Run &run);

} // namespace RunDisplayTexts
