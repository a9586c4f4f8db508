/*
 * Writes the sidebar's selection as a JSON object with a single key named after the case, and
 * reads it back. Reading first settles which case is present, then requires that case's object,
 * and only for `project` goes on to the identifier inside it. Failures carry the path of the
 * element at fault.
 */
#include "Models/PromptSidebarPromptSelection.h"

#include "Utilities/JsonReader.h"
#include "Utilities/JsonWriter.h"
#include "Utilities/UuidText.h"

#include <QJsonObject>

std::optional<QUuid> PromptSidebarPromptSelection::projectID() const
{
    if (m_kind != Kind::project)
        return std::nullopt;
    return m_projectID;
}

void PromptSidebarPromptSelection::writeJson(JsonWriter &writer) const
{
    writer.beginObject();
    switch (m_kind) {
    case Kind::pinnedPrompts:
        writer.key(u"pinnedPrompts").beginObject().endObject();
        break;
    case Kind::allProjects:
        writer.key(u"allProjects").beginObject().endObject();
        break;
    case Kind::project:
        writer.key(u"project").beginObject().key(u"_0").value(UuidText::format(m_projectID)).endObject();
        break;
    }
    writer.endObject();
}

Expected<PromptSidebarPromptSelection, DecodingError>
PromptSidebarPromptSelection::fromJson(const QJsonValue &json, const QString &path)
{
    if (!json.isObject())
        return unexpected(json.isNull() ? DecodingError::valueNotFound(path)
                                        : DecodingError::typeMismatch(path));
    const QJsonObject object = json.toObject();

    // In the order of Kind: the index is cast to a Kind below and back again to pick the key.
    static const QString caseKeys[] = {QStringLiteral("pinnedPrompts"), QStringLiteral("allProjects"),
                                       QStringLiteral("project")};
    int found = 0;
    Kind kind = Kind::pinnedPrompts;
    for (int i = 0; i < 3; ++i) {
        if (object.contains(caseKeys[i])) {
            ++found;
            kind = static_cast<Kind>(i);
        }
    }
    // An object with both "allProjects" and "project" counts 2, and one with only unknown keys
    // counts 0; both are rejected.
    if (found != 1)
        return unexpected(
            DecodingError::typeMismatch(path, QStringLiteral("Invalid number of keys found, expected one.")));

    const QString caseKey = caseKeys[static_cast<int>(kind)];
    const QString casePath = nestedKey(path, caseKey);
    // Required for the cases without a project too, although their contents are not looked at.
    const auto value = requireField(JsonReader::object(object, caseKey), casePath);
    if (!value)
        return unexpected(value.error());
    // The id stays null here, as equality expects.
    if (kind != Kind::project)
        return PromptSidebarPromptSelection(kind, {});

    const QString idPath = nestedKey(casePath, QStringLiteral("_0"));
    const JsonField<QUuid> id = JsonReader::uuid(*value, u"_0");
    if (id.isWrongType()) {
        // A string that is no identifier is corrupt data rather than the wrong JSON type.
        if (value->value(u"_0").isString())
            return unexpected(DecodingError::dataCorrupted(idPath, QStringLiteral("not a valid identifier")));
        return unexpected(DecodingError::typeMismatch(idPath));
    }
    const auto projectID = requireField(id, idPath);
    if (!projectID)
        return unexpected(projectID.error());
    return PromptSidebarPromptSelection(Kind::project, *projectID);
}
