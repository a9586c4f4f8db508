// Stand-ins for the outside world of the benchmarks that run the execution service: they keep the
// measured figures to the application's own work.
#pragma once

#include "Backends/AIBackendAdapter.h"
#include "Services/Execution/TriggerRunStarter.h"
#include "Services/Settings/SettingsStore.h"
#include "Utilities/KeychainStore.h"

#include <QHash>

#include <atomic>
#include <memory>

namespace bench {

class MemoryDefaults final : public SettingsStore {
public:
    std::optional<QByteArray> data(const QString &key) const override
    {
        const auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
    }
    void setData(const QByteArray &bytes, const QString &key) override { m_values.insert(key, bytes); }

private:
    QHash<QString, QByteArray> m_values;
};

class NoKeychain final : public KeychainStore {
public:
    Expected<std::optional<QString>, KeychainStoreError> read(const QString &, const QString &) override
    {
        return std::optional<QString>();
    }
    Expected<void, KeychainStoreError> save(const QString &, const QString &, const QString &, bool) override
    {
        return {};
    }
    Expected<void, KeychainStoreError> remove(const QString &, const QString &) override { return {}; }
};

// Answers every run at once with an empty result.
class InstantAdapter final : public AIBackendAdapter {
public:
    AIBackend backend() const override { return AIBackend::claudeCLI; }
    Expected<RunResult, BackendFailure> run(const RunRequest &, const CancellationToken &) const override
    {
        return RunResult{};
    }
};

// The graph's starter of a firing's runs, counting the firings.
class CountingTriggerStarter final : public TriggerRunStarter {
public:
    explicit CountingTriggerStarter(std::unique_ptr<TriggerRunStarter> real) : m_real(std::move(real)) {}
    Question startTriggeredRuns(const Prompt &prompt, const QString &inputText,
                                const QList<InputAsset> &inputs, const QUuid &triggerID,
                                const QString &triggerName, RunStartReads &shared) override
    {
        ++firings;
        return m_real->startTriggeredRuns(prompt, inputText, inputs, triggerID, triggerName, shared);
    }
    std::atomic<int> firings = 0;

private:
    std::unique_ptr<TriggerRunStarter> m_real;
};

} // namespace bench
