#pragma once

#include "Models/AIProfile.h"
#include "Storage/AIProfileKeyStorage.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/Expected.h"
#include "Views/Contracts/AIProfileViewModelInterface.h"
#include "Views/Presenters/DestructiveConfirmation.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AIProfileAvailabilityService;
class ModelCatalogService;
class NotificationHub;

// The AI profiles screen's model and the one writer of profiles: every stored profile in name
// order, the selection, the list's search text and a pending delete confirmation. One per main
// window, on the GUI thread; repository and keychain calls block until done.
//
// Create and update post aiProfilesDidChange with the profile's id once the list holds the change;
// the main window reloads this model from inside that post. Every failed write is logged once,
// changes nothing in memory and leaves its text in lastFailure until the next successful write.
class AIProfileViewModel : public AIProfileViewModelInterface {
    Q_OBJECT

public:
    // `availability`, `catalog` and `hub` must outlive the model.
    AIProfileViewModel(AIProfileRepository repository, std::shared_ptr<AIProfileKeyStorage> keys,
                       AIProfileAvailabilityService &availability, ModelCatalogService &catalog,
                       NotificationHub &hub, QObject *parent = nullptr);

    const QList<AIProfile> &profiles() const override { return m_profiles; }
    std::optional<QUuid> selectedID() const override { return m_selectedID; }
    // Signals only a change.
    void setSelectedID(const std::optional<QUuid> &id) override;

    QString searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &query);

    const std::optional<DestructiveConfirmation> &pendingDeletion() const { return m_pendingDeletion; }
    void setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation);

    // The text of the last failed write, empty after a successful one.
    QString lastFailure() const { return m_lastFailure; }

    // The profiles whose search text contains the trimmed query (letter case ignored), in list
    // order; all of them for a blank query.
    QList<AIProfile> filteredProfiles() const;
    // What the search looks through: the choice label, name, description, backend label, model
    // and system prompt, joined by single spaces.
    static QString profileSearchText(const AIProfile &profile);

    // Reads every profile (moving typed keys into the keychain on the way); a failed read lists
    // none. A selection no longer listed moves to the first profile; no selection stays none.
    void reload() override;
    // Stores "New Profile" (the default only when the library holds no profile), clears the search,
    // selects it, posts and starts its check. A failed write changes nothing.
    void createProfile() override;
    // Stores an edited copy unless it holds nothing new; the stored default flag always wins. Starts
    // a check when the backend, the executable or a key setting changed. Gives the failure's text.
    Expected<void, QString> updateProfile(const AIProfile &edited);
    // Makes it the only default profile, then reloads. Gives the failure's text.
    Expected<void, QString> makeDefault(const QUuid &id);
    // Deletes the profile (its prompts move to the default profile, its key goes) and drops its row
    // and status; the selection moves to the first profile when it was this one. Posts nothing.
    Expected<void, QString> deleteProfile(const AIProfile &profile);
    // Asks before deleting: replaces pendingDeletion. Its action deletes the profile as it is now,
    // and does nothing once the model is gone.
    void requestDelete(const AIProfile &profile);

    // Replaces the listed copy (or appends) and keeps the list in name order.
    void upsert(const AIProfile &profile);
    // Stable, by raw name under the user's locale with letter case ignored.
    static void sortProfilesByName(QList<AIProfile> &profiles);

    ModelCatalogService &catalog() const { return m_catalog; }
    AIProfileAvailabilityService &availability() const { return m_availability; }

Q_SIGNALS:
    void searchQueryChanged();
    void pendingDeletionChanged();
    void lastFailureChanged();

private:
    void setProfiles(QList<AIProfile> profiles);
    void noteFailure(const char *operation, const QUuid &id, const QString &description);
    void noteSuccess();

    AIProfileRepository m_repository;
    std::shared_ptr<AIProfileKeyStorage> m_keys;
    AIProfileAvailabilityService &m_availability;
    ModelCatalogService &m_catalog;
    NotificationHub &m_hub;

    QList<AIProfile> m_profiles;
    std::optional<QUuid> m_selectedID;
    QString m_searchQuery;
    std::optional<DestructiveConfirmation> m_pendingDeletion;
    QString m_lastFailure;
};
