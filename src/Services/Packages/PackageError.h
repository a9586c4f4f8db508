#pragma once

#include <QString>

// A project package's own problem. Each case carries one text; the description is what the user
// sees.
struct PackageError {
    enum class Kind {
        missingAttachment, // the attachment's display name
        invalidPackage,    // a complete message
        zipFailed,         // the archive library's text
        unzipFailed,       // the archive library's text
    };

    Kind kind = Kind::invalidPackage;
    QString text;

    static PackageError missingAttachment(const QString &displayName)
    {
        return {Kind::missingAttachment, displayName};
    }
    static PackageError invalidPackage(const QString &message) { return {Kind::invalidPackage, message}; }
    static PackageError zipFailed(const QString &text) { return {Kind::zipFailed, text}; }
    static PackageError unzipFailed(const QString &text) { return {Kind::unzipFailed, text}; }

    QString description() const;
    bool operator==(const PackageError &) const = default;
};
