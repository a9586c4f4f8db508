/*
 * Keeps the profiles, search text, selection and pending deletion in memory and matches them to
 * the repository. Creating, updating and deleting share one order: write to the repository, stop
 * and record the failure if that fails, and only then change the list and bring availability up to
 * date. So the list does not show a change that was not stored. Members are set before their
 * signal is emitted, so a slot reads the new value. Deleting from the screen takes two steps:
 * requestDelete publishes a question, and its action calls deleteProfile.
 */
#include "Views/AIProfiles/AIProfileViewModel.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Services/Shell/NotificationHub.h"
#include "Utilities/AppLog.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/AIProfiles/AIProfileWording.h"

#include <QCollator>
#include <QDateTime>
#include <QLocale>
#include <QPointer>
#include <QStringList>

#include <algorithm>

namespace {

// The settings whose change can make a profile runnable or not.
bool needsRecheck(const AIProfile &before, const AIProfile &after)
{
    if (before.backend != after.backend)
        return true;
    // Values are compared without surrounding blanks, so a space typed after a path does not start
    // a new check. Edits to the name, model or prompt fall through to false.
    for (const char *key : {"executablePath", "apiKeyEnv", "apiKey", "apiKeyRef"}) {
        const QString name = QString::fromLatin1(key);
        if (UnicodeText::trimmed(before.config.value(name)) != UnicodeText::trimmed(after.config.value(name)))
            return true;
    }
    return false;
}

} // namespace

// The availability service, catalog and hub are held by reference and must outlive this object.
// The key storage is shared and the repository is moved in.
AIProfileViewModel::AIProfileViewModel(AIProfileRepository repository,
                                       std::shared_ptr<AIProfileKeyStorage> keys,
                                       AIProfileAvailabilityService &availability,
                                       ModelCatalogService &catalog, NotificationHub &hub, QObject *parent)
    : AIProfileViewModelInterface(parent), m_repository(std::move(repository)), m_keys(std::move(keys)),
      m_availability(availability), m_catalog(catalog), m_hub(hub)
{
}

// The early return stops a loop between list and model, where showing a selection might report the
// same selection back. The id is not checked against the list.
void AIProfileViewModel::setSelectedID(const std::optional<QUuid> &id)
{
    if (id == m_selectedID)
        return;
    m_selectedID = id;
    Q_EMIT selectedIDChanged();
}

// Compares the text as typed, so going from "gpt" to "gpt " still signals, although
// filteredProfiles trims it and finds the same profiles.
void AIProfileViewModel::setSearchQuery(const QString &query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT searchQueryChanged();
}

// Only clearing an already empty question is silent. Each new question is signalled without
// comparing it to the one before, so a second request replaces the first.
void AIProfileViewModel::setPendingDeletion(const std::optional<DestructiveConfirmation> &confirmation)
{
    if (!confirmation && !m_pendingDeletion)
        return;
    m_pendingDeletion = confirmation;
    Q_EMIT pendingDeletionChanged();
}

// Joins the fields with single spaces, so a query can match across two of them: name "Fast" and
// description "drafts" are found by "fast drafts".
QString AIProfileViewModel::profileSearchText(const AIProfile &profile)
{
    return QStringList{profile.choiceLabel(),  profile.name,  profile.description,
                       label(profile.backend), profile.model, profile.systemPrompt.value_or(QString())}
        .join(u' ');
}

// The query is matched as one piece, not word by word, so "drafts fast" would miss that same
// profile. The result keeps the order of the full list.
QList<AIProfile> AIProfileViewModel::filteredProfiles() const
{
    const QString query = UnicodeText::trimmed(m_searchQuery);
    if (query.isEmpty())
        return m_profiles;
    QList<AIProfile> result;
    for (const AIProfile &profile : m_profiles)
        if (profileSearchText(profile).contains(query, Qt::CaseInsensitive))
            result.append(profile);
    return result;
}

