/*
 * Turns the JSON-lines output of an opencode run into one normalized result. The shared JSON-lines
 * code is given a reader that picks the session, text, tokens, cost and last error out of the
 * events and builds the result in finish(). What the reader has gathered belongs to one run, so
 * each entry point creates a fresh one. The report for a failed run also asks the reader for its
 * error message, once the output has been split.
 */
#include "Backends/CLIOutputParsers.h"

#include "Backends/JSONFieldReaders.h"
#include "Backends/JSONLinesStatus.h"

#include <QStringList>

using namespace JSONFields;

namespace {

QString openCodeTool()
{
    return QStringLiteral("opencode");
}

class OpenCodeEventReader final : public JSONLinesEventReader {
public:
    void readEvent(const QJsonObject &event) override
    {
        // toObject() turns a missing or non-object part into an empty object, so the tests below
        // ask partValue itself whether there was a part.
        const QJsonValue partValue = event.value(u"part");
        const QJsonObject part = partValue.toObject();
        // The first session id found stays; the event's own field goes before the one in its part.
        if (!m_result.sessionId) {
            std::optional<QString> session = stringField(event, u"sessionID");
            if (!session && partValue.isObject())
                session = stringField(part, u"sessionID");
            if (session) {
                m_result.sessionId = session;
                m_result.sessionIdSource = QStringLiteral("sessionID");
            }
        }
        const std::optional<QString> type = stringField(event, u"type");
        // Tested before the return for events without a part, or an error that carries no part
        // would be lost. A later error replaces an earlier one.
        if (type == QStringLiteral("error"))
            m_lastError = event;
        if (!partValue.isObject())
            return;
        if (type == QStringLiteral("text")) {
            // Each text event is a finished paragraph.
            if (std::optional<QString> text = stringField(part, u"text"); text && !text->isEmpty()) {
                // The line break goes between paragraphs only: "a" and "b" give "a\nb", with none
                // at the end.
                if (!m_text.isEmpty())
                    m_text += u'\n';
                m_text += *text;
            }
        } else if (type == QStringLiteral("step_finish")) {
            const QJsonValue stepTokens = part.value(u"tokens");
            // The tokens of a later step replace those of an earlier one, while costs add up:
            // steps costing 0.25 and 0.5 give 0.75.
            if (stepTokens.isObject())
                m_tokens = stepTokens.toObject();
            // opencode bills every step of a run; the run cost is their sum.
            if (const std::optional<double> stepCost = numberValue(part.value(u"cost")))
                m_cost = m_cost.value_or(0.0) + *stepCost;
        }
    }

    NormalizedCLIResult finish(CLIJsonParseStatus lineStatus, const std::optional<QString> &lineErrors,
                               const QString &rawOutput, QString eventsText) override
    {
        // Moves the gathered result out, so finish() serves once per reader. The last error is not
        // part of it and can still be read afterwards.
        NormalizedCLIResult result = std::move(m_result);
        result.rawJsonResult = rawOutput;
        // Without any text the raw output stands in, and the status call below is told that no
        // text was found.
        result.parsedTextOutput = m_text.isEmpty() ? rawOutput : m_text;

        const QJsonObject tokenObject = m_tokens.value_or(QJsonObject());
        const QJsonObject cache = tokenObject.value(u"cache").toObject();
        result.tokens = fillingTotal({intField(tokenObject, u"input"), intField(tokenObject, u"output"),
                                      intField(tokenObject, u"reasoning"), intField(cache, u"read"),
                                      intField(cache, u"write"), intField(tokenObject, u"total")});
        if (m_cost) {
            result.cost.usd = m_cost;
            result.cost.raw = decimalText(*m_cost);
        }
        if (m_tokens)
            result.metadata.tokenRaw = rawJSONText(*m_tokens);
        result.metadata.providerRaw = std::move(eventsText);
        applyJSONLinesStatus(result, !m_text.isEmpty(), lineStatus, lineErrors,
                             QStringLiteral("No text events found."));
        return result;
    }

    // The message of the last "error" event: {"type":"error","error":{"name",…,"data":{"message"}}}.
    std::optional<QString> errorMessage() const
    {
        if (!m_lastError)
            return std::nullopt;
        // A missing level or one of another type reads as an empty object, so the chain ends in no
        // message instead of failing.
        const QJsonObject data = m_lastError->value(u"error").toObject().value(u"data").toObject();
        const std::optional<QString> message = stringField(data, u"message");
        if (message && !message->trimmed().isEmpty())
            return message;
        return std::nullopt;
    }

private:
    NormalizedCLIResult m_result;
    QString m_text;
    std::optional<QJsonObject> m_tokens;
    // Empty until a step reports a number, which keeps an unknown cost apart from a cost of 0.
    std::optional<double> m_cost;
    std::optional<QJsonObject> m_lastError;
};

} // namespace

NormalizedCLIResult readOpenCodeEvents(const QJsonArray &events, CLIJsonParseStatus lineStatus,
                                       const std::optional<QString> &lineErrors, const QString &rawOutput)
{
    OpenCodeEventReader reader;
    return readJSONLinesEvents(events, reader, lineStatus, lineErrors, rawOutput);
}

NormalizedCLIResult normalizeOpenCodeOutput(const QString &output)
{
    OpenCodeEventReader reader;
    return splitJSONLines(output, openCodeTool(), reader);
}

CLIRunReport readOpenCodeRunReport(const QString &output)
{
    OpenCodeEventReader reader;
    CLIRunReport report;
    report.result = splitJSONLines(output, openCodeTool(), reader);
    report.errorMessage = reader.errorMessage();
    return report;
}
