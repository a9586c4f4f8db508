#pragma once

#include "Models/RawEnum.h"

#include <QList>
#include <QString>

// The help screen's topics, in the order of the topic grid.
enum class HelpTopic {
    overview,
    guidedDemos,
    prompts,
    profiles,
    variables,
    snippets,
    artifacts,
    chaining,
    triggers,
    history,
    safetyAndLegal,
};

template <> struct RawEnumTraits<HelpTopic> {
    using E = HelpTopic;
    static constexpr std::array cases{
        RawEnumCase<E>{E::overview, u"overview"},
        RawEnumCase<E>{E::guidedDemos, u"guidedDemos"},
        RawEnumCase<E>{E::prompts, u"prompts"},
        RawEnumCase<E>{E::profiles, u"profiles"},
        RawEnumCase<E>{E::variables, u"variables"},
        RawEnumCase<E>{E::snippets, u"snippets"},
        RawEnumCase<E>{E::artifacts, u"artifacts"},
        RawEnumCase<E>{E::chaining, u"chaining"},
        RawEnumCase<E>{E::triggers, u"triggers"},
        RawEnumCase<E>{E::history, u"history"},
        RawEnumCase<E>{E::safetyAndLegal, u"safetyAndLegal"},
    };
};

inline size_t qHash(HelpTopic value, size_t seed = 0)
{
    return rawEnumHash(value, seed);
}

// What the topic's chip shows and what assistive technology reads for it.
QString helpTopicTitle(HelpTopic topic);
