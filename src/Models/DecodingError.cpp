#include "Models/DecodingError.h"

#include "Utilities/ShownText.h"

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
            return ShownText::escaped(detail);
        return QStringLiteral("The value for the key \"%1\" has the wrong type.").arg(shownKey);
    case Kind::dataCorrupted:
        break;
    }
    if (detail.isEmpty())
        return QStringLiteral("The value for the key \"%1\" is not valid.").arg(shownKey);
    QString text = QStringLiteral("The value for the key \"%1\" is not valid: %2")
                       .arg(shownKey, ShownText::escaped(detail));
    if (value)
        text += QStringLiteral(" \"%1\"").arg(ShownText::shortened(*value));
    return text;
}
