/*
 * Reads one line of JSON into a flat vector of nodes that point at each other by index and hold
 * offsets into the line instead of copies of its text. A read stores the view, clears the nodes
 * and lets parseValue descend recursively, with parseString and parseNumber handling the leaves
 * and sortMembers relinking each finished object. Anything outside the accepted form makes the
 * whole read return false, and the nodes then hold a partial tree that must not be used. After a
 * successful read, value, string and ScannedObject::member follow the links. They look into the
 * caller's text, which must stay alive and unchanged until the next read.
 */
#include "Backends/JSONLineScan.h"

#include "Backends/JSONFieldReaders.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Deeper events are left to QJsonDocument, which has a limit of its own.
constexpr int maximumDepth = 64;
// Longer integers might not read back as the same whole number.
constexpr qsizetype maximumIntegerDigits = 18;

constexpr char16_t byteOrderMark = 0xFEFF;

// ASCII digits only: digits of other scripts are no part of a JSON number, and parseNumber narrows
// what passes here to char.
bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The unit a \uXXXX escape at `at` (pointing at the 'u') spells, or -1.
int escapedUnit(QStringView text, qsizetype at)
{
    // The four digits take at + 1 to at + 4, so the last of these must be a valid index: "u0041"
    // has size 5 and just fits with `at` 0.
    if (at + 4 >= text.size())
        return -1;
    int unit = 0;
    for (qsizetype i = at + 1; i <= at + 4; ++i) {
        const int digit = JSONFields::hexValue(text[i].unicode());
        if (digit < 0)
            return -1;
        // For 0041 the unit grows 0, 0, 4, 65, which is the letter A.
        unit = unit * 16 + digit;
    }
    return unit;
}

// Tests a prefix only. In "[truex]" the word true matches, and it is the enclosing container that
// refuses the x, because it wants a comma or its closing bracket next.
bool matches(QStringView text, qsizetype at, QStringView word)
{
    return text.sliced(at).startsWith(word);
}

} // namespace

bool JSONLineScan::read(QStringView line)
{
    m_line = line;
    m_nodes.clear();
    qsizetype at = JSONFields::skipSpace(line, 0);
    if (at >= line.size() || line[at] != u'{')
        return false;
    // The nodes were just cleared, so the outermost object gets index 0 and callers can start from
    // there. Any other result is the -1 of a failure.
    if (parseValue(at, 0) != 0)
        return false;
    // parseValue has moved `at` past the closing brace. Only white space may follow, so "{} {}" is
    // refused.
    return JSONFields::skipSpace(line, at) == line.size();
}

