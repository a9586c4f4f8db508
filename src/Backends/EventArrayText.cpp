#include "Backends/EventArrayText.h"

#include "Backends/JSONLineScan.h"
#include "Utilities/LargeBuffers.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QLocale>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace {

bool needsEscape(char16_t unit)
{
    return unit < 0x20 || unit == u'"' || unit == u'\\' || QChar::isSurrogate(unit);
}

// Writes values as QJsonDocument::toJson(Compact) does, straight into one growing string: the
// stored text is a string, so writing its units directly spares a conversion of the whole text.
class CompactWriter {
public:
    explicit CompactWriter(QString &out) : m_out(out), m_length(out.size()) {}
    ~CompactWriter() { m_out.truncate(m_length); }
    CompactWriter(const CompactWriter &) = delete;
    CompactWriter &operator=(const CompactWriter &) = delete;

    // A structural character between or around the events.
    void punctuation(char16_t unit) { put(unit); }

    void object(const QJsonObject &object)
    {
        put(u'{');
        bool first = true;
        // QJsonObject keeps its keys sorted, so its order is the sorted order.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (!first)
                put(u',');
            first = false;
            string(it.key());
            put(u':');
            value(it.value());
        }
        put(u'}');
    }

    // A scanned value: strings without escapes are copied as they stand, which is the form the
    // writer would give them.
    void scanned(const JSONLineScan &scan, int index)
    {
        using Kind = JSONLineScan::Kind;
        const JSONLineScan::Node &node = scan.node(index);
        switch (node.kind) {
        case Kind::Null:
            latin1("null");
            break;
        case Kind::False:
            latin1("false");
            break;
        case Kind::True:
            latin1("true");
            break;
        case Kind::Integer:
            integer(node.integer);
            break;
        case Kind::Double:
            real(node.number);
            break;
        case Kind::String: {
            const QStringView text = scan.text(node);
            put(u'"');
            append(reinterpret_cast<const char16_t *>(text.utf16()), text.size());
            put(u'"');
            break;
        }
        case Kind::EscapedString:
            string(scan.string(node));
            break;
        case Kind::Array:
            put(u'[');
            for (int element = node.first; element >= 0; element = scan.node(element).next) {
                if (element != node.first)
                    put(u',');
                scanned(scan, element);
            }
            put(u']');
            break;
        case Kind::Object:
            put(u'{');
            for (int key = node.first; key >= 0; key = scan.node(scan.node(key).next).next) {
                if (key != node.first)
                    put(u',');
                scanned(scan, key);
                put(u':');
                scanned(scan, scan.node(key).next);
            }
            put(u'}');
            break;
        }
    }

