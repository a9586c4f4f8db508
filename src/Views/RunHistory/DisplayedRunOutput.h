#pragma once

#include "Models/AIBackend.h"
#include "Models/Run.h"

#include <QString>
#include <QStringView>

#include <optional>

// The readable text of a run: its stored text when that is readable, else text read again out of
// the raw tool output it kept, by the parser of the tool the run used. Pure: no state, any
// thread. Texts are tested trimmed and returned as stored.
namespace DisplayedRunOutput {

// A trimmed text that opens with "{" or "[" and names one of the tools' own keys ("type",
// "result", "response", "session_id", "thread_id", "sessionID", each in its quotation marks).
bool looksLikeRawCLIJSON(QStringView text);
// The backend of the profile the run recorded; none when it recorded none that decodes.
std::optional<AIBackend> backendOf(const Run &run);
// The first readable text `backend`'s tool normaliser finds in `text`; with no known backend, the
// four tools' normalisers are tried in turn (claude, gemini, codex, opencode); the API has none.
// A failed parse, a blank text or one that is itself raw tool JSON does not count.
std::optional<QString> textFromRawJSONResult(const QString &text, std::optional<AIBackend> backend);
// parsedTextOutput when readable; none otherwise (the output must be read out of the raw texts).
std::optional<QString> readableStoredText(const Run &run);
// What is shown while the raw texts are read: the readable stored text, else output as stored.
QString storedOutput(const Run &run);
// readableStoredText when there is one; else the text found in rawJsonResult, then in output;
// else output as stored. Reads whole tool outputs: not for the GUI thread.
QString displayedOutput(const Run &run);

} // namespace DisplayedRunOutput
