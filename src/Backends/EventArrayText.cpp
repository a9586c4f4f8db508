#include "Backends/EventArrayText.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Writes values as QJsonDocument::toJson(Compact) does, straight into one growing buffer.
class CompactWriter {
public:
    explicit CompactWriter(QByteArray &out) : m_out(out), m_length(out.size()) {}
    ~CompactWriter() { m_out.truncate(m_length); }
    CompactWriter(const CompactWriter &) = delete;
    CompactWriter &operator=(const CompactWriter &) = delete;

    void object(const QJsonObject &object)
    {
        put('{');
        bool first = true;
        // QJsonObject keeps its keys sorted, so its order is the sorted order.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!first)
                put(',');
            first = false;
            string(it.key());
            put(':');
            value(it.value());
        }
        put('}');
    }

private:
    void array(const QJsonArray &array)
    {
        put('[');
        bool first = true;
        for (const QJsonValue &element : array) {
            if (!first)
                put(',');
            first = false;
            value(element);
        }
        put(']');
    }

    void value(const QJsonValue &value)
    {
        switch (value.type()) {
        case QJsonValue::Bool:
            text(value.toBool() ? "true" : "false");
            break;
        case QJsonValue::Double:
            number(value);
            break;
        case QJsonValue::String:
            string(value.toString());
            break;
        case QJsonValue::Array:
            array(value.toArray());
            break;
        case QJsonValue::Object:
            object(value.toObject());
            break;
        default:
            text("null");
            break;
        }
    }

    void number(const QJsonValue &value)
    {
        // A number read as a whole number is kept as one and written in full; any other in its
        // shortest form, and a non-finite one as null (RFC 4627 has no form for it).
        if (value.toVariant().metaType().id() == QMetaType::LongLong) {
            char digits[24];
            const auto written = std::to_chars(std::begin(digits), std::end(digits), value.toInteger());
            append(digits, written.ptr - digits);
            return;
        }
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            text("null");
            return;
        }
        const QByteArray digits = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        append(digits.constData(), digits.size());
    }

    static char hexDigit(unsigned value) { return char(value < 10 ? '0' + value : 'a' + value - 10); }

    // JSON's own escapes for '"', '\' and the controls that have one, \u00XX for the other
    // controls, UTF-8 for the rest; a surrogate without its pair is escaped as \uXXXX.
    void string(QStringView text)
    {
        put('"');
        const char16_t *source = text.utf16();
        const char16_t *const end = source + text.size();
        while (source != end) {
            // Room for the worst case of the next stretch: six bytes per unit.
            const qsizetype stretch = std::min<qsizetype>(end - source, 4096);
            reserve(stretch * 6);
            char *cursor = m_out.data() + m_length;
            const char16_t *const stop = source + stretch;
            while (source < stop) {
                const char16_t unit = *source++;
                if (unit < 0x80) {
                    if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
                        *cursor++ = char(unit);
                        continue;
                    }
                    *cursor++ = '\\';
                    switch (unit) {
                    case u'"':
                        *cursor++ = '"';
                        break;
                    case u'\\':
                        *cursor++ = '\\';
                        break;
                    case 0x08:
                        *cursor++ = 'b';
                        break;
                    case 0x0C:
                        *cursor++ = 'f';
                        break;
                    case 0x0A:
                        *cursor++ = 'n';
                        break;
                    case 0x0D:
                        *cursor++ = 'r';
                        break;
                    case 0x09:
                        *cursor++ = 't';
                        break;
                    default:
                        *cursor++ = 'u';
                        *cursor++ = '0';
                        *cursor++ = '0';
                        *cursor++ = hexDigit(unit >> 4);
                        *cursor++ = hexDigit(unit & 0xF);
                        break;
                    }
                } else if (unit < 0x800) {
                    *cursor++ = char(0xC0 | (unit >> 6));
                    *cursor++ = char(0x80 | (unit & 0x3F));
                } else if (!QChar::isSurrogate(unit)) {
                    *cursor++ = char(0xE0 | (unit >> 12));
                    *cursor++ = char(0x80 | ((unit >> 6) & 0x3F));
                    *cursor++ = char(0x80 | (unit & 0x3F));
                } else if (QChar::isHighSurrogate(unit) && source != end && QChar::isLowSurrogate(*source)) {
                    // The pair may reach past this stretch by one unit; six bytes per unit leave room.
                    const char32_t point = QChar::surrogateToUcs4(unit, *source++);
                    *cursor++ = char(0xF0 | (point >> 18));
                    *cursor++ = char(0x80 | ((point >> 12) & 0x3F));
                    *cursor++ = char(0x80 | ((point >> 6) & 0x3F));
                    *cursor++ = char(0x80 | (point & 0x3F));
                } else {
                    *cursor++ = '\\';
                    *cursor++ = 'u';
                    *cursor++ = hexDigit(unit >> 12);
                    *cursor++ = hexDigit((unit >> 8) & 0xF);
                    *cursor++ = hexDigit((unit >> 4) & 0xF);
                    *cursor++ = hexDigit(unit & 0xF);
                }
            }
            m_length = cursor - m_out.constData();
        }
        put('"');
    }

    void reserve(qsizetype more)
    {
        const qsizetype needed = m_length + more;
        // The whole capacity is taken at once. Beyond it the buffer grows by an eighth: the text
        // is about as long as the output it comes from, so doubling would mostly stay unused.
        if (needed > m_out.size()) {
            if (needed > m_out.capacity())
                m_out.reserve(std::max(needed, m_out.capacity() + m_out.capacity() / 8));
            m_out.resize(m_out.capacity());
        }
    }

    void put(char c)
    {
        reserve(1);
        m_out.data()[m_length++] = c;
    }

    void append(const char *bytes, qsizetype size)
    {
        reserve(size);
        std::copy_n(bytes, size, m_out.data() + m_length);
        m_length += size;
    }

    void text(const char *literal) { append(literal, qsizetype(std::char_traits<char>::length(literal))); }

    QByteArray &m_out;
    qsizetype m_length;
};

} // namespace

EventArrayText::EventArrayText(qsizetype expectedBytes)
{
    m_utf8.reserve(std::max<qsizetype>(expectedBytes, 2));
}

void EventArrayText::append(const QJsonObject &event)
{
    m_utf8.append(m_count++ == 0 ? '[' : ',');
    CompactWriter(m_utf8).object(event);
}

QString EventArrayText::take()
{
    m_utf8.append(m_count == 0 ? QByteArrayView("[]") : QByteArrayView("]"));
    QString text = QString::fromUtf8(m_utf8);
    m_utf8 = QByteArray();
    m_count = 0;
    return text;
}
