#pragma once

#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Models/Snippet.h"

#include <QWidget>

// Detail screens that stay in place while the selection moves: the window hands the same screen
// each newly selected item instead of building a new one, so editor state and pending saves
// survive a change of item.

class PromptDetailScreen : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setPrompt(const Prompt &prompt) = 0;
    // The prompt shown was just made by the user: the keyboard goes to its title, the text
    // selected so that typing replaces it.
    virtual void editTitle() {}
};

class SnippetDetailScreen : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setSnippet(const Snippet &snippet) = 0;
};

class RunDetailScreen : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
    virtual void setRun(const Run &run) = 0;
};
