/*
 * Keeps two copies of a profile, the stored one and the buffer that controls change, and carries
 * the buffer to the list model. A change that goes through edit emits editedChanged and restarts a
 * delayed save, and saveNow hands the buffer to updateProfile and keeps the error text. A
 * generation number and a pending flag turn outdated timer callbacks into no-ops. Once leave has
 * run, setProfile, edit and makeDefault do nothing, and the final buffer travels in a queued call.
 */
#include "Views/AIProfiles/AIProfileEditorModel.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Backends/CLISettingCheck.h"
#include "Backends/ModelCatalogService.h"
#include "Utilities/MonotonicClock.h"
#include "Views/AIProfiles/AIProfileViewModel.h"
#include "Views/Editing/WorkingCopyEdit.h"

#include <QMetaObject>

#include <array>

namespace {

// The order here is the order of the rows in providerRows.
constexpr std::array backends{AIBackend::claudeCLI, AIBackend::codexCLI, AIBackend::geminiCLI,
                              AIBackend::opencodeCLI, AIBackend::openAICompatibleAPI};

} // namespace

AIProfileEditorModel::AIProfileEditorModel(AIProfileViewModel &profiles, const AIProfile &profile,
                                           const MonotonicClock &clock, QObject *parent)
    : QObject(parent), m_profiles(&profiles), m_clock(clock), m_profile(profile), m_edited(profile)
{
    connect(&profiles.availability(), &AIProfileAvailabilityService::statusesChanged, this,
            &AIProfileEditorModel::availabilityChanged);
}

AIProfileEditorModel::~AIProfileEditorModel()
{
    leave();
}

void AIProfileEditorModel::setProfile(const AIProfile &profile)
{
    if (m_left || profile.id != m_profile.id || profile == m_profile)
        return;
    // The stored copy is replaced even when the buffer already equals it, as when this model's own
    // save comes back. Listeners hear of it only if the buffer has to change too.
    m_profile = profile;
    if (m_edited == profile)
        return;
    m_edited = profile;
    Q_EMIT editedChanged();
    // Scheduling again raises the generation, so a timer started for the values just replaced no
    // longer saves.
    scheduleSave();
}

void AIProfileEditorModel::edit(const std::function<void(AIProfile &)> &change)
{
    if (m_left || !applyWorkingCopyEdit(m_edited, change))
        return;
    Q_EMIT editedChanged();
    scheduleSave();
}

void AIProfileEditorModel::editAndSave(const std::function<void(AIProfile &)> &change)
{
    if (m_left)
        return;
    // Drops the running delay; edit may start a new one, which saveNow cancels again. saveNow runs
    // even when the change altered nothing, so text typed just before is stored as well.
    cancelSave();
    edit(change);
    saveNow();
}

void AIProfileEditorModel::scheduleSave()
{
    m_pendingSave = true;
    // Two edits 100 ms apart take generations 1 and 2: the callback at 350 ms finds 2 and returns,
    // and the one at 450 ms saves.
    const quint64 generation = ++m_saveGeneration;
    m_clock.callAt(m_clock.monotonicMilliseconds() + saveDelayMilliseconds, this, [this, generation] {
        if (generation == m_saveGeneration && m_pendingSave)
            saveNow();
    });
}

void AIProfileEditorModel::cancelSave()
{
    m_pendingSave = false;
    ++m_saveGeneration;
}

void AIProfileEditorModel::saveNow()
{
    // Cancelled before the update and not after it, because setProfile may schedule a new save
    // during the update and that one must survive.
    cancelSave();
    if (!m_profiles)
        return;
    // The list model may hand the stored copy back from inside this call (setProfile).
    const AIProfile buffer = m_edited;
    const auto saved = m_profiles->updateProfile(buffer);
    setFailure(saved ? QString() : saved.error());
}

