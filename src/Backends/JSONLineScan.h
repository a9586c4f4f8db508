#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <optional>
#include <vector>

// One JSON Lines event read straight from the output's text, without QJsonDocument: no UTF-8
// round trip, no parsed copy of each string. It takes only the common form of an event (an object,
// plain ASCII keys without escapes and none twice, numbers that read back exactly, no lone
// surrogate, moderate nesting) and refuses everything else, which the caller then hands to
// QJsonDocument, so that what it reads always means what QJsonDocument would make of it.
class JSONLineScan {
public:
    enum class Kind : quint8 { Null, False, True, Integer, Double, String, EscapedString, Array, Object };

    struct Node {
        Kind kind = Kind::Null;
        qsizetype begin = 0; // strings: the text between the quotes; numbers: the literal
        qsizetype end = 0;
        int next = -1;  // the next element; in an object, a key's next is its value
        int first = -1; // a container's first element (objects: keys in sorted order)
        qint64 integer = 0;
        double number = 0;
    };

    // True when `line` is one object in the common form; the scan then holds it until the next read.
    bool read(QStringView line);

    const Node &node(int index) const { return m_nodes[std::size_t(index)]; }
    QStringView text(const Node &node) const { return m_line.sliced(node.begin, node.end - node.begin); }
    // A string node's value, its escapes resolved.
    QString string(const Node &node) const;
    // Any node as the value QJsonDocument would have made of it.
    QJsonValue value(int index) const;

private:
    int parseValue(qsizetype &at, int depth);
    bool parseString(qsizetype &at, Node &node) const;
    bool parseNumber(qsizetype &at, Node &node) const;
    bool sortMembers(Node &object);

    QStringView m_line;
    std::vector<Node> m_nodes;
    std::vector<int> m_members;
};

// An object of a scan, read with the same leniency as the QJsonObject readers in JSONFields.
class ScannedObject {
public:
    ScannedObject(const JSONLineScan &scan, int index) : m_scan(&scan), m_index(index) {}
    const JSONLineScan &scan() const { return *m_scan; }
    int index() const { return m_index; }
    // The value node of `key`, or -1.
    int member(QStringView key) const;

private:
    const JSONLineScan *m_scan;
    int m_index;
};

namespace JSONFields {
std::optional<QString> stringField(const ScannedObject &object, QStringView key);
std::optional<QString> firstStringField(const ScannedObject &object, std::initializer_list<QStringView> keys);
} // namespace JSONFields
