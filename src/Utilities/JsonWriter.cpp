/*
 * Builds JSON text by appending to one buffer, with no document tree in between. Each value, key
 * and opening bracket first goes through separate(), which uses two flags and the nesting depth to
 * decide on a comma and a line break. A QJsonValue is written by walking it recursively through
 * the same calls, so nested parts share that state. Callers must pair each begin with its end and
 * put a key before each object member, as nothing here checks it.
 */
#include "Utilities/JsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>
#include <cmath>

// m_needsComma means that the current container already holds something. For {"a":1,"b":2}, the
// key "a" finds it false, the value 1 sets it, and the key "b" then writes the comma.
void JsonWriter::separate()
{
    // A value right after its key stays on the key's line.
    if (m_afterKey) {
        m_afterKey = false;
        m_needsComma = true;
        return;
    }
    if (m_needsComma)
        m_out.append(',');
    if (m_depth > 0)
        newLine();
    m_needsComma = true;
}

void JsonWriter::newLine()
{
    if (!m_options.indented)
        return;
    m_out.append('\n');
    m_out.append(QByteArray(2 * m_depth, ' '));
}

JsonWriter &JsonWriter::beginObject()
{
    separate();
    m_out.append('{');
    ++m_depth;
    // Set after separate(), which has just turned it on: the first member inside must not get a
    // comma.
    m_needsComma = false;
    return *this;
}

JsonWriter &JsonWriter::endObject()
{
    // Lowered before the line break, so that the closing brace lines up with the line that opened
    // the object.
    --m_depth;
    // An empty object stays "{}"; a filled one closes on a line of its own.
    if (m_needsComma)
        newLine();
    m_out.append('}');
    m_needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::beginArray()
{
    separate();
    m_out.append('[');
    ++m_depth;
    m_needsComma = false;
    return *this;
}

JsonWriter &JsonWriter::endArray()
{
    --m_depth;
    // The flag is still false if nothing was written since the opening bracket, which keeps an
    // empty array as "[]".
    if (m_needsComma)
        newLine();
    m_out.append(']');
    m_needsComma = true;
    return *this;
}

JsonWriter &JsonWriter::key(QStringView name)
{
    separate();
    writeString(name);
    m_out.append(m_options.indented ? ": " : ":");
    // The value that follows takes the m_afterKey path in separate(), which turns the comma back
    // on for the next member.
    m_needsComma = false;
    m_afterKey = true;
    return *this;
}

JsonWriter &JsonWriter::value(QStringView text)
{
    separate();
    writeString(text);
    return *this;
}

JsonWriter &JsonWriter::value(bool flag)
{
    separate();
    m_out.append(flag ? "true" : "false");
    return *this;
}

JsonWriter &JsonWriter::value(qint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
    return *this;
}

JsonWriter &JsonWriter::value(quint64 number)
{
    separate();
    m_out.append(QByteArray::number(number));
    return *this;
}

JsonWriter &JsonWriter::value(double number)
{
    // Checked before separate(), because null() calls it itself; a second call would add a stray
    // comma.
    if (!std::isfinite(number))
        return null();
    separate();
    // Whole numbers below 1e15 are written as plain digits, 3.0 as 3, and the bound keeps the cast
    // within qint64. Others take the shortest form that reads back as the same double.
    if (number == std::trunc(number) && std::fabs(number) < 1e15)
        m_out.append(QByteArray::number(static_cast<qint64>(number)));
    else
        m_out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
    return *this;
}

JsonWriter &JsonWriter::null()
{
    separate();
    m_out.append("null");
    return *this;
}

JsonWriter &JsonWriter::value(const QJsonValue &json)
{
    switch (json.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return null();
    case QJsonValue::Bool:
        return value(json.toBool());
    case QJsonValue::Double: {
        // Integers held as 64 bits skip the double, which cannot hold every whole number above
        // 2^53.
        const QVariant variant = json.toVariant();
        if (variant.metaType().id() == QMetaType::LongLong)
            return value(variant.toLongLong());
        return value(json.toDouble());
    }
    case QJsonValue::String:
        return value(json.toString());
    case QJsonValue::Array: {
        beginArray();
        for (const QJsonValue &element : json.toArray())
            value(element);
        return endArray();
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        QStringList keys = object.keys();
        if (m_options.sortedKeys)
            std::sort(keys.begin(), keys.end());
        beginObject();
        for (const QString &name : keys)
            key(name).value(object.value(name));
        return endObject();
    }
    }
    return null();
}

QByteArray JsonWriter::write(const QJsonValue &json, Options options)
{
    JsonWriter writer(options);
    writer.value(json);
    return writer.take();
}

void JsonWriter::writeString(QStringView text)
{
    static const char hex[] = "0123456789abcdef";
    m_out.append('"');
    // Runs that need no escape go out as UTF-8 in one piece. The text is walked in UTF-16 units
    // because an unpaired surrogate has no UTF-8 form: it is written as its \uXXXX escape, so the
    // reader gets back the text that was written instead of a "?".
    qsizetype plainStart = 0;
    const auto writePlain = [&](qsizetype end) {
        if (end > plainStart)
            m_out.append(text.sliced(plainStart, end - plainStart).toUtf8());
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        // Both halves of a valid pair stay in the plain run, so toUtf8() sees them together. A
        // high surrogate at the very end fails the bounds test and is escaped below.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const bool needsEscape = u < 0x20 || u == u'"' || u == u'\\' ||
                                 (u == u'/' && m_options.escapeSlashes) || QChar::isSurrogate(u);
        if (!needsEscape)
            continue;
        writePlain(i);
        // The next run starts behind the escaped unit. In a"b the quote at 1 sends out "a", the
        // start moves to 2, and the last writePlain() sends "b".
        plainStart = i + 1;
        switch (u) {
        case u'"':
            m_out.append("\\\"");
            break;
        case u'\\':
            m_out.append("\\\\");
            break;
        case u'/':
            m_out.append("\\/");
            break;
        case u'\n':
            m_out.append("\\n");
            break;
        case u'\r':
            m_out.append("\\r");
            break;
        case u'\t':
            m_out.append("\\t");
            break;
        case u'\b':
            m_out.append("\\b");
            break;
        case u'\f':
            m_out.append("\\f");
            break;
        default:
            m_out.append("\\u");
            m_out.append(hex[(u >> 12) & 0xf]);
            m_out.append(hex[(u >> 8) & 0xf]);
            m_out.append(hex[(u >> 4) & 0xf]);
            m_out.append(hex[u & 0xf]);
        }
    }
    writePlain(text.size());
    m_out.append('"');
}
