#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

// JSON (compact unless indented is chosen) with keys in the order they are written. Stored formats fix their
// key order, and some fix sorted keys and "/" written as "\/"; QJsonDocument can do neither.
//
//     JsonWriter w;
//     w.beginObject().key(u"id").value(id).key(u"tags").beginArray().value(u"a").endArray().endObject();
//     QByteArray text = w.take();
//
// Writing never fails: a non-finite number is written as null.
struct JsonWriteOptions {
    bool sortedKeys = false;    // applies to QJsonObject values written through value()
    bool escapeSlashes = false; // write "/" as "\/"
    bool indented = false;      // one member or element per line, nested values indented by two spaces
};

class JsonWriter {
public:
    using Options = JsonWriteOptions;

    JsonWriter() = default;
    explicit JsonWriter(Options options) : m_options(options) {}

    JsonWriter &beginObject();
    JsonWriter &endObject();
    JsonWriter &beginArray();
    JsonWriter &endArray();
    JsonWriter &key(QStringView name);

    JsonWriter &value(QStringView text);
    JsonWriter &value(const QString &text) { return value(QStringView(text)); }
    JsonWriter &value(const char16_t *text) { return value(QStringView(text)); }
    JsonWriter &value(bool flag);
    JsonWriter &value(qint64 number);
    JsonWriter &value(int number) { return value(qint64(number)); }
    JsonWriter &value(quint64 number);
    JsonWriter &value(double number);
    JsonWriter &null();
    // A whole QJson value; object keys come out in QJsonObject's (sorted) order.
    JsonWriter &value(const QJsonValue &json);

    QByteArray take() { return std::move(m_out); }
    const QByteArray &text() const { return m_out; }

    // One value as text.
    static QByteArray write(const QJsonValue &json, Options options = {});

private:
    void separate();
    void newLine();
    void writeString(QStringView text);

    Options m_options;
    QByteArray m_out;
    bool m_needsComma = false;
    bool m_afterKey = false;
    int m_depth = 0;
};
