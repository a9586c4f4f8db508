#pragma once

#include "Models/AppSettings.h"
#include "Services/Sound/TriggerSound.h"

#include <QWidget>

#include <map>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QSpinBox;
class SegmentedPicker;
class SettingsGroup;
class SettingsViewModel;
class SwitchButton;

// The General tab: start at login, notifications, the prompt sidebar, the run limits, the default
// time-out, chaining and the trigger sounds. Every control shows the current settings and hands
// each change to the model; it redraws from the settings whenever they change, wherever from.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT

public:
    GeneralSettingsPage(SettingsViewModel &model, QWidget *parent = nullptr);

    SwitchButton *launchAtLogin() const { return m_launchAtLogin; }
    SwitchButton *failureNotifications() const { return m_notifications; }
    SwitchButton *keepSidebarOpen() const { return m_sidebar; }
    SegmentedPicker *sidebarEdge() const { return m_edge; }
    QSpinBox *concurrency() const { return m_concurrency; }
    QSpinBox *runsPerMinute() const { return m_runsPerMinute; }
    QLineEdit *timeoutField() const { return m_timeout; }
    // The shortest time-outs runs get, whatever the field holds.
    QLabel *timeoutFloors() const { return m_timeoutFloors; }
    SwitchButton *chaining() const { return m_chaining; }
    QWidget *chainDepthBlock() const { return m_depthBlock; }
    QSpinBox *chainDepth() const { return m_depth; }
    SwitchButton *soundSwitch(TriggerSound sound) const { return m_soundSwitches.at(sound); }
    QAbstractButton *sampleButton(TriggerSound sound) const { return m_sampleButtons.at(sound); }

private:
    void buildAppGroup(SettingsGroup *app);
    void show(const AppSettings &settings);
    void commitTimeout();

    SettingsViewModel &m_model;
    SwitchButton *m_launchAtLogin = nullptr;
    SwitchButton *m_notifications = nullptr;
    SwitchButton *m_sidebar = nullptr;
    SegmentedPicker *m_edge = nullptr;
    QSpinBox *m_concurrency = nullptr;
    QSpinBox *m_runsPerMinute = nullptr;
    QLineEdit *m_timeout = nullptr;
    QLabel *m_timeoutFloors = nullptr;
    qint64 m_shownTimeout = -1;
    SwitchButton *m_chaining = nullptr;
    QWidget *m_depthBlock = nullptr;
    QSpinBox *m_depth = nullptr;
    std::map<TriggerSound, SwitchButton *> m_soundSwitches;
    std::map<TriggerSound, QAbstractButton *> m_sampleButtons;
};
