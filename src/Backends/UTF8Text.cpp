#include "Backends/UTF8Text.h"

#include <QStringDecoder>

std::optional<QString> decodeUTF8Strictly(const QByteArray &bytes)
{
    // A leading byte-order mark is text like any other here; nothing is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}
