/*
 * Fills a menu bar and ties its items to the command object in both directions. Triggering an item
 * calls a slot of AppMenuCommands, and that object's changed signal flows back to refresh enabled
 * states and the command bar's shortcut. Items made here belong to their menus, while the ones
 * taken from the view are only listed, since QMenu takes no ownership of an existing action.
 */
#include "App/MainWindowMenus.h"

#include "App/AppMenuCommands.h"
#include "App/MenuShortcutText.h"
#include "Utilities/AppInfo.h"
#include "Views/MainWindow/MainWindowView.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace MainWindowMenus {

// Call it once per bar: a second call would append the same menus again and connect a second
// updater.
void install(QMenuBar &bar, AppMenuCommands &commands, MainWindowView *view)
{
    // Every title and item carries a mnemonic (Alt+letter), unique within its menu.
    QMenu *application =
        bar.addMenu(QStringLiteral("&") +
                    QString(AppInfo::displayName()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    application->setObjectName(QStringLiteral("ApplicationMenu"));
    QAction *checkForUpdates = application->addAction(QStringLiteral("Check for &Updates…"));
    checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    application->addSeparator();
    QAction *showCommandBar = application->addAction(QStringLiteral("Show Command &Bar"));
    showCommandBar->setObjectName(QStringLiteral("showCommandBar"));
    application->addSeparator();
    QAction *settings = application->addAction(QStringLiteral("&Settings…"));
    settings->setObjectName(QStringLiteral("settings"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    application->addSeparator();
    // An ampersand in the name is doubled so that the menu shows it instead of reading it as a
    // mnemonic: "A&B" gives "&Quit A&&B", where Q stays the only mnemonic.
    QAction *quit = application->addAction(
        QStringLiteral("&Quit ") +
        QString(AppInfo::displayName()).replace(QLatin1Char('&'), QStringLiteral("&&")));
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *file = bar.addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QAction *newPrompt = file->addAction(QStringLiteral("New &Prompt"));
    newPrompt->setObjectName(QStringLiteral("newPrompt"));
    newPrompt->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));

    QMenu *viewMenu = nullptr;
    // With no view, File holds just "New Prompt" and the bar gets no View menu.
    if (view) {
        // The window's own commands live on its view, so their shortcuts work with the menu bar
        // hidden too.
        using Command = MainWindowView::ViewCommand;
        file->addAction(view->newProjectAction());
        viewMenu = bar.addMenu(QStringLiteral("Vie&w"));
        viewMenu->setObjectName(QStringLiteral("ViewMenu"));
        viewMenu->addAction(view->viewAction(Command::toggleSidebar));
        viewMenu->addSeparator();
        for (Command command :
             {Command::widenSidebar, Command::narrowSidebar, Command::widenList, Command::narrowList})
            viewMenu->addAction(view->viewAction(command));
    }

    AppMenuCommands *source = &commands;
    QObject::connect(checkForUpdates, &QAction::triggered, source, &AppMenuCommands::checkForUpdates);
    QObject::connect(showCommandBar, &QAction::triggered, source, &AppMenuCommands::showCommandBar);
    QObject::connect(settings, &QAction::triggered, source, &AppMenuCommands::openSettings);
    QObject::connect(quit, &QAction::triggered, source, &AppMenuCommands::quit);
    QObject::connect(newPrompt, &QAction::triggered, source, &AppMenuCommands::newPrompt);

    // Copies the action pointers, so it can run long after install() has returned. The text is
    // rebuilt from the plain title each time; appending to the current text would pile up one
    // shortcut after another.
    const auto follow = [=] {
        checkForUpdates->setEnabled(source->canCheckForUpdates());
        showCommandBar->setShortcut(source->showCommandBarShortcut());
        showCommandBar->setText(
            menuItemText(QStringLiteral("Show Command &Bar"), source->showCommandBarShortcutText()));
        newPrompt->setEnabled(source->canCreatePrompt());
    };
    // Run once by hand, because the signal reports later changes and not the state at start.
    follow();
    // The bar is the context object: the connection ends with it, before its menus and the
    // captured actions are deleted.
    QObject::connect(source, &AppMenuCommands::changed, &bar, follow);
}

} // namespace MainWindowMenus
