/*
 * Carries a project between its model value, a flat record and a database row. Saving goes from
 * Project through the constructor to columnValues, loading from Row through decode to makeProject.
 * A new column must be added to all of these and to columnNames, at the same position in the names
 * and the values.
 */
#include "Storage/ProjectRecord.h"

#include "Storage/RowRecordSupport.h"

using namespace RowRecordSupport;

ProjectRecord::ProjectRecord(const Project &project)
    : id(idText(project.id)), name(project.name), description(project.description),
      iconEmoji(project.iconEmoji), colorToken(rawValue(project.colorToken)),
      artifactFolderPath(project.artifactFolderPath), isDefault(project.isDefault),
      createdAt(project.createdAt), updatedAt(project.updatedAt)
{
}

Expected<Project, InvalidRecordIdentifier> ProjectRecord::makeProject() const
{
    // The id is the one field whose conversion can fail; the error is given the table and column
    // it came from.
    auto projectID = requiredID(id, tableName(), QStringLiteral("id"));
    if (!projectID)
        return unexpected(projectID.error());
    return Project{
        .id = *projectID,
        .name = name,
        .description = description,
        .iconEmoji = iconEmoji,
        .colorToken = enumValue(colorToken, PromptColorToken::blue),
        .artifactFolderPath = artifactFolderPath,
        .isDefault = isDefault,
        .createdAt = createdAt,
        .updatedAt = updatedAt,
    };
}

const QStringList &ProjectRecord::columnNames()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const QStringList names = {
        QStringLiteral("id"),        QStringLiteral("name"),       QStringLiteral("description"),
        QStringLiteral("iconEmoji"), QStringLiteral("colorToken"), QStringLiteral("artifactFolderPath"),
        QStringLiteral("isDefault"), QStringLiteral("createdAt"),  QStringLiteral("updatedAt"),
    };
    return names;
}

SqlArguments ProjectRecord::columnValues() const
{
    return {id,        name,      description, iconEmoji, colorToken, artifactFolderPath,
            isDefault, createdAt, updatedAt};
}

Expected<ProjectRecord, DatabaseError> ProjectRecord::decode(const Row &row)
{
    RowReader r(row);
    ProjectRecord record;
    record.id = r.text(QStringLiteral("id"));
    record.name = r.text(QStringLiteral("name"));
    record.description = r.text(QStringLiteral("description"));
    record.iconEmoji = r.text(QStringLiteral("iconEmoji"));
    record.colorToken = r.text(QStringLiteral("colorToken"));
    record.artifactFolderPath = r.optionalText(QStringLiteral("artifactFolderPath"));
    record.isDefault = r.boolean(QStringLiteral("isDefault"));
    record.createdAt = r.date(QStringLiteral("createdAt"));
    record.updatedAt = r.date(QStringLiteral("updatedAt"));
    // The reads above do not stop at a bad column. The reader holds the error, and this single
    // check keeps a partly filled record from being returned. artifactFolderPath is read as
    // optional, so a NULL there gives an empty value.
    if (r.hasError())
        return unexpected(rowFailure(r, tableName()));
    return record;
}
