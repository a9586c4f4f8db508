/*
 * Works out which AI profile to show for the prompt being edited and writes a new choice back to
 * it. The choice is not kept here: each read goes to the working copy's edited fields, each write
 * through its edit, and the picker's open flag is the only state of its own. A choice travels as
 * text, either a profile id or chooseAtRuntimeValue, which chooseProfile produces and
 * setProfileSelection takes apart. Signals of the working copy and the availability service are
 * passed on as changed.
 */
#include "Views/PromptEditor/PromptProfileSelection.h"

#include "Backends/AIProfileAvailabilityService.h"
#include "Utilities/UnicodeText.h"
#include "Utilities/UuidText.h"
#include "Views/PromptEditor/PromptWorkingCopy.h"

PromptProfileSelection::PromptProfileSelection(PromptWorkingCopy &copy,
                                               AIProfileAvailabilityService *availability, QObject *parent)
    : QObject(parent), m_copy(copy), m_availability(availability)
{
    connect(&m_copy, &PromptWorkingCopy::editedChanged, this, &PromptProfileSelection::changed);
    connect(&m_copy, &PromptWorkingCopy::promptLoaded, this, &PromptProfileSelection::changed);
    if (m_availability)
        connect(m_availability, &AIProfileAvailabilityService::statusesChanged, this,
                &PromptProfileSelection::changed);
}

const QList<AIProfile> &PromptProfileSelection::profiles() const
{
    return m_copy.profiles();
}

std::optional<AIProfile> PromptProfileSelection::selectedProfile() const
{
    const Prompt &prompt = m_copy.editedFields();
    if (prompt.aiProfileMode == AIProfileMode::chooseAtRuntime)
        return std::nullopt;
    const QList<AIProfile> &list = profiles();
    // A stored id may match nothing in the list. With profiles A and B, B being the default, and
    // an id of neither, the loop ends without a match and B is returned below; with no default it
    // is A.
    if (prompt.defaultAIProfileID) {
        for (const AIProfile &profile : list) {
            if (profile.id == *prompt.defaultAIProfileID)
                return profile;
        }
    }
    // Show what a run would take: the library's default profile first, as the run resolves it.
    for (const AIProfile &profile : list) {
        if (profile.isDefault)
            return profile;
    }
    if (list.isEmpty())
        return std::nullopt;
    return list.first();
}

// The id may be that of a fallback, so passing this text back to setProfileSelection would store a
// profile the user never chose.
QString PromptProfileSelection::profileSelection() const
{
    if (const std::optional<AIProfile> shown = selectedProfile())
        return UuidText::format(shown->id);
    return QString::fromLatin1(chooseAtRuntimeValue);
}

// The id is not looked up in profiles(): any text that parses is stored, and selectedProfile falls
// back if no profile has it.
void PromptProfileSelection::setProfileSelection(const QString &selection)
{
    if (selection == QLatin1String(chooseAtRuntimeValue)) {
        m_copy.edit([](Prompt &prompt) {
            prompt.aiProfileMode = AIProfileMode::chooseAtRuntime;
            prompt.defaultAIProfileID = std::nullopt;
        });
    } else if (const std::optional<QUuid> id = UuidText::parse(selection)) {
        m_copy.edit([&](Prompt &prompt) {
            prompt.aiProfileMode = AIProfileMode::fixed;
            prompt.defaultAIProfileID = *id;
        });
    } else {
        // Nothing to change; the edit still goes through so the save debounce restarts as for any
        // choice.
        m_copy.edit([](Prompt &) {});
    }
}

// Compares with the stored id, not with selectedProfile. In fixed mode without an id the default
// profile is shown, yet no row is marked, as an empty optional equals no id.
bool PromptProfileSelection::isProfileSelected(const std::optional<AIProfile> &profile) const
{
    const Prompt &prompt = m_copy.editedFields();
    if (!profile)
        return prompt.aiProfileMode == AIProfileMode::chooseAtRuntime;
    return prompt.aiProfileMode == AIProfileMode::fixed && prompt.defaultAIProfileID == profile->id;
}

void PromptProfileSelection::chooseProfile(const std::optional<AIProfile> &profile)
{
    setProfileSelection(profile ? UuidText::format(profile->id) : QString::fromLatin1(chooseAtRuntimeValue));
    setShowProfilePicker(false);
}

QString PromptProfileSelection::profileAccessibilityValue() const
{
    // The mode is asked first because selectedProfile returns none both in runtime mode and for an
    // empty list.
    if (m_copy.editedFields().aiProfileMode == AIProfileMode::chooseAtRuntime)
        return tr("Choose at runtime");
    if (const std::optional<AIProfile> shown = selectedProfile())
        return shown->backendSummary();
    return tr("No AI profile selected");
}

std::optional<QString> PromptProfileSelection::availabilityMessage() const
{
    const std::optional<AIProfile> shown = selectedProfile();
    if (!shown || !m_availability)
        return std::nullopt;
    const AIProfileAvailability availability = m_availability->status(shown->id);
    if (!availability.isUnavailable())
        return std::nullopt;
    return availability.message;
}

void PromptProfileSelection::setShowProfilePicker(bool show)
{
    if (m_showProfilePicker == show)
        return;
    // Set before the signal, so that a slot reading showProfilePicker sees the new value.
    m_showProfilePicker = show;
    Q_EMIT showProfilePickerChanged(show);
}

QString PromptProfileSelection::profileSubtitle(const AIProfile &profile)
{
    const QString model = UnicodeText::trimmed(profile.model);
    // A model of spaces only counts as none, which avoids a separator with nothing after it.
    if (model.isEmpty())
        return label(profile.backend);
    return label(profile.backend) + QStringLiteral(" \u00B7 ") + model;
}

QString PromptProfileSelection::backendKindBadgeText(AIBackend backend)
{
    return isCLI(backend) ? QStringLiteral("CLI") : QStringLiteral("API");
}
