#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

// The calls in order, such as "runs.select X" or "demo.handleProfileNamed Writer".
class CallLog {
public:
    void add(const QString &call) { calls.append(call); }
    void name(const QUuid &id, const QString &name) { m_names.insert(id, name); }
    QString nameOf(const std::optional<QUuid> &id) const
    {
        if (!id || id->isNull())
            return QStringLiteral("none");
        return m_names.value(*id, QStringLiteral("?"));
    }
    // The calls since the last take, and a fresh start.
    QStringList take() { return std::exchange(calls, {}); }

    QStringList calls;

private:
    QHash<QUuid, QString> m_names;
};
