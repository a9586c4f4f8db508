#pragma once

#include "Models/Project.h"

#include <QString>

// What the project sheet shows: a new project to fill in, or a copy of a stored one to edit.
struct ProjectDetailsSheetState {
    enum class Kind { create, edit };

    Kind kind = Kind::create;
    Project project;

    static ProjectDetailsSheetState create(Project project) { return {Kind::create, std::move(project)}; }
    static ProjectDetailsSheetState edit(Project project) { return {Kind::edit, std::move(project)}; }

    // "create-" or "edit-" followed by the project's id in upper case: a create and an edit sheet
    // of the same project are two sheets.
    QString id() const;

    bool operator==(const ProjectDetailsSheetState &) const = default;
};
