#pragma once

#include "Models/Run.h"

#include <QString>
#include <QStringView>

#include <optional>

// The readable text of a run: its stored text when that is readable, else text read again out of
// the raw tool output it kept. Pure: no state, any thread. Texts are tested trimmed and returned
// as stored.
namespace DisplayedRunOutput {

// A trimmed text that opens with "{" or "[" and names one of the tools' own keys ("type",
// "result", "response", "session_id", "thread_id", "sessionID", each in its quotation marks).
bool looksLikeRawCLIJSON(QStringView text);
// The first readable text the four tools' normalisers (claude, gemini, codex, opencode) find in
// `text`; a failed parse, a blank text or one that is itself raw tool JSON does not count.
std::optional<QString> textFromRawJSONResult(const QString &text);
// parsedTextOutput when readable; else the text found in rawJsonResult, then in output; else
// output as stored.
QString displayedOutput(const Run &run);

} // namespace DisplayedRunOutput
