/*
 * Builds the wording, severity and buttons of launch alerts as values, and shows such a value in a
 * message box. The static functions each fill one alert, and the claim variant falls back on the
 * lock variant for reasons without a text of their own. The optional backup folder links building
 * and showing: when set, it adds a second button and names the folder which that button opens.
 */
#include "App/LaunchAlert.h"

#include "App/FileManagerReveal.h"
#include "Utilities/ShownText.h"
#include "Views/Presenters/MessageBoxText.h"

#include <QMessageBox>
#include <QPushButton>

// exec() picks the titles by position, so "OK" must stay at index 0 and "Reveal Backup" at index
// 1.
QStringList LaunchAlert::buttons() const
{
    QStringList titles{QStringLiteral("OK")};
    if (backupFolder)
        titles.append(QStringLiteral("Reveal Backup"));
    return titles;
}

namespace {

// A path or an error's text from outside the application, as the alert shows it.
QString shown(const QString &text)
{
    // The limit applies to each text by itself, before the pieces are joined, so a long error does
    // not push the path after it out of the alert.
    return ShownText::shortened(text, ShownText::messageLength);
}

} // namespace

std::optional<LaunchAlert> LaunchAlert::freshDatabase(const std::optional<SharedOpenIssue> &issue,
                                                      const QString &displayName)
{
    if (!issue)
        return std::nullopt;
    LaunchAlert alert;
    alert.messageText = displayName + QStringLiteral(" opened a fresh database");
    // Without a backup folder the old library was left where it is (or could not be moved), and the
    // library in use is a temporary one: saying it was backed up would be untrue.
    if (issue->backupDirectoryURL)
        alert.informativeText = QStringLiteral("The previous database could not be opened, so ") +
                                displayName +
                                QStringLiteral(" backed it up and started with a fresh library.");
    else
        alert.informativeText = QStringLiteral("The previous database could not be opened, so ") +
                                displayName + QStringLiteral(" started with a temporary library.");
    alert.informativeText += QStringLiteral("\n\nError: ") + shown(issue->errorDescription);
    // Names one location at most: the backup folder if there is one, else the original database.
    // With neither, the text ends after the error.
    if (issue->backupDirectoryURL) {
        alert.informativeText += QStringLiteral("\n\nBackup: ") + shown(*issue->backupDirectoryURL);
        // Kept at full length because exec() opens this path; only the displayed copy is
        // shortened.
        alert.backupFolder = issue->backupDirectoryURL;
    } else if (issue->originalDatabaseURL) {
        alert.informativeText += QStringLiteral("\n\nDatabase: ") + shown(*issue->originalDatabaseURL);
    }
    return alert;
}

LaunchAlert LaunchAlert::noLibrary(const SharedOpenIssue &issue, const QString &displayName)
{
    LaunchAlert alert;
    alert.style = Style::critical;
    alert.messageText = displayName + QStringLiteral(" could not open a library");
    alert.informativeText = QStringLiteral("Error: ") + shown(issue.errorDescription);
    if (issue.originalDatabaseURL)
        alert.informativeText += QStringLiteral("\n\nDatabase: ") + shown(*issue.originalDatabaseURL);
    return alert;
}

LaunchAlert LaunchAlert::instanceLockFailed(const QString &failure, const QString &displayName)
{
    LaunchAlert alert;
    alert.style = Style::critical;
    alert.messageText = displayName + QStringLiteral(" could not start");
    alert.informativeText =
        failure + QStringLiteral("\n\nNo running copy of ") + displayName + QStringLiteral(" answered.");
    return alert;
}

LaunchAlert LaunchAlert::claimFailed(const SingleInstance::Claim &claim, const QString &displayName)
{
    using Reason = SingleInstance::Claim::Reason;
    // Two reasons have wording of their own; any other reason gets the general lock message.
    if (claim.reason != Reason::holderSilent && claim.reason != Reason::linkTooLong)
        return instanceLockFailed(claim.failure, displayName);
    LaunchAlert alert;
    alert.style = Style::critical;
    // Returns before the advice to quit the other copy, which fits only a holder that stayed
    // silent.
    if (claim.reason == Reason::linkTooLong) {
        alert.messageText = displayName + QStringLiteral(" could not open the link");
        alert.informativeText = claim.failure;
        return alert;
    }
    alert.messageText = displayName + QStringLiteral(" could not start");
    alert.informativeText = claim.failure + QStringLiteral("\n\nQuit that copy of ") + displayName +
                            QStringLiteral(", or end its process, and start ") + displayName +
                            QStringLiteral(" again.");
    return alert;
}

void LaunchAlert::exec() const
{
    // Created without texts because MessageBoxText::set() supplies both on the next line.
    QMessageBox box(style == Style::warning ? QMessageBox::Warning : QMessageBox::Critical, QString(),
                    QString());
    MessageBoxText::set(box, messageText, informativeText);
    box.addButton(buttons().at(0), QMessageBox::AcceptRole);
    // The folder is tested before at(1) is read: without one the list has a single entry and index
    // 1 would be out of range. The box owns the button, so the pointer is valid as long as the box
    // is.
    QPushButton *reveal = backupFolder ? box.addButton(buttons().at(1), QMessageBox::ActionRole) : nullptr;
    box.exec();
    // Compares the button itself, since the number exec() returns does not identify a custom
    // button. Closing the alert in another way opens nothing.
    if (reveal && box.clickedButton() == reveal)
        FileManagerReveal::showFolder(*backupFolder);
}
