#pragma once

#include "Backends/RunResult.h"
#include "Utilities/CancellationError.h"

#include <QString>

#include <optional>
#include <variant>

// The failures an adapter reports itself, each with the text the user reads.
class RunError {
public:
    enum class Kind { backendUnavailable, nonZeroExit, nonZeroExitWithResult, invalidInput, other, timeout };

    // "Backend unavailable: " + message.
    static RunError backendUnavailable(const QString &message);
    // "Exit <status>: " + stderr, unchanged and untrimmed.
    static RunError nonZeroExit(qint32 status, const QString &stderrText);
    // A tool that printed a result and still failed; `message` is its stderr. "Exit <status>: " + the
    // stderr, which says why beside an answer; the result's output trimmed instead when that is the
    // tool's own report of its failure (`outputSaysWhy`), when the stderr is blank, or when the
    // output was read from it (an error object at its end, its last "Error:" line). The run keeps
    // the result's output and normalized data although it failed.
    static RunError nonZeroExitWithResult(qint32 status, const QString &message, const RunResult &result,
                                          bool outputSaysWhy = false);
    // "Invalid input: " + message.
    static RunError invalidInput(const QString &message);
    // The message alone.
    static RunError other(const QString &message);
    // "Run timed out.", then " The tool last said: " + the message when there is one.
    static RunError timeout(const QString &lastWords = {});

    Kind kind() const { return m_kind; }
    // The exit status of the two exit cases; 0 otherwise.
    qint32 status() const { return m_status; }
    // The case's text payload: the message, the stderr text of nonZeroExit, or what the tool last
    // said before its time-out.
    const QString &message() const { return m_message; }
    // The result of nonZeroExitWithResult.
    const std::optional<RunResult> &result() const { return m_result; }
    // Whether that result's output is the tool's own report of its failure.
    bool outputSaysWhy() const { return m_outputSaysWhy; }

    // What the user sees and the run stores as its error message.
    QString description() const;
    // Whether description() is made of the result's output, which the run keeps whole anyway.
    bool describesOutput() const;

private:
    RunError(Kind kind, qint32 status, const QString &message,
             std::optional<RunResult> result = std::nullopt);

    Kind m_kind;
    qint32 m_status = 0;
    QString m_message;
    std::optional<RunResult> m_result;
    bool m_outputSaysWhy = false;
};

// An error of a library the adapter used (the process runner's start failure, the HTTP client,
// the file system), passed on with that library's own text.
struct PassThroughError {
    QString message;
    QString description() const { return message; }
};

// How a backend call ends without a result: one of the adapter's own failures, the cancellation
// of its token, or a library's error.
class BackendFailure {
public:
    BackendFailure(const RunError &error) : m_error(error) {}
    BackendFailure(const CancellationError &error) : m_error(error) {}
    BackendFailure(const PassThroughError &error) : m_error(error) {}

    bool isCancellation() const { return std::holds_alternative<CancellationError>(m_error); }
    // The adapter's own failure, or null.
    const RunError *runError() const { return std::get_if<RunError>(&m_error); }
    const PassThroughError *passThroughError() const { return std::get_if<PassThroughError>(&m_error); }
    bool isTimeout() const { return runError() && runError()->kind() == RunError::Kind::timeout; }

    QString description() const;

private:
    std::variant<RunError, CancellationError, PassThroughError> m_error;
};
