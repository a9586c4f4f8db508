#pragma once

#include <QMetaType>
#include <QUuid>

// The sections of the main window. A project section carries the project's id; two sections are
// equal when they are the same kind and, for a project, name the same project.
class SidebarSection {
    Q_GADGET

public:
    // Declaration order is part of the value: the hash uses each kind's position.
    enum class Kind {
        allPrompts,
        dashboard,
        project,
        aiProfiles,
        snippets,
        triggers,
        runHistory,
        help,
        settings
    };
    Q_ENUM(Kind)

    // The dashboard, which a fresh navigation state shows.
    SidebarSection() = default;
    // A section without a project. Kind::project without an id names no project.
    SidebarSection(Kind kind) : m_kind(kind) {}
    static SidebarSection project(const QUuid &projectID);

    Kind kind() const { return m_kind; }
    bool isProject() const { return m_kind == Kind::project; }
    // The project's id for a project section; null for every other kind.
    QUuid projectID() const { return m_projectID; }

    bool operator==(const SidebarSection &other) const
    {
        return m_kind == other.m_kind && m_projectID == other.m_projectID;
    }

private:
    Kind m_kind = Kind::dashboard;
    QUuid m_projectID;
};

// The kind's position (0 to 8), followed by the project's id for a project section.
size_t qHash(const SidebarSection &section, size_t seed = 0);

Q_DECLARE_METATYPE(SidebarSection)