// Parses the value at `at`, moves `at` past it and returns the value's node index, or -1 when the
// line has to be refused. On failure neither `at` nor the nodes are restored, since every caller
// gives up as well.
int JSONLineScan::parseValue(qsizetype &at, int depth)
{
    at = JSONFields::skipSpace(m_line, at);
    // The outermost object has depth 0, so a value at depth 64 is still read and one at depth 65
    // is refused. This also bounds the recursion here and in value().
    if (at >= m_line.size() || depth > maximumDepth)
        return -1;
    // The slot is taken before any child is parsed, which puts a container ahead of its contents
    // in the vector and the root at 0.
    const int index = int(m_nodes.size());
    m_nodes.emplace_back();
    const char16_t c = m_line[at].unicode();
    // Filled as a local and copied into its slot at the end: parsing children appends to m_nodes,
    // which may reallocate and would leave a reference to the slot dangling.
    Node node;
    if (c == u'{' || c == u'[') {
        const bool isObject = c == u'{';
        node.kind = isObject ? Kind::Object : Kind::Array;
        ++at;
        at = JSONFields::skipSpace(m_line, at);
        const char16_t close = isObject ? u'}' : u']';
        int last = -1;
        // An empty container keeps `first` at -1. The closing sign is accepted only here and after
        // an element, so "[1,]" fails: after the comma a value is required.
        if (at < m_line.size() && m_line[at] == close) {
            ++at;
        } else {
            while (true) {
                int element = -1;
                if (isObject) {
                    at = JSONFields::skipSpace(m_line, at);
                    if (at >= m_line.size() || m_line[at] != u'"')
                        return -1;
                    // parseString does not touch m_nodes, so the size taken here is still the
                    // key's index when the key is pushed below.
                    element = int(m_nodes.size());
                    Node key;
                    // A key with an escape comes back as EscapedString and is refused, so the raw
                    // text of a stored key is the key itself and can be compared without decoding.
                    if (!parseString(at, key) || key.kind != Kind::String)
                        return -1;
                    // Keys are compared as QJsonObject sorts them only where both orders agree.
                    for (const QChar unit : text(key)) {
                        if (unit.unicode() >= 0x80)
                            return -1;
                    }
                    m_nodes.push_back(key);
                    at = JSONFields::skipSpace(m_line, at);
                    if (at >= m_line.size() || m_line[at] != u':')
                        return -1;
                    ++at;
                    const int value = parseValue(at, depth + 1);
                    if (value < 0)
                        return -1;
                    // Indexed afresh, because parsing the value may have moved the nodes. In
                    // {"a":1,"b":2} the object is node 0, the keys are 1 and 3 and the values 2
                    // and 4; the links run 1 to 2, 2 to 3 and 3 to 4.
                    m_nodes[std::size_t(element)].next = value;
                } else {
                    element = parseValue(at, depth + 1);
                    if (element < 0)
                        return -1;
                }
                // The first element hangs on the container, later ones on their predecessor. In an
                // object a key's `next` is already taken by its value, so the following key is
                // linked from the previous member's value.
                if (last < 0)
                    node.first = element;
                else
                    m_nodes[std::size_t(isObject ? m_nodes[std::size_t(last)].next : last)].next = element;
                last = element;
                at = JSONFields::skipSpace(m_line, at);
                if (at >= m_line.size())
                    return -1;
                if (m_line[at] == close) {
                    ++at;
                    break;
                }
                if (m_line[at] != u',')
                    return -1;
                ++at;
            }
        }
        // Sorting changes `first` in the local node, so it has to come before that node is copied
        // into its slot.
        if (isObject && !sortMembers(node))
            return -1;
    } else if (c == u'"') {
        if (!parseString(at, node))
            return -1;
    } else if (c == u'-' || isDigit(c)) {
        if (!parseNumber(at, node))
            return -1;
    } else if (matches(m_line, at, u"true")) {
        node.kind = Kind::True;
        at += 4;
    } else if (matches(m_line, at, u"false")) {
        node.kind = Kind::False;
        at += 5;
    } else if (matches(m_line, at, u"null")) {
        node.kind = Kind::Null;
        at += 4;
    } else {
        return -1;
    }
    const int next = m_nodes[std::size_t(index)].next;
    m_nodes[std::size_t(index)] = node;
    m_nodes[std::size_t(index)].next = next;
    return index;
}

// `at` points at the opening quote; afterwards past the closing one.
bool JSONLineScan::parseString(qsizetype &at, Node &node) const
{
    const char16_t *const units = reinterpret_cast<const char16_t *>(m_line.data());
    const qsizetype length = m_line.size();
    node.kind = Kind::String;
    // `begin` is the first unit after the opening quote and `end` the index of the closing one.
    // For "ab" with its opening quote at 5 they are 6 and 8, and `at` ends at 9.
    node.begin = ++at;
    while (at < length) {
        const char16_t c = units[at];
        if (c == u'"') {
            node.end = at++;
            return true;
        }
        // QJsonDocument drops a byte-order mark that opens a string: such strings are left to it.
        if (c < 0x20 || c == byteOrderMark)
            return false;
        if (c == u'\\') {
            // One escape marks the whole string, which tells string() that the raw text needs
            // decoding.
            node.kind = Kind::EscapedString;
            if (++at >= length)
                return false;
            switch (units[at]) {
            case u'"':
            case u'\\':
            case u'/':
            case u'b':
            case u'f':
            case u'n':
            case u'r':
            case u't':
                ++at;
                break;
            case u'u': {
                // An escaped surrogate is left to QJsonDocument, whatever its pairing, and so is a
                // byte-order mark (see below).
                const int unit = escapedUnit(m_line, at);
                if (unit < 0 || QChar::isSurrogate(char16_t(unit)) || unit == byteOrderMark)
                    return false;
                // Skips the u and its four digits.
                at += 5;
                break;
            }
            default:
                return false;
            }
            continue;
        }
        // Unescaped surrogates must form a high and low pair and are passed over two units at a
        // time; a lone one refuses the line.
        if (QChar::isSurrogate(c)) {
            if (!QChar::isHighSurrogate(c) || at + 1 >= length || !QChar::isLowSurrogate(units[at + 1]))
                return false;
            at += 2;
            continue;
        }
        ++at;
    }
    // The line ended before the closing quote.
    return false;
}

