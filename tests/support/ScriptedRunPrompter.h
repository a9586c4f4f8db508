#pragma once

#include "Services/Execution/RunPrompter.h"

#include <QList>

#include <functional>
#include <optional>

// Answers the run's modal questions from a script and remembers what was asked. Unscripted
// questions are answered as a cancelled dialog would.
class ScriptedRunPrompter final : public RunPrompter {
public:
    struct VariablesQuestion {
        QStringList names;
        QString promptName;
    };
    struct ProfileQuestion {
        QList<AIProfile> profiles;
        QString promptName;
    };

    // Answers, one per question, in order.
    QList<std::optional<QMap<QString, QString>>> variableAnswers;
    QList<std::optional<AIProfile>> profileAnswers;
    QList<bool> batchAnswers;
    // What the batch question's nested event loop does before it is answered.
    std::function<void()> duringBatchQuestion;

    // The questions, in order.
    QList<VariablesQuestion> variableQuestions;
    QList<ProfileQuestion> profileQuestions;
    QList<qint64> batchQuestions;

    std::optional<QMap<QString, QString>> variableValues(const QStringList &names,
                                                         const QString &promptName) override
    {
        variableQuestions.append({names, promptName});
        return variableAnswers.isEmpty() ? std::nullopt : variableAnswers.takeFirst();
    }
    std::optional<AIProfile> chooseProfile(const QList<AIProfile> &profiles,
                                           const QString &promptName) override
    {
        profileQuestions.append({profiles, promptName});
        return profileAnswers.isEmpty() ? std::nullopt : profileAnswers.takeFirst();
    }
    bool confirmBatch(qint64 count) override
    {
        batchQuestions.append(count);
        if (duringBatchQuestion)
            duringBatchQuestion();
        return batchAnswers.isEmpty() ? false : batchAnswers.takeFirst();
    }
};
