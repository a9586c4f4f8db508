/*
 * Helpers that parse JSON, recover the written order of its keys, which QJsonObject loses by
 * sorting them, and make UTC times from milliseconds.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

// Small helpers shared by the record tests.
namespace JsonTestSupport {

// Bad text, or a document that is not an object, aborts the whole test program, so callers need no
// check.
inline QJsonObject parseObject(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return document.object();
}

// The keys of the outermost object, in written order; keys of nested objects are skipped.
inline QStringList topLevelKeys(const QByteArray &json)
{
    QStringList keys;
    int depth = 0;
    for (qsizetype i = 0; i < json.size(); ++i) {
        const char c = json.at(i);
        if (c == '"') {
            qsizetype end = i + 1;
            // A backslash skips the next character too, so the quote in "a\"b" does not end the
            // string.
            while (end < json.size() && json.at(end) != '"')
                end += json.at(end) == '\\' ? 2 : 1;
            qsizetype next = end + 1;
            while (next < json.size() && json.at(next) == ' ')
                ++next;
            // A string counts as a key when a colon follows, with blanks allowed between; string
            // values fail that test.
            if (depth == 1 && next < json.size() && json.at(next) == ':')
                keys << QString::fromUtf8(json.mid(i + 1, end - i - 1));
            i = end;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return keys;
}

inline QDateTime at(qint64 msecs)
{
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

} // namespace JsonTestSupport
