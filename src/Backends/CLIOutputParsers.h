#pragma once

#include "Backends/JSONLineScan.h"
#include "Backends/NormalizedCLIResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

// The parsers of the four tools' JSON output. Pure functions of their input: the run history
// parses stored output again with them. They never fail; what cannot be read is reported through
// the result's parseStatus and parseError, and the text then falls back to the raw output.

// claude prints one result object, or with --verbose an array of message events.
NormalizedCLIResult normalizeClaudeOutput(const QString &output);
// codex and opencode print JSON Lines events; gemini prints one object.
NormalizedCLIResult normalizeCodexOutput(const QString &output);
NormalizedCLIResult normalizeGeminiOutput(const QString &output);
NormalizedCLIResult normalizeOpenCodeOutput(const QString &output);

// Walks JSON Lines events one at a time, so that a long output is never held as a list of
// parsed events besides its text.
class JSONLinesEventReader {
public:
    virtual ~JSONLinesEventReader() = default;
    virtual void readEvent(const QJsonObject &event) = 0;
    // A reader that can read an event straight from its line says so; the splitter then hands it
    // every line JSONLineScan takes through readScannedEvent, and the rest through readEvent.
    virtual bool readsScannedEvents() const { return false; }
    virtual void readScannedEvent(const ScannedObject &) {}
    // Called once after the last event. `lineStatus` is success, or partial when some lines were
    // unreadable; `lineErrors` their messages joined with "\n"; `eventsText` every event as one
    // compact JSON array with sorted keys.
    virtual NormalizedCLIResult finish(CLIJsonParseStatus lineStatus,
                                       const std::optional<QString> &lineErrors, const QString &rawOutput,
                                       QString eventsText) = 0;
};

// Splits JSON Lines output at every line break (LF, VT, FF, CR, CRLF, U+0085, U+2028, U+2029; the
// last three only outside JSON strings, where writers leave them raw), parses each non-blank line and hands
// the objects to the reader, which builds the result when there was at least one. `tool` names the tool in
// the messages.
NormalizedCLIResult splitJSONLines(const QString &output, const QString &tool, JSONLinesEventReader &reader);
// Hands events already parsed, such as a stored event array, to the reader and builds the result.
NormalizedCLIResult readJSONLinesEvents(const QJsonArray &events, JSONLinesEventReader &reader,
                                        CLIJsonParseStatus lineStatus,
                                        const std::optional<QString> &lineErrors, const QString &rawOutput);

NormalizedCLIResult readClaudeObject(const QJsonObject &object, const QString &rawOutput);
NormalizedCLIResult readClaudeEvents(const QJsonArray &events, const QString &rawOutput);
NormalizedCLIResult readCodexEvents(const QJsonArray &events, CLIJsonParseStatus lineStatus,
                                    const std::optional<QString> &lineErrors, const QString &rawOutput);
NormalizedCLIResult readGeminiObject(const QJsonObject &object, const QString &rawOutput);
NormalizedCLIResult readOpenCodeEvents(const QJsonArray &events, CLIJsonParseStatus lineStatus,
                                       const std::optional<QString> &lineErrors, const QString &rawOutput);

// The answer text, and the error message, one codex event carries.
std::optional<QString> codexEventText(const QJsonObject &event);
std::optional<QString> codexEventError(const QJsonObject &event);

// What a claude or opencode run reported about itself besides the normalized result: claude
// reports failures on stdout ("is_error", "result", "errors"), opencode as "error" events.
struct CLIRunReport {
    NormalizedCLIResult result;
    bool reportsError = false;           // claude: "is_error" is true
    std::optional<QString> errorMessage; // the tool's own failure text, when it printed one
};
CLIRunReport readClaudeRunReport(const QString &output);
CLIRunReport readOpenCodeRunReport(const QString &output);

// gemini prints its failure as a JSON object at the end of stderr, alone or after a stack trace:
// {"session_id": …, "error": {"type", "message", "code"}}.
struct GeminiFailure {
    QString message; // "error"."message", through extractErrorMessage
    std::optional<QString> sessionId;
};
std::optional<GeminiFailure> readGeminiFailure(const QString &stderrText);
