#include "Models/AIProfile.h"
#include "Models/Project.h"
#include "Models/Prompt.h"
#include "Models/Run.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "support/InMemoryUserDefaultsStore.h"

#include <QSignalSpy>
#include <QTest>

class tst_GuidedDemoManager : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rawValuesAreTheStoredAndShownTexts()
    {
        QCOMPARE(rawValue(GuidedDemoID::gettingStarted), QStringLiteral("gettingStarted"));
        QCOMPARE(allCases<GuidedDemoID>().size(), 3);
        QVERIFY(!fromRawValue<GuidedDemoID>(u"GettingStarted"));
        QCOMPARE(allCases<GuidedDemoTarget>().size(), 14);
        QCOMPARE(rawValue(GuidedDemoTarget::runSummarySection), QStringLiteral("runSummarySection"));
        QCOMPARE(allCases<GuidedDemoAction>().size(), 13);
        QCOMPARE(rawValue(GuidedDemoAction::startUsingVellumcraft),
                 QStringLiteral("Start Using Vellumcraft"));
        QCOMPARE(fromRawValue<GuidedDemoAction>(u"Open AI Profiles"),
                 std::optional(GuidedDemoAction::openAIProfiles));
        QVERIFY(!fromRawValue<GuidedDemoAction>(u"openAIProfiles"));
    }

    void fallbackMessagesByStep()
    {
        QCOMPARE(GuidedDemoStep::fallbackMessage(QStringLiteral("open-ai-profiles")),
                 std::optional<QString>(QStringLiteral("Use the AI Profiles row in the left sidebar.")));
        QCOMPARE(GuidedDemoStep::fallbackMessage(QStringLiteral("review-run-summary")),
                 std::optional<QString>(QStringLiteral("Review the run summary and output.")));
        QVERIFY(!GuidedDemoStep::fallbackMessage(QStringLiteral("unknown-step")));
    }

    // Until the tours are built: nothing starts, no hook moves, the user defaults stay untouched.
    void theStubDoesNothingAndTouchesNoDefaults()
    {
        InMemoryUserDefaultsStore store;
        store.preset(QString::fromLatin1(GuidedDemoManager::completedKey),
                     QByteArray("[\"gettingStarted\"]"));
        GuidedDemoManager manager(store);
        QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);

        QVERIFY(!manager.activeDemoID());
        QVERIFY(!manager.currentStep());
        QCOMPARE(manager.activeStepIndex(), 0);
        QVERIFY(manager.completedDemoIDs().isEmpty());

        manager.start(GuidedDemoID::gettingStarted, true);
        manager.advance();
        manager.finish();
        manager.skip();
        manager.abandonAfterRunFailure();
        manager.handleAIProfilesOpened();
        AIProfile profile;
        profile.name = QStringLiteral("Work");
        manager.handleProfileCreated(profile);
        manager.handleProfileNamed(profile);
        manager.handleProviderChosen(profile);
        manager.handleModelChosen(profile);
        manager.handleNewProjectRequested();
        manager.handleProjectNameEdited();
        manager.handleProjectCreated(Project{});
        manager.handlePromptCreated(QUuid::createUuid());
        manager.handlePromptNamed(Prompt{});
        manager.handleRunStarted(QUuid::createUuid());
        manager.handleRunUpdated(Run{});
        manager.handleRunSummaryShown();

        QVERIFY(!manager.activeDemoID());
        QVERIFY(!manager.currentStep());
        QVERIFY(!manager.completionScreenDemoID());
        QVERIFY(!manager.trackedPromptID() && !manager.trackedRunID());
        QVERIFY(store.writes().isEmpty());
        QCOMPARE(changed.size(), 0);
    }

    void theHostClearsTheCompletionScreen()
    {
        InMemoryUserDefaultsStore store;
        GuidedDemoManager manager(store);
        QSignalSpy changed(&manager, &GuidedDemoManager::stateChanged);
        manager.setCompletionScreenDemoID(GuidedDemoID::gettingStarted);
        manager.setCompletionScreenDemoID(std::nullopt);
        manager.setCompletionScreenDemoID(std::nullopt);
        QCOMPARE(changed.size(), 2);
        QVERIFY(store.writes().isEmpty());
    }

    void targetsAreMarkedByRawValue()
    {
        QObject button;
        markGuidedDemoTarget(&button, GuidedDemoTarget::newProjectButton);
        QCOMPARE(button.property(guidedDemoTargetProperty).toString(), QStringLiteral("newProjectButton"));
    }
};

QTEST_GUILESS_MAIN(tst_GuidedDemoManager)
#include "tst_GuidedDemoManager.moc"
