/*
 * Builds the user's message from an error's kind and text, adding a prefix unless the text is
 * already a complete message.
 */
#include "Services/Packages/PackageError.h"

#include "Utilities/ShownText.h"

QString PackageError::description() const
{
    switch (kind) {
    case Kind::missingAttachment:
        return QStringLiteral("Attachment file is missing and could not be exported: ") +
               ShownText::shortened(text);
    // Leaves the switch to return the text unchanged.
    case Kind::invalidPackage:
        break;
    case Kind::zipFailed:
        return QStringLiteral("Could not create project package: ") + text;
    case Kind::unzipFailed:
        return QStringLiteral("Could not open project package: ") + text;
    }
    return text;
}
