#pragma once

#include "App/SingleInstance.h"
#include "Storage/SharedOpenIssue.h"

#include <QString>
#include <QStringList>

#include <optional>

// The alerts that launch may show before the main window: a library that had to be replaced, no
// library at all, and a lock that could not be taken. Built as plain values so their texts can be
// checked without a display; exec() shows one.
struct LaunchAlert {
    enum class Style { warning, critical };

    Style style = Style::warning;
    QString messageText;
    QString informativeText;
    // Offered through a "Reveal Backup" button when set.
    std::optional<QString> backupFolder;

    bool operator==(const LaunchAlert &) const = default;

    // "OK", then "Reveal Backup" when a backup folder is known.
    QStringList buttons() const;

    // The library could not be opened normally and another one serves; none without an issue.
    static std::optional<LaunchAlert> freshDatabase(const std::optional<SharedOpenIssue> &issue,
                                                    const QString &displayName);
    // Not even a temporary library could be opened; the application cannot go on.
    static LaunchAlert noLibrary(const SharedOpenIssue &issue, const QString &displayName);
    // The single-instance lock could not be taken and no running copy answered.
    static LaunchAlert instanceLockFailed(const QString &failure, const QString &displayName);
    // A launch that neither took the lock nor handed over, by the claim's reason.
    static LaunchAlert claimFailed(const SingleInstance::Claim &claim, const QString &displayName);

    // Shows the alert modally and waits; "Reveal Backup" shows the backup folder in the file manager.
    void exec() const;
};
