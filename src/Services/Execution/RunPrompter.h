#pragma once

#include "Models/AIProfile.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The three questions a run may have to ask the user, each in a modal dialog. The execution service
// asks them through this interface so that it runs without a display; the application gives it the
// Qt dialogs. A modal dialog runs a nested event loop: callers hold no reference into state that
// other work may change meanwhile.
class RunPrompter {
public:
    virtual ~RunPrompter() = default;

    // The values of the prompt's custom variables, by name as given; none when the user cancelled.
    virtual std::optional<QMap<QString, QString>> variableValues(const QStringList &names,
                                                                 const QString &promptName) = 0;
    // The profile to run the prompt with, chosen among `profiles` (in their order, the first
    // preselected); none when the user cancelled.
    virtual std::optional<AIProfile> chooseProfile(const QList<AIProfile> &profiles,
                                                   const QString &promptName) = 0;
    // Whether to go on and start `count` runs at once; false when the user cancelled.
    virtual bool confirmBatch(qint64 count) = 0;

    // The batch confirmation's texts, in button order "Continue" then "Cancel".
    static QString batchConfirmationMessage(qint64 count)
    {
        return QStringLiteral("This will create %1 prompt runs.").arg(count);
    }
    static QString batchConfirmationInformativeText() { return QStringLiteral("Continue?"); }
    static QString batchConfirmationContinueButton() { return QStringLiteral("Continue"); }
    static QString batchConfirmationCancelButton() { return QStringLiteral("Cancel"); }
};

// Answers every question as a cancelled dialog would: for a process with nobody to ask.
class DecliningRunPrompter final : public RunPrompter {
public:
    std::optional<QMap<QString, QString>> variableValues(const QStringList &, const QString &) override
    {
        return std::nullopt;
    }
    std::optional<AIProfile> chooseProfile(const QList<AIProfile> &, const QString &) override
    {
        return std::nullopt;
    }
    bool confirmBatch(qint64) override { return false; }
};