// Follows JSON's number grammar by hand, since std::from_chars would accept forms JSON does not
// have, then converts the literal. A failure refuses the line.
bool JSONLineScan::parseNumber(qsizetype &at, Node &node) const
{
    const qsizetype start = at;
    const qsizetype length = m_line.size();
    bool whole = true;
    if (m_line[at] == u'-')
        ++at;
    if (at >= length || !isDigit(m_line[at].unicode()))
        return false;
    // A leading zero stands alone: for "01" the number ends after the 0, and the container then
    // refuses the 1.
    if (m_line[at] == u'0')
        ++at;
    else
        while (at < length && isDigit(m_line[at].unicode()))
            ++at;
    if (at < length && m_line[at] == u'.') {
        whole = false;
        if (++at >= length || !isDigit(m_line[at].unicode()))
            return false;
        while (at < length && isDigit(m_line[at].unicode()))
            ++at;
    }
    if (at < length && (m_line[at] == u'e' || m_line[at] == u'E')) {
        whole = false;
        ++at;
        if (at < length && (m_line[at] == u'+' || m_line[at] == u'-'))
            ++at;
        if (at >= length || !isDigit(m_line[at].unicode()))
            return false;
        while (at < length && isDigit(m_line[at].unicode()))
            ++at;
    }
    char digits[64];
    const qsizetype size = at - start;
    // The literal is copied to a fixed buffer because std::from_chars reads char, not UTF-16. One
    // of 64 characters or more is refused.
    if (size >= qsizetype(sizeof digits))
        return false;
    for (qsizetype i = 0; i < size; ++i)
        digits[i] = char(m_line[start + i].unicode());
    node.begin = start;
    node.end = at;
    if (whole) {
        // The sign is not counted. Eighteen digits reach at most 999999999999999999, below 2^63,
        // so the conversion cannot overflow and its result needs no check.
        if (size - (digits[0] == '-' ? 1 : 0) > maximumIntegerDigits)
            return false;
        node.kind = Kind::Integer;
        std::from_chars(digits, digits + size, node.integer);
        return true;
    }
    node.kind = Kind::Double;
    const auto parsed = std::from_chars(digits, digits + size, node.number);
    // A literal out of double's range, such as 1e400, is refused here.
    if (parsed.ec != std::errc() || !std::isfinite(node.number))
        return false;
    // QJsonDocument keeps a whole number as one however it is written ("1e6", "2.0", "-0.0"), when
    // it fits 64 bits: the scan must too, or the stored texts differ ("1e+06" for "1000000").
    constexpr double twoToThe63 = 9223372036854775808.0;
    // The lower bound is included and the upper one is not: -2^63 fits qint64 but 2^63 does not,
    // and converting it would be undefined. So "2.0" becomes the integer 2, while "2.5" stays a
    // double.
    if (node.number >= -twoToThe63 && node.number < twoToThe63 && std::trunc(node.number) == node.number) {
        node.kind = Kind::Integer;
        node.integer = qint64(node.number);
    }
    return true;
}

// Relinks an object's members in the order QJsonObject keeps them; two members with one key
// leave the event to QJsonDocument.
bool JSONLineScan::sortMembers(Node &object)
{
    // m_members is scratch space kept between calls to reuse its memory. Only the part from `base`
    // on belongs to this call, and it is cut off again before returning.
    const std::size_t base = m_members.size();
    // One step goes from a key to its value and from there to the next key.
    for (int key = object.first; key >= 0; key = m_nodes[std::size_t(m_nodes[std::size_t(key)].next)].next)
        m_members.push_back(key);
    const auto begin = m_members.begin() + std::ptrdiff_t(base);
    const auto keyLess = [this](int a, int b) { return text(node(a)) < text(node(b)); };
    if (!std::is_sorted(begin, m_members.end(), keyLess))
        std::sort(begin, m_members.end(), keyLess);
    // Equal keys stand side by side after sorting, so comparing neighbours finds every duplicate.
    bool unique = true;
    for (std::size_t i = base; i + 1 < m_members.size(); ++i) {
        if (text(node(m_members[i])) == text(node(m_members[i + 1])))
            unique = false;
    }
    if (unique) {
        object.first = m_members.size() > base ? m_members[base] : -1;
        // Only the links from values to keys change. For {"b":1,"a":2} the object starts at a, the
        // value 2 leads to b and the value 1 gets -1; without that end its old link back to a
        // would make the walk endless.
        for (std::size_t i = base; i < m_members.size(); ++i) {
            Node &value = m_nodes[std::size_t(m_nodes[std::size_t(m_members[i])].next)];
            value.next = i + 1 < m_members.size() ? m_members[i + 1] : -1;
        }
    }
    m_members.resize(base);
    return unique;
}

