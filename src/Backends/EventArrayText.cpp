#include "Backends/EventArrayText.h"

#include <QJsonDocument>

#include <algorithm>

EventArrayText::EventArrayText(qsizetype expectedLength)
{
    m_text.reserve(std::max<qsizetype>(expectedLength, 2));
}

void EventArrayText::appendUtf8(QByteArrayView bytes)
{
    // A UTF-8 text never has more UTF-16 units than bytes.
    const qsizetype needed = m_length + bytes.size();
    if (needed > m_text.size())
        m_text.resize(std::max(needed, m_text.size() + m_text.size() / 2));
    QChar *const end = m_decoder.appendToBuffer(m_text.data() + m_length, bytes);
    m_length = end - m_text.constData();
}

void EventArrayText::append(const QJsonObject &event)
{
    // QJsonObject keeps its keys sorted, so the compact form is the sorted form.
    appendUtf8(m_count++ == 0 ? QByteArrayView("[") : QByteArrayView(","));
    appendUtf8(QJsonDocument(event).toJson(QJsonDocument::Compact));
}

QString EventArrayText::take()
{
    appendUtf8(m_count == 0 ? QByteArrayView("[]") : QByteArrayView("]"));
    m_text.truncate(m_length);
    m_length = 0;
    m_count = 0;
    return std::exchange(m_text, QString());
}
