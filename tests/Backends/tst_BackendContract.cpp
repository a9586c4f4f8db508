#include "Backends/AIBackendRegistry.h"
#include "Backends/ClaudeCLIAdapter.h"
#include "Backends/CodexCLIAdapter.h"
#include "Backends/GeminiCLIAdapter.h"
#include "Backends/OpenAIAPIAdapter.h"
#include "Backends/OpenCodeCLIAdapter.h"

#include <QTest>

namespace {

RunResult resultWithOutput(const QString &output)
{
    RunResult result;
    result.output = output;
    result.exitCode = 3;
    return result;
}

} // namespace

class tst_BackendContract : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runErrorDescriptions_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("description");
        QTest::newRow("backend unavailable") << 0 << "Backend unavailable: no key";
        QTest::newRow("exit keeps stderr untrimmed") << 1 << "Exit 1:  boom\n";
        QTest::newRow("negative status, empty stderr") << 2 << "Exit -1: ";
        QTest::newRow("stderr beside an answer says why") << 3 << "Exit 3: rate limited\n";
        QTest::newRow("blank result output gives the message") << 4 << "Exit 3:  raw stderr\n";
        QTest::newRow("invalid input") << 5 << "Invalid input: File is missing: /x";
        QTest::newRow("other") << 6 << "Invalid response";
        QTest::newRow("timeout") << 7 << "Run timed out.";
        QTest::newRow("blank stderr gives the output trimmed") << 8 << "Exit 3: partial answer";
        QTest::newRow("output read from stderr gives the output") << 9 << "Exit 3: Quota exceeded.";
        QTest::newRow("the tool's own failure report gives the output") << 10 << "Exit 3: rejected key";
    }
    void runErrorDescriptions()
    {
        QFETCH(int, which);
        QFETCH(QString, description);
        const RunError errors[] = {
            RunError::backendUnavailable(QStringLiteral("no key")),
            RunError::nonZeroExit(1, QStringLiteral(" boom\n")),
            RunError::nonZeroExit(-1, QString()),
            RunError::nonZeroExitWithResult(3, QStringLiteral("rate limited\n"),
                                            resultWithOutput(QStringLiteral("\n partial answer \t"))),
            RunError::nonZeroExitWithResult(3, QStringLiteral(" raw stderr\n"),
                                            resultWithOutput(QStringLiteral(" \n "))),
            RunError::invalidInput(QStringLiteral("File is missing: /x")),
            RunError::other(QStringLiteral("Invalid response")),
            RunError::timeout(),
            RunError::nonZeroExitWithResult(3, QStringLiteral(" \n"),
                                            resultWithOutput(QStringLiteral("\n partial answer \t"))),
            // gemini's error object at the end of its stderr, after a trace.
            RunError::nonZeroExitWithResult(
                3, QStringLiteral("at main (cli.js:1)\n{\"error\": {\"message\": \"Quota exceeded.\"}}\n"),
                resultWithOutput(QStringLiteral("Quota exceeded."))),
            // claude's "is_error" result, opencode's error event.
            RunError::nonZeroExitWithResult(3, QStringLiteral("auth with sk-1\n"),
                                            resultWithOutput(QStringLiteral("rejected key")), true),
        };
        QCOMPARE(errors[which].description(), description);
        QCOMPARE(BackendFailure(errors[which]).description(), description);
        // Only a text made of the output is one the run keeps whole already.
        QCOMPARE(errors[which].describesOutput(), which >= 8);
    }

    void failuresTellCancellationAndTimeoutApart()
    {
        const BackendFailure cancelled{CancellationError()};
        QVERIFY(cancelled.isCancellation());
        QVERIFY(!cancelled.runError());
        const BackendFailure timedOut{RunError::timeout()};
        QVERIFY(timedOut.isTimeout());
        QVERIFY(!timedOut.isCancellation());
        const BackendFailure library{PassThroughError{QStringLiteral("Could not resolve host")}};
        QCOMPARE(library.description(), QStringLiteral("Could not resolve host"));
        QVERIFY(!library.runError());
        QVERIFY(!library.isTimeout());
    }

    void registryGivesEachBackendItsAdapter()
    {
        for (const AIBackend backend : allCases<AIBackend>()) {
            const auto adapter = AIBackendRegistry::adapter(backend);
            QVERIFY(adapter);
            QCOMPARE(adapter->backend(), backend);
        }
        QVERIFY(
            dynamic_cast<const ClaudeCLIAdapter *>(AIBackendRegistry::adapter(AIBackend::claudeCLI).get()));
        QVERIFY(dynamic_cast<const CodexCLIAdapter *>(AIBackendRegistry::adapter(AIBackend::codexCLI).get()));
        QVERIFY(
            dynamic_cast<const GeminiCLIAdapter *>(AIBackendRegistry::adapter(AIBackend::geminiCLI).get()));
        QVERIFY(dynamic_cast<const OpenCodeCLIAdapter *>(
            AIBackendRegistry::adapter(AIBackend::opencodeCLI).get()));
        QVERIFY(dynamic_cast<const OpenAIAPIAdapter *>(
            AIBackendRegistry::adapter(AIBackend::openAICompatibleAPI).get()));
        // A new value on every lookup.
        QVERIFY(AIBackendRegistry::adapter(AIBackend::claudeCLI) !=
                AIBackendRegistry::adapter(AIBackend::claudeCLI));
    }
};

QTEST_GUILESS_MAIN(tst_BackendContract)
#include "tst_BackendContract.moc"
