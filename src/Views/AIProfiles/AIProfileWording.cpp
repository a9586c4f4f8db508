/*
 * Builds the delete confirmation's text and a list row's spoken label, and tells a real edit from
 * an unchanged one. Both texts grow as a list of parts that is joined at the end, so a part that
 * does not apply leaves no stray separator.
 */
#include "Views/AIProfiles/AIProfileWording.h"

#include "Backends/AIProfileAvailabilityService.h"

#include <QStringList>

bool isSameProfileContent(const AIProfile &a, const AIProfile &b)
{
    // A field added to AIProfile has to be added here too, or an edit to that field alone counts
    // as nothing new.
    return a.id == b.id && a.name == b.name && a.description == b.description && a.backend == b.backend &&
           a.model == b.model && a.systemPrompt == b.systemPrompt && a.config == b.config &&
           a.createdAt == b.createdAt;
}

QString deletionImpactMessage(const AIProfile &profile,
                              const std::optional<AIProfileRepository::DeletionImpact> &impact)
{
    QStringList sentences{QStringLiteral("This will permanently delete the AI profile.")};
    // With 1 prompt and a default named Work, the second sentence begins "1 prompt assigned to"
    // and ends with the move to Work.
    if (impact && impact->assignedPromptCount > 0) {
        const QString count = QString::number(impact->assignedPromptCount);
        const QString noun =
            impact->assignedPromptCount == 1 ? QStringLiteral("prompt") : QStringLiteral("prompts");
        if (impact->defaultProfile)
            sentences.append(count + u' ' + noun + QStringLiteral(" assigned to ") + profile.name +
                             QStringLiteral(" will be moved to the default AI profile, ") +
                             impact->defaultProfile->name + u'.');
        else
            sentences.append(count + u' ' + noun + QStringLiteral(" assigned to ") + profile.name +
                             QStringLiteral(" cannot be moved because there is no default AI profile. Those "
                                            "prompts will have no default profile until you choose one."));
    } else if (!impact || !impact->defaultProfile) {
        // An impact that could not be read is worded like a missing default. With no prompts and a
        // default present, the first sentence stands alone.
        sentences.append(
            QStringLiteral("There is no default AI profile to fall back to after this is deleted."));
    }
    return sentences.join(u' ');
}

QString profileRowAccessibilityLabel(const AIProfile &profile,
                                     const AIProfileAvailabilityService &availability)
{
    QStringList parts{profile.displayName()};
    if (profile.providerSelected()) {
        parts.append(profile.backendSummary());
        // Any other backend is spoken as CLI, so a new API backend needs its own case here.
        parts.append(profile.backend == AIBackend::openAICompatibleAPI ? QStringLiteral("API")
                                                                       : QStringLiteral("CLI"));
    } else {
        parts.append(QStringLiteral("Select your provider"));
    }
    if (profile.isDefault)
        parts.append(QStringLiteral("Default"));
    const AIProfileAvailability status = availability.status(profile.id);
    if (status.isUnavailable())
        parts.append(status.message);
    return parts.join(QStringLiteral(", "));
}
