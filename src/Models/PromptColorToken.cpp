/*
 * Gives each colour token its English display word, kept apart from the lower-case raw text that
 * RawEnumTraits holds.
 */
#include "Models/PromptColorToken.h"

QString label(PromptColorToken value)
{
    switch (value) {
    case PromptColorToken::blue:
        return QStringLiteral("Blue");
    case PromptColorToken::teal:
        return QStringLiteral("Teal");
    case PromptColorToken::green:
        return QStringLiteral("Green");
    case PromptColorToken::gold:
        return QStringLiteral("Gold");
    case PromptColorToken::orange:
        return QStringLiteral("Orange");
    case PromptColorToken::red:
        return QStringLiteral("Red");
    case PromptColorToken::pink:
        return QStringLiteral("Pink");
    case PromptColorToken::slate:
        return QStringLiteral("Slate");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QString();
}
