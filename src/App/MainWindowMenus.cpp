#include "App/MainWindowMenus.h"

#include "App/AppMenuCommands.h"
#include "Utilities/AppInfo.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace MainWindowMenus {

void install(QMenuBar &bar, AppMenuCommands &commands)
{
    QMenu *application = bar.addMenu(AppInfo::displayName());
    application->setObjectName(QStringLiteral("ApplicationMenu"));
    QAction *checkForUpdates = application->addAction(QStringLiteral("Check for Updates…"));
    checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    application->addSeparator();
    QAction *showCommandBar = application->addAction(QStringLiteral("Show Command Bar"));
    showCommandBar->setObjectName(QStringLiteral("showCommandBar"));
    application->addSeparator();
    QAction *settings = application->addAction(QStringLiteral("Settings…"));
    settings->setObjectName(QStringLiteral("settings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    application->addSeparator();
    QAction *quit = application->addAction(QStringLiteral("Quit ") + AppInfo::displayName());
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *file = bar.addMenu(QStringLiteral("File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QAction *newPrompt = file->addAction(QStringLiteral("New Prompt"));
    newPrompt->setObjectName(QStringLiteral("newPrompt"));
    newPrompt->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));

    AppMenuCommands *source = &commands;
    QObject::connect(checkForUpdates, &QAction::triggered, source, &AppMenuCommands::checkForUpdates);
    QObject::connect(showCommandBar, &QAction::triggered, source, &AppMenuCommands::showCommandBar);
    QObject::connect(settings, &QAction::triggered, source, &AppMenuCommands::openSettings);
    QObject::connect(quit, &QAction::triggered, source, &AppMenuCommands::quit);
    QObject::connect(newPrompt, &QAction::triggered, source, &AppMenuCommands::newPrompt);

    const auto follow = [=] {
        checkForUpdates->setEnabled(source->canCheckForUpdates());
        showCommandBar->setShortcut(source->showCommandBarShortcut());
        newPrompt->setEnabled(source->canCreatePrompt());
    };
    follow();
    QObject::connect(source, &AppMenuCommands::changed, &bar, follow);
}

} // namespace MainWindowMenus
