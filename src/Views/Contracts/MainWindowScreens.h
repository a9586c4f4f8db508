#pragma once

#include "Views/Contracts/DetailScreens.h"
#include "Views/Projects/ProjectDetailsSheetScreen.h"

#include <memory>

class Motion;
class QWidget;

// The screens the main window hosts in its columns, built on demand, each a child of `parent`.
// The application's are the screen factory's; a window test hands in plain stand-ins.
class MainWindowScreens {
public:
    virtual ~MainWindowScreens() = default;

    // The same screens as shown beside the icon rail of the minified window.
    virtual std::unique_ptr<MainWindowScreens> besideIconRail() const = 0;
    // What the window's own transitions run on.
    virtual const Motion &motion() const = 0;

    virtual QWidget *sidebar(QWidget *parent) const = 0;
    virtual QWidget *promptList(QWidget *parent) const = 0;
    virtual PromptDetailScreen *promptDetail(const Prompt &prompt, QWidget *parent) const = 0;
    virtual QWidget *dashboard(QWidget *parent) const = 0;
    virtual QWidget *runHistoryList(QWidget *parent) const = 0;
    virtual RunDetailScreen *runDetail(const Run &run, QWidget *parent) const = 0;
    virtual QWidget *aiProfileList(QWidget *parent) const = 0;
    virtual QWidget *aiProfileDetail(QWidget *parent) const = 0;
    virtual QWidget *snippetList(QWidget *parent) const = 0;
    virtual SnippetDetailScreen *snippetDetail(const Snippet &snippet, QWidget *parent) const = 0;
    virtual QWidget *triggerList(QWidget *parent) const = 0;
    virtual QWidget *triggerDetail(QWidget *parent) const = 0;
    virtual QWidget *settings(QWidget *parent) const = 0;
    virtual QWidget *help(QWidget *parent) const = 0;
    // The project create / edit sheet, not yet shown; `parent` is the window it is modal to.
    virtual ProjectDetailsSheetScreen *projectDetailsSheet(const ProjectDetailsSheetState &state,
                                                           QWidget *parent) const = 0;
};
