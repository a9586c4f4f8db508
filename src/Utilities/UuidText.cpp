#include "Utilities/UuidText.h"

namespace UuidText {

QString format(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

char16_t unitAt(QByteArrayView text, qsizetype i)
{
    return char16_t(static_cast<unsigned char>(text[i]));
}

// Exactly 36 ASCII characters in the grouped form; any other byte or character fails.
template <class View> bool isIdentifierText(View text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = unitAt(text, i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<QUuid> parse(QStringView text)
{
    if (!isIdentifierText(text))
        return std::nullopt;
    return QUuid::fromString(text);
}

std::optional<QUuid> parseUtf8(QByteArrayView text)
{
    if (!isIdentifierText(text))
        return std::nullopt;
    return QUuid::fromString(QLatin1String(text.data(), text.size()));
}

QUuid generate()
{
    return QUuid::createUuid();
}

} // namespace UuidText
