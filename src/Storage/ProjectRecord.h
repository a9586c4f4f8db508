#pragma once

#include "Models/Project.h"
#include "Storage/RecordCodingError.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/Row.h"
#include "Storage/Sql/SqlValue.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// One row of `projects`, fields named and ordered as its columns.
struct ProjectRecord {
    QString id;
    QString name;
    QString description;
    QString iconEmoji;
    QString colorToken;
    std::optional<QString> artifactFolderPath;
    bool isDefault = false;
    QDateTime createdAt;
    QDateTime updatedAt;

    ProjectRecord() = default;
    explicit ProjectRecord(const Project &project);

    // Back to the value: an unknown colour reads as blue; an id that is not UUID text is reported.
    Expected<Project, InvalidRecordIdentifier> makeProject() const;

    static QString tableName() { return QStringLiteral("projects"); }
    static const QStringList &columnNames();
    SqlArguments columnValues() const;
    static Expected<ProjectRecord, DatabaseError> decode(const Row &row);
};
