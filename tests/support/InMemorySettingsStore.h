#pragma once

#include "Services/Settings/SettingsStore.h"

#include <QHash>
#include <QList>
#include <QPair>

// User defaults in memory that remembers every write, so tests can tell "wrote nothing" from
// "wrote the same bytes again". Header-only: tests that include it link vc_services anyway.
class InMemorySettingsStore final : public SettingsStore {
public:
    std::optional<QByteArray> data(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        if (it == m_values.constEnd())
            return std::nullopt;
        return it.value();
    }

    void setData(const QByteArray &bytes, const QString &key) override
    {
        m_values.insert(key, bytes);
        m_writes.append({key, bytes});
    }

    // Stores a value without counting it as a write, as an earlier run would have left it.
    void preset(const QString &key, const QByteArray &bytes) { m_values.insert(key, bytes); }

    // Every write in order, as (key, bytes).
    const QList<QPair<QString, QByteArray>> &writes() const { return m_writes; }
    int writeCount(const QString &key) const
    {
        int count = 0;
        for (const auto &write : m_writes)
            count += write.first == key ? 1 : 0;
        return count;
    }

private:
    QHash<QString, QByteArray> m_values;
    QList<QPair<QString, QByteArray>> m_writes;
};
