#pragma once

// What the help screen is built with in tests: a guided-demo manager that records every start and
// lets the test finish a demo, and an opener that records the addresses it was given.
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/Presenters/UrlOpener.h"
#include "support/InMemorySettingsStore.h"

#include <QList>
#include <QPair>
#include <QUrl>

class StartRecordingGuidedDemo final : public GuidedDemoManager {
public:
    explicit StartRecordingGuidedDemo(SettingsStore &defaults) : GuidedDemoManager(defaults) {}

    // (demo, dismissFirstRun) of every start, in order.
    QList<QPair<GuidedDemoID, bool>> starts;

    void start(GuidedDemoID demo, bool dismissFirstRun) override
    {
        starts.append({demo, dismissFirstRun});
        GuidedDemoManager::start(demo, dismissFirstRun);
    }

    // As the tour's end records it.
    void complete(GuidedDemoID demo)
    {
        QSet<GuidedDemoID> completed = completedDemoIDs();
        completed.insert(demo);
        setCompletedDemoIDs(completed);
    }
    void forgetCompletions() { setCompletedDemoIDs({}); }
    // Any other published change, which leaves the completed list alone.
    void changeSomethingElse() { setCompletionScreenDemoID(GuidedDemoID::gettingStarted); }
};

struct RecordingUrlOpener final : UrlOpener {
    void openUrl(const QUrl &url) override { opened.append(url); }
    QList<QUrl> opened;
};

struct HelpScreenFixture {
    InMemorySettingsStore defaults;
    StartRecordingGuidedDemo guidedDemo{defaults};
    RecordingUrlOpener opener;
};
