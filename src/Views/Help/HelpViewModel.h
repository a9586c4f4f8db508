#pragma once

#include "Views/GuidedDemo/GuidedDemoModel.h"
#include "Views/Help/HelpTopic.h"

#include <QObject>
#include <QPointer>

class GuidedDemoManager;
class UrlOpener;

// The help screen's state and actions: the selected topic (Overview on every new screen), which
// guided demos are completed, starting a demo and opening the two legal pages. The pages
// themselves are constant text.
class HelpViewModel : public QObject {
    Q_OBJECT

public:
    // Either collaborator may be missing: then nothing counts as completed, Start does nothing
    // and the links open nothing.
    HelpViewModel(GuidedDemoManager *guidedDemo, UrlOpener *urlOpener, QObject *parent = nullptr);

    HelpTopic selectedTopic() const { return m_selectedTopic; }
    void selectTopic(HelpTopic topic);

    bool isCompleted(GuidedDemoID demo) const;
    // Starts (or restarts) `demo`, marking the first-run tour as dismissed: the user chose it here.
    void startDemo(GuidedDemoID demo);

    void openPrivacyPolicy();
    void openTerms();

Q_SIGNALS:
    void selectedTopicChanged(HelpTopic topic);
    // The manager's list of completed demos changed; cards and the launcher redraw.
    void completedDemosChanged();

private:
    QPointer<GuidedDemoManager> m_guidedDemo;
    UrlOpener *m_urlOpener = nullptr;
    HelpTopic m_selectedTopic = HelpTopic::overview;
    QSet<GuidedDemoID> m_completed;
};
