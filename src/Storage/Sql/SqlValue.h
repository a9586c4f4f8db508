#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <variant>

// One value as SQLite stores it: NULL, a 64-bit integer, a double, UTF-8 text or bytes.
// Statement arguments are lists of these; fetched rows hold them with the storage class the
// engine reported, so readers can tell an INTEGER date from a TEXT one.
class SqlValue {
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullopt_t) {}
    SqlValue(int value) : m_value(qint64(value)) {}
    SqlValue(qint64 value) : m_value(value) {}
    SqlValue(bool value) : m_value(qint64(value ? 1 : 0)) {}
    SqlValue(double value) : m_value(value) {}
    SqlValue(const QString &value) : m_value(value) {}
    SqlValue(QString &&value) : m_value(std::move(value)) {}
    // Without this, a string literal would convert to bool.
    SqlValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    SqlValue(const QByteArray &bytes) : m_value(bytes) {}
    // Dates are bound in their stored text form, so comparisons in SQL see what the columns hold;
    // a date that has none (DatabaseDate::isStorable) is NULL.
    SqlValue(const QDateTime &date);
    template <class T> SqlValue(const std::optional<T> &value)
    {
        if (value)
            *this = SqlValue(*value);
    }

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // The stored value when it has exactly this storage class.
    std::optional<qint64> integerValue() const;
    std::optional<double> realValue() const;
    const QString *textValue() const { return std::get_if<QString>(&m_value); }
    const QByteArray *blobValue() const { return std::get_if<QByteArray>(&m_value); }

    // A short readable form for messages ("NULL", 42, 'text', <blob of 3 bytes>).
    QString debugText() const;

    // The integer a REAL stands for when it is a whole number inside the 64-bit range: the one
    // case in which readers take a REAL for an INTEGER without loss.
    static std::optional<qint64> wholeNumber(double real);

    bool operator==(const SqlValue &other) const = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

using SqlArguments = QList<SqlValue>;