QString JSONLineScan::string(const Node &node) const
{
    const QStringView raw = text(node);
    if (node.kind != Kind::EscapedString)
        return raw.toString();
    QString decoded;
    // Decoding never lengthens the text, as an escape of two or six units becomes one.
    decoded.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        // The stretch up to the next escape is taken as it is.
        const qsizetype escapeAt = raw.indexOf(u'\\', i);
        const qsizetype plainEnd = escapeAt < 0 ? raw.size() : escapeAt;
        decoded.append(raw.sliced(i, plainEnd - i));
        i = plainEnd;
        if (i == raw.size())
            break;
        // The scan let through only escapes JSON has.
        const char16_t escape = raw[++i].unicode();
        if (escape == u'u') {
            decoded.append(QChar(char16_t(escapedUnit(raw, i))));
            i += 4;
        } else {
            decoded.append(QChar(char16_t(JSONFields::escapedLetter(escape))));
        }
    }
    return decoded;
}

// Builds nested containers recursively, copying the strings, so the result no longer depends on
// the line's text.
QJsonValue JSONLineScan::value(int index) const
{
    const Node &item = node(index);
    switch (item.kind) {
    case Kind::Null:
        return QJsonValue(QJsonValue::Null);
    case Kind::False:
        return false;
    case Kind::True:
        return true;
    case Kind::Integer:
        // Passed on as a 64-bit integer, so large whole numbers do not lose digits in a double.
        return item.integer;
    case Kind::Double:
        return item.number;
    case Kind::String:
    case Kind::EscapedString:
        return string(item);
    case Kind::Array: {
        QJsonArray array;
        for (int element = item.first; element >= 0; element = node(element).next)
            array.append(value(element));
        return array;
    }
    case Kind::Object: {
        QJsonObject object;
        for (int key = item.first; key >= 0; key = node(node(key).next).next)
            object.insert(text(node(key)), value(node(key).next));
        return object;
    }
    }
    return QJsonValue();
}

// Searches the members one after another. The node must be an object, since the walk takes each
// linked node for a key whose `next` is its value.
int ScannedObject::member(QStringView key) const
{
    for (int at = m_scan->node(m_index).first; at >= 0; at = m_scan->node(m_scan->node(at).next).next) {
        if (m_scan->text(m_scan->node(at)) == key)
            return m_scan->node(at).next;
    }
    return -1;
}

namespace JSONFields {

std::optional<QString> stringField(const ScannedObject &object, QStringView key)
{
    const int index = object.member(key);
    if (index < 0)
        return std::nullopt;
    const JSONLineScan::Node &node = object.scan().node(index);
    switch (node.kind) {
    case JSONLineScan::Kind::String:
    case JSONLineScan::Kind::EscapedString:
        return object.scan().string(node);
    case JSONLineScan::Kind::Integer:
    case JSONLineScan::Kind::Double:
        // Goes through value() and rawJSONText instead of returning the literal, so a number
        // written 1e6 reads as "1000000".
        return rawJSONText(object.scan().value(index));
    default:
        return std::nullopt;
    }
}

std::optional<QString> firstStringField(const ScannedObject &object, std::initializer_list<QStringView> keys)
{
    // An empty string counts as found and ends the search; a missing key, null, a boolean or a
    // container lets the next key try.
    for (const QStringView key : keys) {
        if (std::optional<QString> text = stringField(object, key))
            return text;
    }
    return std::nullopt;
}

} // namespace JSONFields
