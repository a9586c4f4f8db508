/*
 * Keeps the help screen's topic and a copy of the completed demos, signalling only real changes,
 * and passes demo starts and legal links on to collaborators that may be null.
 */
#include "Views/Help/HelpViewModel.h"

#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/Help/HelpLinks.h"
#include "Views/Presenters/UrlOpener.h"

HelpViewModel::HelpViewModel(GuidedDemoManager *guidedDemo, UrlOpener *urlOpener, QObject *parent)
    : QObject(parent), m_guidedDemo(guidedDemo), m_urlOpener(urlOpener)
{
    if (!guidedDemo)
        return;
    m_completed = guidedDemo->completedDemoIDs();
    // The manager signals every published change; only a change of the completed list concerns
    // this screen.
    connect(guidedDemo, &GuidedDemoManager::stateChanged, this, [this] {
        if (!m_guidedDemo || m_guidedDemo->completedDemoIDs() == m_completed)
            return;
        // Copied before the signal, so a slot that calls isCompleted() gets the new answer.
        m_completed = m_guidedDemo->completedDemoIDs();
        Q_EMIT completedDemosChanged();
    });
}

void HelpViewModel::selectTopic(HelpTopic topic)
{
    // Choosing the shown topic again stops here; otherwise HelpView would build its page anew and
    // lose the scroll position.
    if (topic == m_selectedTopic)
        return;
    m_selectedTopic = topic;
    Q_EMIT selectedTopicChanged(topic);
}

bool HelpViewModel::isCompleted(GuidedDemoID demo) const
{
    return m_completed.contains(demo);
}

void HelpViewModel::startDemo(GuidedDemoID demo)
{
    if (m_guidedDemo)
        m_guidedDemo->start(demo, true);
}

void HelpViewModel::openPrivacyPolicy()
{
    // A plain pointer, unlike the guarded manager: the opener must outlive this model.
    if (m_urlOpener)
        m_urlOpener->openUrl(HelpLinks::privacyPolicy());
}

void HelpViewModel::openTerms()
{
    if (m_urlOpener)
        m_urlOpener->openUrl(HelpLinks::terms());
}
