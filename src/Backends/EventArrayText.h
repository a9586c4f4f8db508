#pragma once

#include <QJsonObject>
#include <QString>

// The text of a JSON array of events (compact, keys sorted), written event by event into one
// string, so that a long output never needs the array as parsed values, nor each event as a text
// of its own, nor a conversion of the whole text. The text is the one QJsonDocument's compact form
// gives: the same escapes, number forms and key order.
class JSONLineScan;

class EventArrayText {
public:
    // `expectedLength`: about the length of the result, to spare most reallocations.
    explicit EventArrayText(qsizetype expectedLength = 0);

    void append(const QJsonObject &event);
    // An event read by JSONLineScan, written as its QJsonObject would be.
    void append(const JSONLineScan &event);
    // The finished array text; the builder is empty afterwards.
    QString take();

private:
    QString m_text;
    qsizetype m_count = 0;
};
