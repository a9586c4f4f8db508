#include "Models/DecodingError.h"

#include "Utilities/ShownText.h"

// A record may come from someone else (a package): a dictionary's keys are its own text, and a
// detail may quote a value it holds ("unknown case \"...\""). Every field is therefore shown through
// ShownText, escaped and cut, whatever built the error.
QString DecodingError::description() const
{
    const QString shownKey = ShownText::shortened(key);
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("The data is missing the required key \"%1\".").arg(shownKey);
    case Kind::valueNotFound:
        return QStringLiteral("The value for the key \"%1\" is null.").arg(shownKey);
    case Kind::typeMismatch:
        if (!detail.isEmpty())
            return ShownText::shortened(detail, ShownText::messageLength);
        return QStringLiteral("The value for the key \"%1\" has the wrong type.").arg(shownKey);
    case Kind::dataCorrupted:
        break;
    }
    if (detail.isEmpty())
        return QStringLiteral("The value for the key \"%1\" is not valid.").arg(shownKey);
    return QStringLiteral("The value for the key \"%1\" is not valid: %2")
        .arg(shownKey, ShownText::shortened(detail));
}