private:
    void array(const QJsonArray &array)
    {
        put(u'[');
        bool first = true;
        for (auto it = array.constBegin(); it != array.constEnd(); ++it) {
            const QJsonValueConstRef element = *it;
            if (!first)
                put(u',');
            first = false;
            value(element);
        }
        put(u']');
    }

    // Read through the reference, so that no value is copied out of its object only to be written.
    void value(QJsonValueConstRef value)
    {
        switch (value.type()) {
        case QJsonValue::Bool:
            latin1(value.toBool() ? "true" : "false");
            break;
        case QJsonValue::Double:
            number(QJsonValue(value));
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
            latin1("null");
            break;
        }
    }

    void number(const QJsonValue &value)
    {
        // A number read as a whole number is kept as one and written in full; any other in its
        // shortest form.
        if (value.toVariant().metaType().id() == QMetaType::LongLong)
            integer(value.toInteger());
        else
            real(value.toDouble());
    }

    void integer(qint64 number)
    {
        char digits[24];
        const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
        latin1(digits, written.ptr - digits);
    }

    void real(double number)
    {
        // A non-finite number is written as null: RFC 4627 has no form for it.
        if (!std::isfinite(number)) {
            latin1("null");
            return;
        }
        const QByteArray digits = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        latin1(digits.constData(), digits.size());
    }

    static char16_t hexDigit(unsigned value)
    {
        return char16_t(value < 10 ? u'0' + value : u'a' + value - 10);
    }

    // JSON's own escapes for '"', '\' and the controls that have one, \u00XX for the other
    // controls, every other character as itself; a surrogate without its pair is escaped as \uXXXX.
    void string(QStringView text)
    {
        put(u'"');
        const char16_t *source = text.utf16();
        const char16_t *const end = source + text.size();
        while (source != end) {
            // The stretch up to the next unit that needs a thought is copied as it is.
            const char16_t *plain = source;
            while (plain != end && !needsEscape(*plain))
                ++plain;
            append(source, plain - source);
            source = plain;
            if (source == end)
                break;
            const char16_t unit = *source++;
            if (QChar::isHighSurrogate(unit) && source != end && QChar::isLowSurrogate(*source)) {
                const char16_t pair[2] = {unit, *source++};
                append(pair, 2);
                continue;
            }
            char16_t escaped[6] = {u'\\', 0, 0, 0, 0, 0};
            qsizetype size = 2;
            switch (unit) {
            case u'"':
                escaped[1] = u'"';
                break;
            case u'\\':
                escaped[1] = u'\\';
                break;
            case 0x08:
                escaped[1] = u'b';
                break;
            case 0x0C:
                escaped[1] = u'f';
                break;
            case 0x0A:
                escaped[1] = u'n';
                break;
            case 0x0D:
                escaped[1] = u'r';
                break;
            case 0x09:
                escaped[1] = u't';
                break;
            default:
                escaped[1] = u'u';
                escaped[2] = hexDigit(unit >> 12);
                escaped[3] = hexDigit((unit >> 8) & 0xF);
                escaped[4] = hexDigit((unit >> 4) & 0xF);
                escaped[5] = hexDigit(unit & 0xF);
                size = 6;
                break;
            }
            append(escaped, size);
        }
        put(u'"');
    }

    void reserve(qsizetype more)
    {
        const qsizetype needed = m_length + more;
        // The whole capacity is taken at once. Beyond it the text grows by an eighth: it is about
        // as long as the output it comes from, so doubling would mostly stay unused.
        if (needed > m_out.size()) {
            if (needed > m_out.capacity())
                m_out.reserve(std::max(needed, m_out.capacity() + m_out.capacity() / 8));
            m_out.resize(m_out.capacity());
        }
    }

    void put(char16_t unit)
    {
        reserve(1);
        m_out.data()[m_length++] = QChar(unit);
    }

    void append(const char16_t *units, qsizetype size)
    {
        reserve(size);
        std::copy_n(units, size, reinterpret_cast<char16_t *>(m_out.data()) + m_length);
        m_length += size;
    }

    void latin1(const char *bytes, qsizetype size)
    {
        reserve(size);
        std::copy_n(bytes, size, reinterpret_cast<char16_t *>(m_out.data()) + m_length);
        m_length += size;
    }

    void latin1(const char *literal) { latin1(literal, qsizetype(std::char_traits<char>::length(literal))); }

    QString &m_out;
    qsizetype m_length;
};

} // namespace

EventArrayText::EventArrayText(qsizetype expectedLength)
{
    // The brackets come on top of the events, which take about as much as the output they come from.
    m_text.reserve(expectedLength + 2);
    // A long output's text is written from end to end once: large pages spare a fault per page.
    LargeBuffers::preferLargePages(m_text.data(), m_text.capacity() * qsizetype(sizeof(QChar)));
}

void EventArrayText::append(const QJsonObject &event)
{
    // Every character goes through the writer, whose growth suits a text this long.
    CompactWriter writer(m_text);
    writer.punctuation(m_count++ == 0 ? u'[' : u',');
    writer.object(event);
}

void EventArrayText::append(const JSONLineScan &event)
{
    CompactWriter writer(m_text);
    writer.punctuation(m_count++ == 0 ? u'[' : u',');
    writer.scanned(event, 0);
}

QString EventArrayText::take()
{
    {
        CompactWriter writer(m_text);
        if (m_count == 0)
            writer.punctuation(u'[');
        writer.punctuation(u']');
    }
    // A text well short of what was set aside gives the rest back.
    if (m_text.capacity() - m_text.size() > m_text.size() / 4)
        m_text.squeeze();
    m_count = 0;
    return std::exchange(m_text, QString());
}
