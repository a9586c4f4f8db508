#include "Models/DecodingError.h"

QString DecodingError::description() const
{
    switch (kind) {
    case Kind::keyNotFound:
        return QStringLiteral("The data is missing the required key \"%1\".").arg(key);
    case Kind::valueNotFound:
        return QStringLiteral("The value for the key \"%1\" is null.").arg(key);
    case Kind::typeMismatch:
        if (!detail.isEmpty())
            return detail;
        return QStringLiteral("The value for the key \"%1\" has the wrong type.").arg(key);
    case Kind::dataCorrupted:
        break;
    }
    if (detail.isEmpty())
        return QStringLiteral("The value for the key \"%1\" is not valid.").arg(key);
    return QStringLiteral("The value for the key \"%1\" is not valid: %2").arg(key, detail);
}
