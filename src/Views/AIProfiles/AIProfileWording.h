#pragma once

#include "Models/AIProfile.h"
#include "Storage/AIProfileRepository.h"

#include <QString>

#include <optional>

class AIProfileAvailabilityService;

// The small decisions of the AI profiles screen that show as text or decide whether an edit is
// stored. Pure functions of their inputs.

// Whether an edited copy holds nothing new: every field but isDefault and updatedAt, texts compared
// as stored (untrimmed), no system prompt differing from an empty one.
bool isSameProfileContent(const AIProfile &a, const AIProfile &b);

// The confirmation's message before a profile is deleted: what happens to the prompts that use it
// as their default. `impact` is none when it could not be read.
QString deletionImpactMessage(const AIProfile &profile,
                              const std::optional<AIProfileRepository::DeletionImpact> &impact);

// What a screen reader says for a row of the list: name, provider, kind, default mark and, when the
// profile cannot run, why.
QString profileRowAccessibilityLabel(const AIProfile &profile,
                                     const AIProfileAvailabilityService &availability);
