/*
 * Answers the main window's requests for screens with placeholder widgets that carry a name and
 * one line of text. Calls without an item go through standin::screen, while the detail calls build
 * a small class of their own that writes the item's name into its label. That label has the fixed
 * object name standInDetail, and the function of the same name finds it again, so a test can read
 * what the window handed over without knowing the concrete class. A Motion reference is the
 * factory's one piece of state, and it must outlive the factory and the copy made for the icon
 * rail.
 */
#pragma once

// The main window's screens as a window test sees them: plain widgets named as the real screens'
// classes, each showing the item it was handed, so a test follows what the window builds and
// hands over without the screens' own parts.

#include "Views/Contracts/MainWindowScreens.h"
#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Style/Motion.h"

#include <QLabel>
#include <QVBoxLayout>

namespace standin {

// The item a stand-in detail screen shows now, under its name.
inline QLabel *addLabel(QWidget *screen, const QString &className)
{
    // The object name is the real screen's class name, so a test can find the widget in the window
    // with findChild and that name.
    screen->setObjectName(className);
    auto *label = new QLabel(className, screen);
    label->setObjectName(QStringLiteral("standInDetail"));
    // Building the layout on the screen also installs it there, which is why sidebar() can go on
    // to use layout() without a null check.
    auto *layout = new QVBoxLayout(screen);
    layout->addWidget(label);
    return label;
}

// Nothing replaces the label's text on these screens, so standInDetail() answers with the class
// name itself, for example DashboardView.
inline QWidget *screen(const QString &className, QWidget *parent)
{
    auto *widget = new QWidget(parent);
    addLabel(widget, className);
    return widget;
}

class PromptScreen final : public PromptDetailScreen {
public:
    PromptScreen(const Prompt &prompt, QWidget *parent)
        : PromptDetailScreen(parent), m_label(addLabel(this, QStringLiteral("PromptDetailView")))
    {
        // The label is made in the initializer list, once the base widget exists, because
        // setPrompt() writes through m_label straight away. The call from the constructor reaches
        // this class's own override.
        setPrompt(prompt);
    }
    void setPrompt(const Prompt &prompt) override { m_label->setText(prompt.name); }

private:
    // Owned by the screen through Qt's parent link, so it needs no delete here.
    QLabel *m_label;
};

class SnippetScreen final : public SnippetDetailScreen {
public:
    SnippetScreen(const Snippet &snippet, QWidget *parent)
        : SnippetDetailScreen(parent), m_label(addLabel(this, QStringLiteral("SnippetDetailView")))
    {
        setSnippet(snippet);
    }
    void setSnippet(const Snippet &snippet) override { m_label->setText(snippet.title); }

private:
    QLabel *m_label;
};

class RunScreen final : public RunDetailScreen {
public:
    RunScreen(const Run &run, QWidget *parent)
        : RunDetailScreen(parent), m_label(addLabel(this, QStringLiteral("RunDetailView")))
    {
        setRun(run);
    }
    // The text comes from the run's own promptNameSnapshot, so no prompt has to be looked up to
    // show it.
    void setRun(const Run &run) override { m_label->setText(run.promptNameSnapshot); }

private:
    QLabel *m_label;
};

class ProjectSheet final : public ProjectDetailsSheetScreen {
public:
    ProjectSheet(const ProjectDetailsSheetState &state, QWidget *parent)
        : ProjectDetailsSheetScreen(state, parent)
    {
        // The sheet takes its state once, in the constructor, so the label is filled here and no
        // pointer to it is kept.
        addLabel(this, QStringLiteral("ProjectDetailsSheet"))->setText(state.project.name);
    }
};

} // namespace standin

// What a stand-in detail screen shows: the name of the item it was last handed.
inline QString standInDetail(const QWidget *screen)
{
    // A null screen, or one without such a label, gives an empty string. The search goes down
    // through all descendants, so pass the single screen: a parent holding several would answer
    // for whichever label is found first.
    const auto *label = screen ? screen->findChild<QLabel *>(QStringLiteral("standInDetail")) : nullptr;
    return label ? label->text() : QString();
}

class StandInScreens final : public MainWindowScreens {
public:
    // The window's transitions run on `motion`.
    explicit StandInScreens(const Motion &motion) : m_motion(motion) {}

    // The caller owns the new factory, which shares this one's Motion instead of making its own.
    std::unique_ptr<MainWindowScreens> besideIconRail() const override
    {
        return std::make_unique<StandInScreens>(m_motion);
    }
    const Motion &motion() const override { return m_motion; }

    // The sidebar's AI Profiles row is there, as the tour's first step points at it.
    QWidget *sidebar(QWidget *parent) const override
    {
        QWidget *sidebar = standin::screen(QStringLiteral("SidebarView"), parent);
        auto *aiProfiles = new QLabel(QStringLiteral("AI Profiles"), sidebar);
        aiProfiles->setObjectName(QStringLiteral("aiProfilesNav"));
        markGuidedDemoTarget(aiProfiles, GuidedDemoTarget::aiProfilesNav);
        // Goes below the label that shows the class name, in the layout that addLabel() installed.
        sidebar->layout()->addWidget(aiProfiles);
        return sidebar;
    }
    QWidget *promptList(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("PromptListView"), parent);
    }
    PromptDetailScreen *promptDetail(const Prompt &prompt, QWidget *parent) const override
    {
        return new standin::PromptScreen(prompt, parent);
    }
    QWidget *dashboard(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("DashboardView"), parent);
    }
    QWidget *runHistoryList(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("RunHistoryListView"), parent);
    }
    RunDetailScreen *runDetail(const Run &run, QWidget *parent) const override
    {
        return new standin::RunScreen(run, parent);
    }
    QWidget *aiProfileList(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("AIProfileListView"), parent);
    }
    QWidget *aiProfileDetail(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("AIProfileDetailView"), parent);
    }
    QWidget *snippetList(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("SnippetListView"), parent);
    }
    SnippetDetailScreen *snippetDetail(const Snippet &snippet, QWidget *parent) const override
    {
        return new standin::SnippetScreen(snippet, parent);
    }
    QWidget *triggerList(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("TriggerListView"), parent);
    }
    QWidget *triggerDetail(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("TriggerDetailView"), parent);
    }
    QWidget *settings(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("SettingsView"), parent);
    }
    QWidget *help(QWidget *parent) const override
    {
        return standin::screen(QStringLiteral("HelpView"), parent);
    }
    ProjectDetailsSheetScreen *projectDetailsSheet(const ProjectDetailsSheetState &state,
                                                   QWidget *parent) const override
    {
        return new standin::ProjectSheet(state, parent);
    }

private:
    const Motion &m_motion;
};
