/*
 * Keeps byte values under text keys in a per-user QSettings file, which the organisation and
 * application names select and fileName() reports for callers.
 */
#pragma once

#include "Services/Settings/SettingsStore.h"

#include <QSettings>

// User defaults in QSettings' native per-user file.
class QSettingsStore final : public SettingsStore {
public:
    QSettingsStore(const QString &organization, const QString &application);

    std::optional<QByteArray> data(const QString &key) const override;
    void setData(const QByteArray &bytes, const QString &key) override;

    QString fileName() const { return m_settings.fileName(); }

private:
    mutable QSettings m_settings;
};
