#pragma once

#include "Models/DecodingError.h"
#include "Utilities/Expected.h"

#include <QJsonValue>
#include <QUuid>

#include <optional>

class JsonWriter;

// Which prompts the prompt sidebar lists: the pinned ones, those of all projects, or those of one
// project.
class PromptSidebarPromptSelection {
public:
    enum class Kind { pinnedPrompts, allProjects, project };

    // The pinned prompts.
    PromptSidebarPromptSelection() = default;

    static PromptSidebarPromptSelection pinnedPrompts() { return {}; }
    static PromptSidebarPromptSelection allProjects()
    {
        return PromptSidebarPromptSelection(Kind::allProjects, {});
    }
    static PromptSidebarPromptSelection project(const QUuid &projectID)
    {
        return PromptSidebarPromptSelection(Kind::project, projectID);
    }

    Kind kind() const { return m_kind; }
    // The project's id for `project`, nothing otherwise.
    std::optional<QUuid> projectID() const;

    bool operator==(const PromptSidebarPromptSelection &) const = default;

    // {"pinnedPrompts":{}}, {"allProjects":{}} or {"project":{"_0":"<UUID>"}}.
    void writeJson(JsonWriter &writer) const;
    // Exactly one of the three case keys must be present; other keys are ignored.
    static Expected<PromptSidebarPromptSelection, DecodingError> fromJson(const QJsonValue &json,
                                                                          const QString &path);

private:
    PromptSidebarPromptSelection(Kind kind, const QUuid &projectID) : m_kind(kind), m_projectID(projectID) {}

    Kind m_kind = Kind::pinnedPrompts;
    // Null for the cases without a project, so equality compares the id only for `project`.
    QUuid m_projectID;
};
