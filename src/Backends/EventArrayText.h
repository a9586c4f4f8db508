#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The text of a JSON array of events (compact, keys sorted), written event by event as UTF-8 into
// one buffer and converted to a string once, so that a long output never needs the array as
// parsed values, nor each event as a text of its own. The text is the one QJsonDocument's compact
// form gives: the same escapes, number forms and key order.
class EventArrayText {
public:
    // `expectedBytes`: about the length of the result, to spare most reallocations.
    explicit EventArrayText(qsizetype expectedBytes = 0);

    void append(const QJsonObject &event);
    // The finished array text; the builder is empty afterwards.
    QString take();

private:
    QByteArray m_utf8;
    qsizetype m_count = 0;
};
