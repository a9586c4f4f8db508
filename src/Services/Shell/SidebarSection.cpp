/*
 * Builds project sections and hashes sections so that equal ones hash alike; an id is mixed in
 * only for the project kind.
 */
#include "Services/Shell/SidebarSection.h"

#include <QHashFunctions>

SidebarSection SidebarSection::project(const QUuid &projectID)
{
    SidebarSection section(Kind::project);
    section.m_projectID = projectID;
    return section;
}

size_t qHash(const SidebarSection &section, size_t seed)
{
    const int position = static_cast<int>(section.kind());
    if (section.isProject())
        return qHashMulti(seed, position, section.projectID());
    return qHashMulti(seed, position);
}
