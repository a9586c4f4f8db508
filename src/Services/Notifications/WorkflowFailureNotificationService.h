#pragma once

#include "Models/Run.h"
#include "Models/RunStatus.h"
#include "Services/Execution/RunFailureNotifier.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <functional>
#include <optional>

class Clock;
class SettingsService;
class UserNotificationCenter;

// Tells the user through a desktop notification that an automated run failed or timed out, keeps
// quiet about the same failure for five minutes, and opens the run when the notification (or its
// "View Result" button) is clicked. Also reads the application's run links. GUI thread only.
class WorkflowFailureNotificationService : public QObject, public RunFailureNotifier {
    Q_OBJECT

public:
    // Shows a run in the run history; wired by the application shell.
    using RunOpener = std::function<void(const QUuid &runID)>;

    static QString categoryIdentifier() { return QStringLiteral("workflowFailure"); }
    static QString viewResultActionIdentifier() { return QStringLiteral("viewResult"); }
    static QString viewResultActionTitle() { return QStringLiteral("View Result"); }
    static QString runIDKey() { return QStringLiteral("runID"); }
    static QString urlScheme() { return QStringLiteral("vellumcraft"); }
    static constexpr qint64 deduplicationWindowSeconds = 300;
    // "workflow-failure-" followed by the run id.
    static QString requestIdentifier(const QUuid &runID);

    // `settings`, `center` and `clock` must outlive the service.
    WorkflowFailureNotificationService(SettingsService &settings, UserNotificationCenter &center,
                                       RunOpener openRun, const Clock &clock, QObject *parent = nullptr);

    // Starts listening for clicks. Called once at launch.
    void setup();

    // Posts the notification of a finished run when the setting is on, the run was automated, it
    // failed or timed out, and the same failure was not told in the last five minutes.
    void notify(const Run &run) override;

    // Answers true, and remembers the failure, unless the same one was told less than 300 s ago.
    bool shouldNotify(const QString &label, const QString &profileLabel, const QString &reason,
                      const QDateTime &now);

    // The notification's texts for a run.
    static QString label(const Run &run);
    static QString profileLabel(const Run &run);
    static QString failureReason(const Run &run);
    // A short reason for one message: a few known phrases, the fallback for nothing or for what
    // looks like a stack trace, else the message cut to 96 user-perceived characters.
    static QString failureReasonSummary(const std::optional<QString> &text, RunStatus status);
    // Begins (trimmed) with "{" or "[" and names one of the keys tools put in their JSON.
    static bool looksStructured(QStringView text);

    // Opens the run a link names: "vellumcraft://run/<id>" or "vellumcraft://run-history?runID=<id>".
    // The raw text is read, so the scheme and host are compared in their exact case.
    bool parseRunURL(const QString &url);
    // The run a link names, without opening it.
    static std::optional<QUuid> runIDFromURL(const QString &url);

private:
    void onResponse(const QString &requestIdentifier, const QString &actionIdentifier,
                    const QMap<QString, QString> &userInfo);

    SettingsService &m_settings;
    UserNotificationCenter &m_center;
    RunOpener m_openRun;
    const Clock &m_clock;
    QHash<QString, QDateTime> m_recentNotifications;
};
