#include "Backends/HTTPClient.h"
#include "Storage/AppDatabase.h"
#include "Utilities/AppInfo.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Before any worker thread can start a transfer.
    HTTPClient::initialize();
    QApplication::setOrganizationName(QStringLiteral("Vellumcraft"));
    QApplication::setOrganizationDomain(QStringLiteral("vellumcraft.app"));
    QApplication::setApplicationName(QStringLiteral("Vellumcraft"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vellumcraft"));
    QGuiApplication::setDesktopFileName(AppInfo::bundleIdentifier());

    // The library opens after the identity above is set (its keyring item is named after it).
    // Until the shell has its start-up alert, a problem is reported on standard error.
    AppDatabase *database = AppDatabase::shared();
    if (const auto issue = AppDatabase::sharedOpenIssue()) {
        QTextStream err(stderr);
        err << "The library could not be opened normally: " << issue->errorDescription << '\n';
        if (issue->originalDatabaseURL)
            err << "  Library: " << *issue->originalDatabaseURL << '\n';
        if (issue->backupDirectoryURL)
            err << "  Unreadable files moved to: " << *issue->backupDirectoryURL << '\n';
    }
    if (!database)
        return 1;

    QMainWindow window;
    window.setWindowTitle(AppInfo::displayName());
    auto *placeholder = new QLabel(QObject::tr("Your prompt library will appear here."), &window);
    placeholder->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(placeholder);
    window.resize(960, 640);
    window.show();
    return app.exec();
}
