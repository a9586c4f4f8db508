#pragma once

#include <QUuid>

// What deleting a project needs of the shared navigation state: whether the project is the
// section on screen, and the move away from it.
class ProjectNavigation {
public:
    virtual ~ProjectNavigation() = default;

    virtual bool showsProject(const QUuid &projectID) const = 0;
    // All Prompts, with no prompt requested.
    virtual void showAllPromptsWithoutSelection() = 0;
};
