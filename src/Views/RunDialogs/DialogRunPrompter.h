#pragma once

#include "Services/Execution/RunPrompter.h"

#include <functional>

class QDialog;
class QWidget;
class SettingsStore;

// The run's three questions as modal dialogs: the variables dialog, the profile choice and the
// batch confirmation. Each is brought to the front before it runs its nested event loop; the
// desktop may refuse to move focus, which only leaves it behind another window.
class DialogRunPrompter final : public RunPrompter {
public:
    // The window the dialogs are centred over, asked for each question; none means the
    // application's active window.
    using ParentLookup = std::function<QWidget *()>;

    // `defaults` holds the run-history preference and must outlive the prompter.
    explicit DialogRunPrompter(SettingsStore &defaults, ParentLookup parent = {});

    std::optional<QMap<QString, QString>> variableValues(const QStringList &names,
                                                         const QString &promptName) override;
    std::optional<AIProfile> chooseProfile(const QList<AIProfile> &profiles,
                                           const QString &promptName) override;
    bool confirmBatch(qint64 count) override;

private:
    QWidget *parentWindow() const;

    SettingsStore &m_defaults;
    ParentLookup m_parent;
};
