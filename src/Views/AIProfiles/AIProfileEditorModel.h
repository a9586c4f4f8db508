#pragma once

#include "Backends/AIProfileAvailability.h"
#include "Models/AIProfile.h"
#include "Views/AIProfiles/AIProfileConfigKeys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AIProfileViewModel;
class MonotonicClock;

// The editor of one AI profile, without widgets: the edit buffer every control reads and writes,
// its delayed save (0.35 s after the last change, on a monotonic clock), the immediate saves of
// switches and Make Default, the provider and model choices, and the save when the editor goes.
// Saves go through AIProfileViewModel::updateProfile; a failed one keeps the buffer, shows the
// failure and is tried again at the next change.
class AIProfileEditorModel : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 saveDelayMilliseconds = 350;
    // The model picker's tag of its "Custom…" entry.
    static inline const QString customModelTag = QStringLiteral("__custom__");

    struct ProviderRow {
        AIBackend backend;
        bool isSelected = false;
    };

    // `profiles` and `clock` must outlive the editor.
    AIProfileEditorModel(AIProfileViewModel &profiles, const AIProfile &profile, const MonotonicClock &clock,
                         QObject *parent = nullptr);
    // Saves what is still pending, in a queued call through the list model.
    ~AIProfileEditorModel() override;

    // The stored copy as the list model holds it, and the edit buffer.
    const AIProfile &profile() const { return m_profile; }
    const AIProfile &edited() const { return m_edited; }
    // A new stored copy of the same profile: the buffer becomes that copy. An equal copy (another
    // profile's reload) changes nothing, so a pending edit stays.
    void setProfile(const AIProfile &profile);

    // Changes the buffer and schedules the delayed save; a change that changes nothing does nothing.
    void edit(const std::function<void(AIProfile &)> &change);
    // The same, then stores the buffer at once (switches).
    void editAndSave(const std::function<void(AIProfile &)> &change);
    bool isSaveScheduled() const { return m_pendingSave; }

    // The provider flag of the buffer ("providerSelected", missing = chosen).
    bool providerSelected() const;
    // The five backends in order, checked only when chosen and equal to the buffer's backend.
    QList<ProviderRow> providerRows() const;
    // The provider menu's action: a first choice marks the provider chosen and closes Advanced;
    // choosing the chosen provider changes nothing. Either way the model follows the catalog.
    void selectBackend(AIBackend backend);
    // Replaces a model the backend's catalog does not list with its default model (or "").
    void reconcileModel(AIBackend backend);

    // The model picker: the catalog's models (recommended ones starred), then "Custom…".
    QList<AIProfileConfigKeys::Choice> modelChoices() const;
    bool isModelCustom() const;
    // The picker's selection: the model's id, or the custom tag.
    QString modelSelection() const;
    void chooseModel(const QString &tag);

    // The Base URL picker's presets, and its choice ("custom" or a preset id).
    QList<ModelCatalog::ServicePreset> baseURLPresets() const;
    void chooseBaseURL(const QString &selection);

    // The system prompt as the editor shows it; "" stores none, anything else is kept as typed.
    QString systemPromptText() const;
    void setSystemPromptText(const QString &text);

    // Stores the buffer, then makes the profile the only default. The flag is set in the buffer
    // only when that write succeeded.
    void makeDefault();
    // Asks the list model to confirm deleting the profile as typed.
    void requestDelete();

    bool advancedExpanded() const { return m_advancedExpanded; }
    void setAdvancedExpanded(bool expanded);

    // The availability message to warn with: only for an unavailable profile.
    std::optional<QString> availabilityWarning() const;
    // The settings a run would refuse because the tool would read their values as options, one
    // sentence each; empty when there are none.
    QString settingWarning() const;
    // The last failed save's text, empty after a successful one.
    QString failure() const { return m_failure; }

    // Saves the buffer at once (the delayed save's end; also callable from the view).
    void saveNow();
    // The editor goes: cancels the delayed save and queues a save of the buffer as it is now. Later
    // calls do nothing.
    void leave();

Q_SIGNALS:
    void editedChanged();
    void advancedExpandedChanged();
    void failureChanged();
    void availabilityChanged();

private:
    void scheduleSave();
    void cancelSave();
    void setFailure(const QString &failure);
    QList<QString> catalogModelIDs() const;

    QPointer<AIProfileViewModel> m_profiles;
    const MonotonicClock &m_clock;
    AIProfile m_profile;
    AIProfile m_edited;
    bool m_pendingSave = false;
    quint64 m_saveGeneration = 0;
    bool m_advancedExpanded = false;
    bool m_left = false;
    QString m_failure;
};