// Sorts by the system locale's rules, ignoring case. The stable sort leaves names that compare
// equal, such as "Work" and "work", in their earlier order, so they do not swap places after a
// save.
void AIProfileViewModel::sortProfilesByName(QList<AIProfile> &profiles)
{
    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(profiles.begin(), profiles.end(), [&collator](const AIProfile &a, const AIProfile &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

// Signals on every call, even when the new list equals the old one.
void AIProfileViewModel::setProfiles(QList<AIProfile> profiles)
{
    m_profiles = std::move(profiles);
    Q_EMIT profilesChanged();
}

// Works on a copy, so listeners get one signal for a list that is already sorted. A replaced
// profile is sorted again too, since its name may have changed.
void AIProfileViewModel::upsert(const AIProfile &profile)
{
    QList<AIProfile> profiles = m_profiles;
    const auto found = std::find_if(profiles.begin(), profiles.end(),
                                    [&profile](const AIProfile &listed) { return listed.id == profile.id; });
    if (found != profiles.end())
        *found = profile;
    else
        profiles.append(profile);
    sortProfilesByName(profiles);
    setProfiles(std::move(profiles));
}

void AIProfileViewModel::noteFailure(const char *operation, const QUuid &id, const QString &description)
{
    // The id and the database's own text only: a profile's settings may hold a key.
    AppLog::error(AppLog::storage(), "AI profiles: %1 of %2 failed: %3", QString::fromLatin1(operation),
                  UuidText::format(id), description);
    // A repeated failure is logged each time but signalled once, until a success clears the text
    // or a different message arrives.
    if (m_lastFailure == description)
        return;
    m_lastFailure = description;
    Q_EMIT lastFailureChanged();
}

void AIProfileViewModel::noteSuccess()
{
    if (m_lastFailure.isEmpty())
        return;
    m_lastFailure.clear();
    Q_EMIT lastFailureChanged();
}

void AIProfileViewModel::reload()
{
    auto read = m_repository.fetchAllAIProfiles();
    if (!read)
        AppLog::error(AppLog::storage(), "AI profiles: reading the profiles failed: %1",
                      read.error().description());
    // A failed read empties the list, and the steps below then drop the selection as well. An
    // empty list in memory is therefore no proof of an empty library.
    setProfiles(read ? *read : QList<AIProfile>());
    if (!m_selectedID)
        return;
    const QUuid selected = *m_selectedID;
    if (std::any_of(m_profiles.cbegin(), m_profiles.cend(),
                    [&selected](const AIProfile &profile) { return profile.id == selected; }))
        return;
    // The selected profile is gone, so the first one in the order the repository returned takes
    // over, or none when the list is empty.
    setSelectedID(m_profiles.isEmpty() ? std::nullopt : std::optional<QUuid>(m_profiles.first().id));
}

void AIProfileViewModel::createProfile()
{
    // The first profile becomes the default only when the library itself holds none: after a failed
    // read the list in memory is empty although the library is not.
    const auto stored = m_repository.fetchAllAIProfiles();
    const bool firstProfile = stored && stored->isEmpty();

    const QDateTime now = QDateTime::currentDateTimeUtc();
    AIProfile profile;
    profile.id = QUuid::createUuid();
    profile.name = QStringLiteral("New Profile");
    profile.backend = AIBackend::claudeCLI;
    // Marks the backend set above as not yet chosen by the user; the list reads this through
    // providerSelected.
    profile.config.insert(QStringLiteral("providerSelected"), QStringLiteral("false"));
    profile.isDefault = firstProfile;
    profile.createdAt = now;
    profile.updatedAt = now;

    AIProfile toStore = m_keys->storingAPIKeyInKeychain(profile);
    toStore.updatedAt = QDateTime::currentDateTimeUtc();
    // Returning here leaves search, list and selection as they were.
    if (auto saved = m_repository.saveProfile(toStore); !saved) {
        noteFailure("creating", profile.id, saved.error().description());
        return;
    }
    if (firstProfile) {
        // The row already carries the flag; this only clears it on any profile stored meanwhile.
        if (auto made = m_repository.makeDefaultProfile(profile.id); !made)
            AppLog::error(AppLog::storage(), "AI profiles: making %1 the default failed: %2",
                          UuidText::format(profile.id), made.error().description());
    }
    noteSuccess();
    // The order matters. An active search could hide the new row, so it is cleared first, and the
    // profile must be in the list before the selection points to it.
    setSearchQuery(QString());
    upsert(profile);
    setSelectedID(profile.id);
    m_hub.post(NotificationHub::aiProfilesDidChange, profile.id);
    m_availability.refresh(profile);
}

Expected<void, QString> AIProfileViewModel::updateProfile(const AIProfile &edited)
{
    std::optional<AIProfile> stored;
    // The copy in memory is preferred. The repository is asked only when the profile is not
    // listed, which can happen after a failed reload.
    for (const AIProfile &listed : m_profiles) {
        if (listed.id == edited.id) {
            stored = listed;
            break;
        }
    }
    if (!stored) {
        auto read = m_repository.fetchProfile(edited.id);
        if (read)
            stored = *read;
    }
    // Reports success without writing. This covers an edit that changes nothing, and a profile
    // found in neither place, so a late save from an editor does not bring back a deleted profile.
    if (!stored || isSameProfileContent(*stored, edited))
        return {};

    AIProfile update = m_keys->storingAPIKeyInKeychain(edited);
    // The editor's copy may predate a change of default. Keeping the listed flag means that an
    // ordinary save cannot move the default; makeDefault does that.
    update.isDefault = stored->isDefault;
    update.updatedAt = QDateTime::currentDateTimeUtc();
    if (auto saved = m_repository.saveProfile(update); !saved) {
        const QString description = saved.error().description();
        noteFailure("saving", edited.id, description);
        return unexpected(description);
    }
    noteSuccess();
    // Compares with what was saved rather than with what was edited, because moving a key into the
    // Keychain can change the settings that decide this.
    const bool recheck = needsRecheck(*stored, update);
    upsert(update);
    // The main window reloads this model from inside the post; `update` is a copy of our own.
    m_hub.post(NotificationHub::aiProfilesDidChange, update.id);
    if (recheck)
        m_availability.refresh(update);
    return {};
}

Expected<void, QString> AIProfileViewModel::makeDefault(const QUuid &id)
{
    if (auto made = m_repository.makeDefaultProfile(id); !made) {
        const QString description = made.error().description();
        noteFailure("making the default", id, description);
        return unexpected(description);
    }
    noteSuccess();
    // Making one profile the default also takes the flag from another, so the whole list is read
    // again instead of patching one entry.
    reload();
    return {};
}

Expected<void, QString> AIProfileViewModel::deleteProfile(const AIProfile &profile)
{
    // The repository re-points the prompts and deletes the stored key after its commit.
    if (auto deleted = m_repository.deleteProfile(profile.id); !deleted) {
        const QString description = deleted.error().description();
        noteFailure("deleting", profile.id, description);
        return unexpected(description);
    }
    noteSuccess();
    QList<AIProfile> remaining = m_profiles;
    remaining.removeIf([&profile](const AIProfile &listed) { return listed.id == profile.id; });
    setProfiles(std::move(remaining));
    // Runs after the list has shrunk, so first() cannot be the deleted profile. With A, B and C
    // listed and B selected, deleting B selects A, while deleting C leaves B selected.
    if (m_selectedID == profile.id)
        setSelectedID(m_profiles.isEmpty() ? std::nullopt : std::optional<QUuid>(m_profiles.first().id));
    m_availability.removeStatus(profile.id);
    return {};
}

// Deletes nothing itself; it only prepares the question and the action that confirming it will
// run.
void AIProfileViewModel::requestDelete(const AIProfile &profile)
{
    // Stays empty when the read fails. The question is still asked, and deletionImpactMessage has
    // to word it without the figures.
    std::optional<AIProfileRepository::DeletionImpact> impact;
    if (auto read = m_repository.deletionImpact(profile.id))
        impact = *read;
    else
        AppLog::error(AppLog::storage(), "AI profiles: reading what deleting %1 affects failed: %2",
                      UuidText::format(profile.id), read.error().description());
    // The confirmation may outlive this object; the guarded pointer then turns null and the action
    // does nothing. The profile is captured by value, so a later change of list or selection
    // cannot redirect the deletion. The result is dropped because deleteProfile has already
    // recorded any failure.
    const QPointer<AIProfileViewModel> model(this);
    setPendingDeletion(DestructiveConfirmation{
        QUuid::createUuid(), QStringLiteral("Delete ") + profile.name + u'?',
        deletionImpactMessage(profile, impact), QStringLiteral("Delete Profile"), [model, profile] {
            if (model)
                (void)model->deleteProfile(profile);
        }});
}
