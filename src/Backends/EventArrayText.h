#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringDecoder>

// The text of a JSON array of events (compact, keys sorted), written event by event straight into
// one string, so that a long output never needs the array as parsed values or as UTF-8 bytes too.
class EventArrayText {
public:
    // `expectedLength`: about the length of the result, to spare most reallocations.
    explicit EventArrayText(qsizetype expectedLength = 0);

    void append(const QJsonObject &event);
    // The finished array text; the builder is empty afterwards.
    QString take();

private:
    void appendUtf8(QByteArrayView bytes);

    QString m_text;
    qsizetype m_length = 0;
    qsizetype m_count = 0;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
};
