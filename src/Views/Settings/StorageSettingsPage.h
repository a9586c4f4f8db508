#pragma once

#include "Models/AppSettings.h"

#include <QWidget>

class ElidedLabel;
class QPushButton;
class QSpinBox;
class SettingsViewModel;

// The Storage tab: how long run history counts as recent, the default output folder and the purge
// of old runs.
class StorageSettingsPage : public QWidget {
    Q_OBJECT

public:
    StorageSettingsPage(SettingsViewModel &model, QWidget *parent = nullptr);

    QSpinBox *retention() const { return m_retention; }
    ElidedLabel *outputFolder() const { return m_folder; }
    QPushButton *chooseButton() const { return m_choose; }
    QPushButton *clearButton() const { return m_clear; }
    QPushButton *purgeButton() const { return m_purge; }

private:
    void show(const AppSettings &settings);

    SettingsViewModel &m_model;
    QSpinBox *m_retention = nullptr;
    ElidedLabel *m_folder = nullptr;
    QPushButton *m_choose = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_purge = nullptr;
};
