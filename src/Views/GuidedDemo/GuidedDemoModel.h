#pragma once

#include "Models/RawEnum.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

class QObject;

// The tours of the guided demo. Only gettingStarted has steps.
enum class GuidedDemoID { gettingStarted, promptSearch, sidebarWorkflow };

template <> struct RawEnumTraits<GuidedDemoID> {
    using E = GuidedDemoID;
    static constexpr std::array cases{
        RawEnumCase<E>{E::gettingStarted, u"gettingStarted"},
        RawEnumCase<E>{E::promptSearch, u"promptSearch"},
        RawEnumCase<E>{E::sidebarWorkflow, u"sidebarWorkflow"},
    };
};

inline size_t qHash(GuidedDemoID value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// The controls a step can point at, in the order of the steps that use them. Screens mark the
// widget that carries one with markGuidedDemoTarget.
enum class GuidedDemoTarget {
    aiProfilesNav,
    newAIProfileButton,
    aiProfileNameField,
    aiProfileProviderField,
    aiProfileModelField,
    newProjectButton,
    projectNameField,
    projectCreateButton,
    newPromptButton,
    promptNameField,
    promptBodyField,
    runPromptButton,
    runningRunIndicator,
    runSummarySection,
};

template <> struct RawEnumTraits<GuidedDemoTarget> {
    using E = GuidedDemoTarget;
    static constexpr std::array cases{
        RawEnumCase<E>{E::aiProfilesNav, u"aiProfilesNav"},
        RawEnumCase<E>{E::newAIProfileButton, u"newAIProfileButton"},
        RawEnumCase<E>{E::aiProfileNameField, u"aiProfileNameField"},
        RawEnumCase<E>{E::aiProfileProviderField, u"aiProfileProviderField"},
        RawEnumCase<E>{E::aiProfileModelField, u"aiProfileModelField"},
        RawEnumCase<E>{E::newProjectButton, u"newProjectButton"},
        RawEnumCase<E>{E::projectNameField, u"projectNameField"},
        RawEnumCase<E>{E::projectCreateButton, u"projectCreateButton"},
        RawEnumCase<E>{E::newPromptButton, u"newPromptButton"},
        RawEnumCase<E>{E::promptNameField, u"promptNameField"},
        RawEnumCase<E>{E::promptBodyField, u"promptBodyField"},
        RawEnumCase<E>{E::runPromptButton, u"runPromptButton"},
        RawEnumCase<E>{E::runningRunIndicator, u"runningRunIndicator"},
        RawEnumCase<E>{E::runSummarySection, u"runSummarySection"},
    };
};

inline size_t qHash(GuidedDemoTarget value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// The two targets that live in the project sheet, a window of its own: the sheet's overlay and
// card serve their steps, the main window's never do.
inline bool isProjectSheetTarget(std::optional<GuidedDemoTarget> target)
{
    return target == GuidedDemoTarget::projectNameField || target == GuidedDemoTarget::projectCreateButton;
}

// The primary action of a step's card; its raw value is the button title.
enum class GuidedDemoAction {
    openAIProfiles,
    createProfile,
    chooseProvider,
    chooseModel,
    createProject,
    createPrompt,
    editTitle,
    editPrompt,
    runPrompt,
    next,
    finish,
    startUsingVellumcraft,
    viewGuidedDemos,
};

template <> struct RawEnumTraits<GuidedDemoAction> {
    using E = GuidedDemoAction;
    static constexpr std::array cases{
        RawEnumCase<E>{E::openAIProfiles, u"Open AI Profiles"},
        RawEnumCase<E>{E::createProfile, u"Create Profile"},
        RawEnumCase<E>{E::chooseProvider, u"Choose Provider"},
        RawEnumCase<E>{E::chooseModel, u"Choose Model"},
        RawEnumCase<E>{E::createProject, u"Create Project"},
        RawEnumCase<E>{E::createPrompt, u"Create Prompt"},
        RawEnumCase<E>{E::editTitle, u"Edit Title"},
        RawEnumCase<E>{E::editPrompt, u"Edit Prompt"},
        RawEnumCase<E>{E::runPrompt, u"Run Prompt"},
        RawEnumCase<E>{E::next, u"Next"},
        RawEnumCase<E>{E::finish, u"Finish"},
        RawEnumCase<E>{E::startUsingVellumcraft, u"Start Using Vellumcraft"},
        RawEnumCase<E>{E::viewGuidedDemos, u"View Guided Demos"},
    };
};

inline size_t qHash(GuidedDemoAction value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// One step of a tour, identified by `id` (lower-case words joined by hyphens), which the step
// hooks compare.
struct GuidedDemoStep {
    QString id;
    QString title;
    QString explanation;
    std::optional<GuidedDemoTarget> target;
    Qt::Alignment cardAlignment = Qt::AlignTop | Qt::AlignLeading;
    GuidedDemoAction action = GuidedDemoAction::next;
    int logicalStep = 1;
    int logicalStepCount = 1;

    // What the card says when the step's target is not on screen; nothing for an unknown id.
    static std::optional<QString> fallbackMessage(const QString &stepID);

    bool operator==(const GuidedDemoStep &) const = default;
};

// The dynamic property that carries a spotlight target's raw value.
inline constexpr const char *guidedDemoTargetProperty = "guidedDemoTarget";

// Marks `widget` as the control that carries `target`: sets the property and records the widget
// in the one registry the tour's overlays search. A destroyed widget drops out by itself.
void markGuidedDemoTarget(QObject *widget, GuidedDemoTarget target);
// The live objects marked as `target`, the latest mark last; an object marked again since with
// another target is left out.
QList<QObject *> guidedDemoMarkedObjects(GuidedDemoTarget target);
