#include "Backends/UTF8Text.h"

#include "Utilities/LargeBuffers.h"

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

QString decodeToolOutput(const QByteArray &bytes)
{
    // UTF-8 never takes fewer bytes than UTF-16 takes units.
    QString text(bytes.size(), Qt::Uninitialized);
    LargeBuffers::preferLargePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    // Like QString::fromUtf8, a leading byte-order mark is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QChar *const end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}