void AIProfileEditorModel::setFailure(const QString &failure)
{
    if (failure == m_failure)
        return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

bool AIProfileEditorModel::providerSelected() const
{
    return m_edited.providerSelected();
}

QList<AIProfileEditorModel::ProviderRow> AIProfileEditorModel::providerRows() const
{
    QList<ProviderRow> rows;
    const bool chosen = providerSelected();
    for (AIBackend backend : backends)
        rows.append({backend, chosen && m_edited.backend == backend});
    return rows;
}

void AIProfileEditorModel::selectBackend(AIBackend backend)
{
    const bool wasChosen = providerSelected();
    if (wasChosen && m_edited.backend == backend)
        return;
    edit([backend](AIProfile &profile) {
        profile.backend = backend;
        profile.config.insert(AIProfileConfigKeys::providerSelected, QStringLiteral("true"));
    });
    // This is a separate edit, so listeners can see the new backend with the old model for a
    // moment. It restarts the delay, so one delayed save covers both changes.
    reconcileModel(backend);
    if (!wasChosen)
        setAdvancedExpanded(false);
}

QList<QString> AIProfileEditorModel::catalogModelIDs() const
{
    QList<QString> ids;
    if (m_profiles)
        for (const ModelCatalog::ModelInfo &model : m_profiles->catalog().models(m_edited.backend))
            ids.append(model.id);
    return ids;
}

void AIProfileEditorModel::reconcileModel(AIBackend backend)
{
    if (!m_profiles)
        return;
    const ModelCatalogService &catalog = m_profiles->catalog();
    // A listed model is kept, for example when both backends offer the same id. An empty model
    // does not count as listed and gets the default.
    for (const ModelCatalog::ModelInfo &model : catalog.models(backend))
        if (!m_edited.model.isEmpty() && model.id == m_edited.model)
            return;
    const QString fallback = catalog.defaultModel(backend).value_or(QString());
    edit([&fallback](AIProfile &profile) { profile.model = fallback; });
}

QList<AIProfileConfigKeys::Choice> AIProfileEditorModel::modelChoices() const
{
    QList<AIProfileConfigKeys::Choice> choices;
    if (m_profiles)
        for (const ModelCatalog::ModelInfo &model : m_profiles->catalog().models(m_edited.backend))
            choices.append(
                {model.recommended ? model.displayName + QStringLiteral("  \u2605") : model.displayName,
                 model.id});
    choices.append({QStringLiteral("Custom\u2026"), customModelTag});
    return choices;
}

bool AIProfileEditorModel::isModelCustom() const
{
    return m_edited.model.isEmpty() || !catalogModelIDs().contains(m_edited.model);
}

QString AIProfileEditorModel::modelSelection() const
{
    return isModelCustom() ? customModelTag : m_edited.model;
}

void AIProfileEditorModel::chooseModel(const QString &tag)
{
    if (tag == customModelTag) {
        // Clearing the model makes isModelCustom true and so opens the ID field. An id that is
        // already custom stays, so picking Custom again loses nothing.
        if (!isModelCustom())
            edit([](AIProfile &profile) { profile.model.clear(); });
        return;
    }
    edit([&tag](AIProfile &profile) { profile.model = tag; });
}

QList<ModelCatalog::ServicePreset> AIProfileEditorModel::baseURLPresets() const
{
    return m_profiles ? AIProfileConfigKeys::servicePresetChoices(m_profiles->catalog())
                      : QList<ModelCatalog::ServicePreset>();
}

void AIProfileEditorModel::chooseBaseURL(const QString &selection)
{
    const QList<ModelCatalog::ServicePreset> presets = baseURLPresets();
    edit(
        [&](AIProfile &profile) { AIProfileConfigKeys::applyBaseURLSelection(profile, selection, presets); });
}

QString AIProfileEditorModel::systemPromptText() const
{
    return m_edited.systemPrompt.value_or(QString());
}

void AIProfileEditorModel::setSystemPromptText(const QString &text)
{
    edit([&text](AIProfile &profile) {
        profile.systemPrompt = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
    });
}

void AIProfileEditorModel::makeDefault()
{
    if (m_edited.isDefault || !m_profiles || m_left)
        return;
    saveNow();
    const auto made = m_profiles->makeDefault(m_edited.id);
    if (!made) {
        setFailure(made.error());
        return;
    }
    setFailure(QString());
    // The list model may already have delivered the flagged copy through setProfile. Otherwise the
    // flag is set here without scheduling a save, since it has just been stored.
    if (!m_edited.isDefault) {
        m_edited.isDefault = true;
        Q_EMIT editedChanged();
    }
}

void AIProfileEditorModel::requestDelete()
{
    if (m_profiles)
        m_profiles->requestDelete(m_edited);
}

void AIProfileEditorModel::setAdvancedExpanded(bool expanded)
{
    if (expanded == m_advancedExpanded)
        return;
    m_advancedExpanded = expanded;
    Q_EMIT advancedExpandedChanged();
}

std::optional<QString> AIProfileEditorModel::availabilityWarning() const
{
    if (!m_profiles)
        return std::nullopt;
    const AIProfileAvailability status = m_profiles->availability().status(m_edited.id);
    return status.isUnavailable() ? std::optional<QString>(status.message) : std::nullopt;
}

QString AIProfileEditorModel::settingWarning() const
{
    return CLISettingCheck::refusedSettings(m_edited).join(u'\n');
}

void AIProfileEditorModel::leave()
{
    if (m_left)
        return;
    // Set first, so the destructor's call does nothing when the view has already called leave.
    m_left = true;
    cancelSave();
    if (!m_profiles)
        return;
    // Never from here directly: the editor may go inside the list model's own change (a reload or
    // a delete), and a deleted profile must find no stored copy when this runs.
    QMetaObject::invokeMethod(
        m_profiles.data(),
        [profiles = m_profiles, buffer = m_edited] {
            // The closure holds its own copy of the buffer and a guarded pointer, so it does not
            // need this object, which may be gone by then. The list model is the call's context,
            // so the call is dropped if that model is destroyed first.
            if (profiles)
                (void)profiles->updateProfile(buffer);
        },
        Qt::QueuedConnection);
}
