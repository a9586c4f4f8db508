/*
 * Builds the failures of a backend run and words each one for the user. The named constructors fix
 * the kind, and only nonZeroExitWithResult attaches a result. description() chooses its text by
 * kind and asks describesOutput() whether the result's output or the stderr gives the reason.
 * BackendFailure::description() forwards to whichever error it holds.
 */
#include "Backends/RunError.h"

RunError::RunError(Kind kind, qint32 status, const QString &message, std::optional<RunResult> result)
    : m_kind(kind), m_status(status), m_message(message), m_result(std::move(result))
{
}

RunError RunError::backendUnavailable(const QString &message)
{
    return RunError(Kind::backendUnavailable, 0, message);
}

RunError RunError::nonZeroExit(qint32 status, const QString &stderrText)
{
    return RunError(Kind::nonZeroExit, status, stderrText);
}

RunError RunError::nonZeroExitWithResult(qint32 status, const QString &message, const RunResult &result,
                                         bool outputSaysWhy)
{
    RunError error(Kind::nonZeroExitWithResult, status, message, result);
    error.m_outputSaysWhy = outputSaysWhy;
    return error;
}

RunError RunError::invalidInput(const QString &message)
{
    return RunError(Kind::invalidInput, 0, message);
}

RunError RunError::other(const QString &message)
{
    return RunError(Kind::other, 0, message);
}

RunError RunError::timeout(const QString &lastWords)
{
    return RunError(Kind::timeout, 0, lastWords);
}

QString RunError::description() const
{
    switch (m_kind) {
    case Kind::backendUnavailable:
        return QStringLiteral("Backend unavailable: ") + m_message;
    case Kind::nonZeroExit:
        // The status is filled in before the message is joined on, so a "%1" inside the stderr
        // text stays as it is.
        return QStringLiteral("Exit %1: ").arg(m_status) + m_message;
    case Kind::nonZeroExitWithResult:
        // describesOutput() is true only when a result is present, so m_result can be dereferenced
        // here.
        return QStringLiteral("Exit %1: ").arg(m_status) +
               (describesOutput() ? m_result->output.trimmed() : m_message);
    case Kind::invalidInput:
        return QStringLiteral("Invalid input: ") + m_message;
    case Kind::other:
        return m_message;
    case Kind::timeout:
        return m_message.isEmpty() ? QStringLiteral("Run timed out.")
                                   : QStringLiteral("Run timed out. The tool last said: ") + m_message;
    }
    return m_message;
}

bool RunError::describesOutput() const
{
    if (m_kind != Kind::nonZeroExitWithResult || !m_result)
        return false;
    // Blank output can explain nothing, and must be ruled out here: an empty string would count as
    // contained in every stderr below.
    const QStringView output = QStringView(m_result->output).trimmed();
    if (output.isEmpty())
        return false;
    // An answer beside a stderr that says something else is no reason: the stderr is.
    const QStringView said = QStringView(m_message).trimmed();
    // With the output "no quota" and the stderr "Error: no quota" the last test holds, and the
    // output alone is shown.
    return m_outputSaysWhy || said.isEmpty() || said.contains(output);
}

QString BackendFailure::description() const
{
    return std::visit([](const auto &error) { return error.description(); }, m_error);
}
