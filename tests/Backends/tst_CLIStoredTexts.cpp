// Every text a parser hands to the run record, for every sample output, byte for byte as recorded
// under tests/data/cli/stored. The parsers may change how they read and write; these texts may not.
// A sample's file there holds each parser's result on it, each field as "== name length" and then
// its exact text. To record the files of new samples, run with VC_RECORD_STORED_TEXTS=1 and read
// what was written before committing it.

#include "Backends/CLIOutputParsers.h"

#include "JsonTestText.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace JsonTestText;

namespace {

const QString dataFolder = QStringLiteral(VC_TEST_DATA_DIR "/cli");

void field(QString &dump, QStringView name, const std::optional<QString> &value)
{
    dump += u"== ";
    dump += name;
    if (!value) {
        dump += u" absent\n";
        return;
    }
    dump += u' ' + QString::number(value->size()) + u'\n' + *value + u'\n';
}

void resultFields(QString &dump, const NormalizedCLIResult &result)
{
    field(dump, u"parseStatus", show(result.parseStatus));
    field(dump, u"parseError", result.parseError);
    field(dump, u"parsedTextOutput", result.parsedTextOutput);
    field(dump, u"rawJsonResult", result.rawJsonResult);
    field(dump, u"sessionId", result.sessionId);
    field(dump, u"sessionIdSource", result.sessionIdSource);
    field(dump, u"tokens", show(result.tokens));
    field(dump, u"durations",
          show(result.duration.cliReportedDurationMs) + u' ' + show(result.duration.apiDurationMs));
    field(dump, u"costUsd", show(result.cost.usd));
    field(dump, u"costRaw", result.cost.raw);
    field(dump, u"tokenRaw", result.metadata.tokenRaw);
    field(dump, u"timingRaw", result.metadata.timingRaw);
    field(dump, u"providerRaw", result.metadata.providerRaw);
}

void reportFields(QString &dump, const CLIRunReport &report)
{
    resultFields(dump, report.result);
    field(dump, u"reportsError", report.reportsError ? QStringLiteral("true") : QStringLiteral("false"));
    field(dump, u"errorMessage", report.errorMessage);
}

// What every parser makes of one output.
void storedTexts(const QString &output, QString &dump)
{
    dump += u"# claude\n";
    reportFields(dump, readClaudeRunReport(output));
    QVERIFY2(normalizeClaudeOutput(output) == readClaudeRunReport(output).result, "claude report");
    dump += u"# codex\n";
    resultFields(dump, normalizeCodexOutput(output));
    dump += u"# gemini\n";
    resultFields(dump, normalizeGeminiOutput(output));
    const std::optional<GeminiFailure> failure = readGeminiFailure(output);
    field(dump, u"geminiFailure", failure ? std::optional<QString>(failure->message) : std::nullopt);
    field(dump, u"geminiFailureSession", failure ? failure->sessionId : std::nullopt);
    dump += u"# opencode\n";
    reportFields(dump, readOpenCodeRunReport(output));
    QVERIFY2(normalizeOpenCodeOutput(output) == readOpenCodeRunReport(output).result, "opencode report");
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_CLIStoredTexts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedTextsStayByteIdentical_data()
    {
        QTest::addColumn<QString>("sample");
        const QStringList samples = QDir(dataFolder).entryList(QDir::Files, QDir::Name);
        QVERIFY(samples.size() >= 8);
        for (const QString &sample : samples)
            QTest::newRow(qPrintable(sample)) << sample;
    }
    void storedTextsStayByteIdentical()
    {
        QFETCH(QString, sample);
        const QString output = QString::fromUtf8(readAll(dataFolder + u'/' + sample));
        QString dump;
        storedTexts(output, dump);
        if (QTest::currentTestFailed())
            return;
        const QByteArray texts = dump.toUtf8();
        const QString storedPath = dataFolder + QStringLiteral("/stored/") + sample + QStringLiteral(".txt");
        if (qEnvironmentVariableIsSet("VC_RECORD_STORED_TEXTS")) {
            QDir().mkpath(dataFolder + QStringLiteral("/stored"));
            QFile file(storedPath);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(texts);
            return;
        }
        const QByteArray stored = readAll(storedPath);
        QVERIFY2(!stored.isEmpty(), qPrintable(QStringLiteral("nothing recorded at ") + storedPath));
        if (texts != stored) {
            // The first line that differs says which parser and field moved.
            const QList<QByteArray> got = texts.split('\n');
            const QList<QByteArray> want = stored.split('\n');
            for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
                QCOMPARE(got.at(i), want.at(i));
            QCOMPARE(got.size(), want.size());
        }
    }
};

QTEST_GUILESS_MAIN(tst_CLIStoredTexts)
#include "tst_CLIStoredTexts.moc"
