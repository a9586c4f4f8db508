// The words and the finished runs the benchmarks fill their libraries with.
#pragma once

#include "Models/Run.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>
#include <QUuid>

#include <iterator>

namespace bench {

// `length` words drawn from a short list of the words prompts are made of.
inline QString sentence(QRandomGenerator &random, int length)
{
    static const char *const words[] = {"review",    "summary", "draft",   "email",    "report",
                                        "translate", "code",    "bug",     "plan",     "notes",
                                        "poem",      "outline", "release", "résumé",   "budget",
                                        "slide",     "tweet",   "ticket",  "analysis", "meeting"};
    QStringList parts;
    for (int i = 0; i < length; ++i)
        parts.append(QString::fromUtf8(words[random.bounded(int(std::size(words)))]));
    return parts.join(QLatin1Char(' '));
}

// The `index`th run of a library, 7 s after the one before it from `start`: finished in 1.5 s, one
// in thirteen failed, with its model, input and tokens. Its texts are the caller's.
inline Run finishedRun(int index, const QDateTime &start)
{
    Run run;
    run.id = QUuid::createUuid();
    run.model = QStringLiteral("claude-sonnet-4-5");
    run.inputSummary = QStringLiteral("notes.md");
    run.status = index % 13 == 0 ? RunStatus::failed : RunStatus::succeeded;
    run.startedAt = start.addSecs(qint64(index) * 7);
    run.completedAt = run.startedAt.addMSecs(1534);
    run.durationMs = 1534;
    run.inputTokens = 1200 + index % 100;
    run.outputTokens = 640;
    run.totalTokens = 1840 + index % 100;
    return run;
}

} // namespace bench
