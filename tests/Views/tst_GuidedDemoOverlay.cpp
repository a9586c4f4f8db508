/*
 * Drives the guided tour's overlay, its instruction card, the project sheet's own ring and card,
 * and the closing celebration through real widgets, and checks what a user would see, click, type
 * and hear. A test moves the manager to a step, opens a small host window with marked controls,
 * then reads the overlay's geometry, labels and announcements back. Steps are counted from 0 to 13
 * in code, while the card's counter shows them grouped into four. Where the overlay reacts through
 * the event loop the checks poll with QTRY macros; plain QCOMPARE marks what must hold at once.
 */
#include "Models/Project.h"
#include "Views/GuidedDemo/GuidedDemoCompletionView.h"
#include "Views/GuidedDemo/GuidedDemoInstructionCard.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/GuidedDemo/GuidedDemoOverlay.h"
#include "Views/GuidedDemo/GuidedDemoPlacement.h"
#include "Views/ProjectSheet/ProjectDetailsSheet.h"
#include "Views/Projects/ProjectDetailsSheetState.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "support/InMemorySettingsStore.h"
#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A manager whose error message a test can set.
class ErrorSettingDemo final : public GuidedDemoManager {
public:
    using GuidedDemoManager::GuidedDemoManager;
    using GuidedDemoManager::setErrorMessage;
};

// Starting again puts the manager back on step 0 whatever it was doing, so this may be called
// repeatedly in one test, even after a tour has ended. For index 6 it starts and advances six
// times, which lands on the step the data rows call "step 7".
void goToStep(GuidedDemoManager &manager, int index)
{
    manager.start(GuidedDemoID::gettingStarted, false);
    for (int i = 0; i < index; ++i)
        manager.advance();
}

QString accessibleName(QWidget *widget)
{
    // A widget without an accessible node yields an empty name, so the comparison in the test
    // fails with a readable message instead of a crash.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name) : QString();
}

// A window standing in for a host screen: a few marked controls at fixed places.
struct Host {
    // Owns the controls below as their Qt parent, so the pointers are plain and must not be used
    // once the window is gone.
    QWidget window;
    QPushButton *sidebarRow = nullptr;
    QLineEdit *field = nullptr;

    Host()
    {
        window.resize(1000, 700);
        sidebarRow = new QPushButton(QStringLiteral("AI Profiles"), &window);
        // Expected numbers across the tests come from this rectangle: it spans x 40 to 200 and y
        // 100 to 128, with its centre at (120, 114). Moving it means recalculating the ring, card
        // and hit-test values.
        sidebarRow->setGeometry(40, 100, 160, 28);
        markGuidedDemoTarget(sidebarRow, GuidedDemoTarget::aiProfilesNav);
        // Left unmarked, so it serves as the user's own control in the focus tests. Being created
        // after the row, it also comes last among the host's controls in the tab order.
        field = new QLineEdit(&window);
        field->setGeometry(400, 300, 200, 26);
    }
};

} // namespace

// Qt Test calls initTestCase once, then init and cleanup around each test function and each data
// row. The store, manager and host are therefore new for every row, while the theme, the motion
// setting and the announcer are shared by the whole run, and a test that changes one of them has
// to put it back.
class tst_GuidedDemoOverlay : public QObject {
    Q_OBJECT

    Theme theme;
    Motion motion;
    // The store, manager and host are declared in the order they depend on each other. Members are
    // destroyed in reverse, so the window goes before the manager it shows, and the manager before
    // the store it was given by reference.
    std::unique_ptr<InMemorySettingsStore> store;
    std::unique_ptr<ErrorSettingDemo> manager;
    std::unique_ptr<Host> host;
    // Collects the texts meant for a screen reader, so that tests can check their wording, their
    // order and that nothing is said twice.
    RecordingAnnouncer announcer;
    // Actions the overlay passed on to its host instead of handling them itself, in order of
    // arrival.
    QList<GuidedDemoAction> hostActions;
    // Null until openHost() runs. It is deleted along with the host window, so nothing here
    // deletes it.
    GuidedDemoOverlay *overlay = nullptr;

    // Call this after the manager has been put on the wanted step if the overlay should open on
    // it. Calling goToStep() afterwards tests a change of step while the overlay is showing.
    void openHost()
    {
        overlay = new GuidedDemoOverlay(
            *manager, host->window, {}, [this](GuidedDemoAction action) { hostActions.append(action); },
            &motion, &announcer);
        host->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host->window));
        // Lets layout and posted events settle, so that callers can compare geometry right away.
        QCoreApplication::processEvents();
    }

    // Valid only between openHost() and cleanup(), as it reads through the overlay pointer.
    GuidedDemoInstructionCard *card() const { return overlay->card(); }

private Q_SLOTS:
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        // Applies to the overlay in every test. The celebration takes its own reduce-motion flag
        // in its constructor, so its tests can still cover both cases.
        motion.setReduceMotion(true);
    }

    void init()
    {
        // Replacing the old store is possible only because cleanup() has already destroyed the
        // manager that referred to it.
        store = std::make_unique<InMemorySettingsStore>();
        manager = std::make_unique<ErrorSettingDemo>(*store);
        host = std::make_unique<Host>();
        hostActions.clear();
        // The announcer outlives each test, so texts left by the previous one would spoil the
        // counts.
        announcer.announcements.clear();
    }

    void cleanup()
    {
        // The window goes first because its overlay refers to the manager. The pointer is then
        // cleared, since the overlay went with the window. A test that has already reset the host
        // itself does no harm here, as resetting an empty pointer does nothing.
        host.reset();
        overlay = nullptr;
        manager.reset();
    }

    void withoutATourNothingIsDrawnAndNothingTakesClicks()
    {
        // With an empty store the tour is on its first step without any call to start(), as the
        // next test relies on. It has to be skipped before the window opens to get a state with no
        // tour.
        manager->skip();
        openHost();
        QVERIFY(!overlay->isDrawing());
        QVERIFY(!overlay->isVisible());
        QVERIFY(!card()->isVisible());
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The point (500, 20) lies on none of the host's controls. childAt() passes over widgets
        // that are transparent for mouse events, so null means that neither the overlay nor its
        // card would catch a click there.
        QCOMPARE(host->window.childAt(QPoint(500, 20)), nullptr);
        QVERIFY(announcer.announcements.isEmpty());
    }

    void theRingSurroundsTheTargetAndTheCardSitsBeside()
    {
        openHost();
        QCOMPARE(overlay->targetRect(), std::optional(QRect(40, 100, 160, 28)));
        // The ring stands 4 pixels outside the target on each side: 40 - 4 = 36, 100 - 4 = 96, 160
        // + 8 = 168 and 28 + 8 = 36.
        QCOMPARE(overlay->ringRect(), std::optional(QRectF(36, 96, 168, 36)));
        const QPointF center = *overlay->cardCenter();
        QCOMPARE(center, GuidedDemoPlacement::cardCenter(QSizeF(1000, 700), QRectF(40, 100, 160, 28),
                                                         GuidedDemoTarget::aiProfilesNav));
        // Worked out by hand, so that a wrong placement function can't agree with itself. The
        // target ends at x 200, then come a gap of 14 and half the card's width of 320: 200 + 14 +
        // 160 = 374. The y is the row's middle, 114. The corner below follows from a nominal
        // height of 150: 374 - 160 = 214 and 114 - 75 = 39.
        QCOMPARE(center, QPointF(374, 114));
        // The drawn card's top-left is its centre less half the nominal size, whatever its height.
        QCOMPARE(card()->pos(), QPoint(214, 39));
        QCOMPARE(card()->width(), 320);
        QCOMPARE(card()->counterLabel()->text(), QStringLiteral("Step 1 of 4"));
        QCOMPARE(card()->titleLabel()->text(), QStringLiteral("Open AI Profiles"));
        QVERIFY(!card()->fallbackLabel()->isVisibleTo(card()));
        QVERIFY(!card()->closeTourButton()->isVisibleTo(card()));
        QCOMPARE(overlay->geometry(), host->window.rect());
    }

    void clicksReachTheHighlightedControlWhileTheCardTakesItsOwn()
    {
        openHost();
        QSignalSpy clicked(host->sidebarRow, &QAbstractButton::clicked);
        // The window's hit test, as a real click would find its receiver.
        QCOMPARE(host->window.childAt(QPoint(120, 114)), host->sidebarRow);
        // The card's centre may fall on one of its labels or on the card itself, so either counts
        // as the card taking the click.
        const QPoint onCard = card()->geometry().center();
        QWidget *underCard = host->window.childAt(onCard);
        QVERIFY(underCard == card() || card()->isAncestorOf(underCard));
        QTest::mouseClick(host->sidebarRow, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // The row isn't connected to the manager here, so clicking it reaches the button but
        // leaves the tour where it was. The click on Skip Tour afterwards is what ends it.
        QVERIFY(manager->currentStep());
        QTest::mouseClick(card()->skipButton(), Qt::LeftButton);
        QVERIFY(!manager->currentStep());
        QVERIFY(!overlay->isDrawing());
        QVERIFY(!card()->isVisible());
    }

    // Four ways for a target to be missing. The quoted name is only the label in the test output;
    // the test branches on the value, and the last row's value is the shorter "other window".
    void aMissingTargetGivesTheCornerCardWithItsFallbackMessage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("destroyed") << "destroyed";
        QTest::newRow("never marked") << "never marked";
        QTest::newRow("in another window") << "other window";
    }

    void aMissingTargetGivesTheCornerCardWithItsFallbackMessage()
    {
        QFETCH(QString, how);
        QWidget otherWindow;
        if (how == QLatin1String("never marked")) {
            goToStep(*manager, 1); // the New AI Profile row: nobody here marks it
        } else if (how == QLatin1String("other window")) {
            // The host's row must go, or it would be found as the target. What is left is a
            // marked, visible widget in a different window, which the overlay has to ignore.
            delete host->sidebarRow;
            auto *elsewhere = new QPushButton(QStringLiteral("AI Profiles"), &otherWindow);
            markGuidedDemoTarget(elsewhere, GuidedDemoTarget::aiProfilesNav);
            otherWindow.show();
        }
        // The other two cases remove the target only after this, so the overlay has already drawn
        // its ring and has to notice the loss within the step. In the cases prepared above, the
        // target is missing from the start.
        openHost();
        if (how == QLatin1String("hidden"))
            host->sidebarRow->hide();
        else if (how == QLatin1String("destroyed"))
            delete host->sidebarRow;
        // The overlay learns of a hidden or deleted widget through events, so the loss is polled
        // for. Once the target is gone, the ring must go too, while the card stays.
        QTRY_VERIFY(!overlay->targetRect());
        QVERIFY(overlay->isDrawing());
        QVERIFY(!overlay->ringRect());
        // The corner card keeps 24 pixels from the top and right edges: 24 + 160, half the width,
        // gives 184, and 24 + 75, half the nominal height, gives 99.
        QCOMPARE(overlay->cardCenter(), std::optional(QPointF(1000 - 184, 99)));
        QVERIFY(card()->fallbackLabel()->isVisibleTo(card()));
        const QString fallback = *GuidedDemoStep::fallbackMessage(manager->currentStep()->id);
        QCOMPARE(card()->fallbackLabel()->text(), fallback);
        // Said once it stayed, whether it came with the step or appeared within it.
        QTRY_COMPARE(announcer.announcements.value(announcer.announcements.size() - 1), fallback);
        // Polling alone would also pass if the hint were repeated, so the count makes sure it was
        // spoken exactly once.
        QCOMPARE(announcer.announcements.count(fallback), 1);
    }

    // A control the host is still opening is no missing one: the step waits for it without a word,
    // then is told once, as its own text, when the control shows, or with its hint when the host
    // stops opening it.
    void aTargetOnItsWayIsWaitedForInSilence_data()
    {
        QTest::addColumn<bool>("arrives");
        QTest::newRow("the control shows") << true;
        QTest::newRow("the host stops opening it") << false;
    }

    void aTargetOnItsWayIsWaitedForInSilence()
    {
        QFETCH(bool, arrives);
        // One step before the one under test, so that the advance to "name-prompt" happens with
        // the overlay already open.
        goToStep(*manager, 8);
        QCOMPARE(manager->currentStep()->id, QStringLiteral("create-prompt"));
        openHost();
        // Set before the step changes. Otherwise the overlay would reach "name-prompt" with no
        // sign that its field is coming, and would treat it as missing. The list is then cleared
        // of what was said for "create-prompt" on opening.
        overlay->setTargetOnItsWay(GuidedDemoTarget::promptNameField);
        announcer.announcements.clear();
        manager->advance();
        QCOMPARE(manager->currentStep()->id, QStringLiteral("name-prompt"));
        QVERIFY(!overlay->isDrawing());
        QVERIFY(!card()->isVisible());
        QVERIFY(announcer.announcements.isEmpty());

        const QString fallback = *GuidedDemoStep::fallbackMessage(QStringLiteral("name-prompt"));
        if (arrives) {
            // Created hidden, since a child added to a window already on screen stays hidden until
            // show(). Marking alone doesn't make it a target; the overlay waits for it to be
            // visible.
            auto *title = new QLineEdit(&host->window);
            title->setGeometry(600, 40, 300, 30);
            markGuidedDemoTarget(title, GuidedDemoTarget::promptNameField);
            title->show();
            QTRY_COMPARE(overlay->targetRect(), std::optional(QRect(600, 40, 300, 30)));
            QVERIFY(card()->isVisible());
            QVERIFY(!card()->fallbackLabel()->isVisibleTo(card()));
            // The whole list is compared, so this also proves that no hint about a missing control
            // was spoken while waiting.
            QCOMPARE(announcer.announcements,
                     QStringList{QStringLiteral("Step 2 of 4. Name Your Prompt. Give this prompt a short, "
                                                "memorable title so it is easy to find and run again.")});
            // It came: gone again, it is missing, and the card says where to look.
            title->hide();
            QTRY_VERIFY(card()->fallbackLabel()->isVisibleTo(card()));
            QTRY_COMPARE(announcer.announcements.value(announcer.announcements.size() - 1), fallback);
        } else {
            // Withdrawing the promise takes effect within the call: the card appears and the step
            // is announced at once. Only the hint comes later, as a second announcement, which is
            // why that check polls.
            overlay->setTargetOnItsWay(std::nullopt);
            QVERIFY(overlay->isDrawing());
            QVERIFY(card()->fallbackLabel()->isVisibleTo(card()));
            QCOMPARE(announcer.announcements.size(), 1);
            QVERIFY(
                announcer.announcements.first().startsWith(QStringLiteral("Step 2 of 4. Name Your Prompt.")));
            QTRY_COMPARE(announcer.announcements.size(), 2);
            QCOMPARE(announcer.announcements.last(), fallback);
        }
    }

    void ofTwoMarkedWidgetsTheLastVisibleOneWins()
    {
        // Marked after the host's row for the same target, so it is the later of the two. It needs
        // no show() of its own, because showing the window for the first time shows its children
        // too.
        auto *second = new QPushButton(QStringLiteral("AI Profiles"), &host->window);
        second->setGeometry(40, 400, 160, 28);
        markGuidedDemoTarget(second, GuidedDemoTarget::aiProfilesNav);
        openHost();
        QCOMPARE(overlay->targetRect(), std::optional(QRect(40, 400, 160, 28)));
        second->hide();
        // Hiding the later widget brings back the earlier one, so older marks have to be kept and
        // not replaced.
        QTRY_COMPARE(overlay->targetRect(), std::optional(QRect(40, 100, 160, 28)));
        // Marking the first again makes it the latest.
        second->show();
        markGuidedDemoTarget(host->sidebarRow, GuidedDemoTarget::aiProfilesNav);
        // Recomputes the target now, which lets the next line compare without polling.
        overlay->refresh();
        QCOMPARE(overlay->targetRect(), std::optional(QRect(40, 100, 160, 28)));
        // A widget marked since for another target no longer counts for this one.
        markGuidedDemoTarget(host->sidebarRow, GuidedDemoTarget::newProjectButton);
        overlay->refresh();
        QCOMPARE(overlay->targetRect(), std::optional(QRect(40, 400, 160, 28)));
    }

    void theRingFollowsItsTargetWhenScrolledOrTheWindowResizes()
    {
        // Leaves the row inside the scroll area as the only candidate.
        delete host->sidebarRow;
        auto *scroll = new QScrollArea(&host->window);
        scroll->setGeometry(0, 0, 300, 400);
        auto *content = new QWidget;
        // Three times as tall as the scroll area, so the bar has ample range for 120. The row at y
        // 300 is inside the visible 400 pixels before scrolling and after it, when it stands near
        // 180, so it remains a visible target.
        content->setFixedSize(280, 1200);
        auto *row = new QPushButton(QStringLiteral("AI Profiles"), content);
        row->setGeometry(10, 300, 160, 28);
        markGuidedDemoTarget(row, GuidedDemoTarget::aiProfilesNav);
        // The scroll area takes ownership of the content here, and with it the row.
        scroll->setWidget(content);
        openHost();
        // Read instead of written out, because the scroll area's frame, whose width depends on the
        // style, shifts the row.
        const QRect before = *overlay->targetRect();
        scroll->verticalScrollBar()->setValue(120);
        QTRY_COMPARE(overlay->targetRect()->top(), before.top() - 120);
        // The 120 scrolled plus the ring's margin of 4.
        QCOMPARE(overlay->ringRect()->top(), before.top() - 124);

        // A step without a target on screen: the corner card follows the window's width.
        goToStep(*manager, 1);
        QCOMPARE(overlay->cardCenter(), std::optional(QPointF(1000 - 184, 99)));
        host->window.resize(1200, 700);
        // The margin to the right edge stays the same, so the centre moves from 816 to 1016.
        QTRY_COMPARE(overlay->cardCenter(), std::optional(QPointF(1200 - 184, 99)));
        QCOMPARE(overlay->geometry(), host->window.rect());
    }

    // Covers each button that can end the tour, on the last step and, for the two that skip, on an
    // earlier one. Pressing × or Skip Tour on the last step must still count as skipped.
    void theCardsButtons_data()
    {
        QTest::addColumn<int>("stepIndex");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("× on step 1") << 0 << "close"
                                     << "skipped";
        QTest::newRow("× on step 14") << 13 << "close"
                                      << "skipped";
        QTest::newRow("Skip Tour on step 6") << 5 << "skip"
                                             << "skipped";
        QTest::newRow("Skip Tour on step 14") << 13 << "skip"
                                              << "skipped";
        QTest::newRow("Close Tour on step 14") << 13 << "closeTour"
                                               << "finished";
    }

    void theCardsButtons()
    {
        QFETCH(int, stepIndex);
        QFETCH(QString, button);
        QFETCH(QString, outcome);
        // A target for every step, so every card is placed beside one.
        auto *summary = new QLabel(QStringLiteral("Summary"), &host->window);
        summary->setGeometry(300, 200, 300, 100);
        markGuidedDemoTarget(summary, GuidedDemoTarget::runSummarySection);
        goToStep(*manager, stepIndex);
        openHost();
        // Close Tour is offered on the last step alone, index 13 of 14.
        QCOMPARE(card()->closeTourButton()->isVisibleTo(card()), stepIndex == 13);
        QAbstractButton *pressed = button == QLatin1String("close")  ? card()->closeButton()
                                   : button == QLatin1String("skip") ? card()->skipButton()
                                                                     : card()->closeTourButton();
        QTest::mouseClick(pressed, Qt::LeftButton);
        QVERIFY(!manager->activeDemoID());
        // Finishing brings up the completion screen and writes the completed key once; skipping
        // does neither.
        QCOMPARE(manager->completionScreenDemoID().has_value(), outcome == QLatin1String("finished"));
        QCOMPARE(store->writeCount(QString::fromLatin1(GuidedDemoManager::completedKey)),
                 outcome == QLatin1String("finished") ? 1 : 0);
        // Both outcomes store the dismissed flag, so a skipped tour is remembered as well as a
        // finished one.
        QCOMPARE(dismissedFlagStored(), true);
        QVERIFY(hostActions.isEmpty());
    }

    void nextAndFinishActOnlyOnTheFirstAndLastStep()
    {
        openHost();
        for (int index = 0; index < 14; ++index) {
            for (GuidedDemoAction action : {GuidedDemoAction::next, GuidedDemoAction::finish}) {
                // Restarted for each action, since the previous one may have moved the tour on or
                // ended it.
                goToStep(*manager, index);
                overlay->handlePrimaryAction(action);
                // On the first step either action moves on to index 1, and on the last either one
                // finishes. On the twelve between, both are ignored, because those steps wait for
                // the user to do the real thing.
                if (index == 0) {
                    QCOMPARE(manager->activeStepIndex(), 1);
                } else if (index == 13) {
                    QVERIFY(!manager->activeDemoID());
                    QCOMPARE(manager->completionScreenDemoID(), std::optional(GuidedDemoID::gettingStarted));
                } else {
                    QCOMPARE(manager->activeStepIndex(), index);
                }
            }
        }
        QVERIFY(hostActions.isEmpty());
        // Every other action is the host's.
        for (GuidedDemoAction action : allCases<GuidedDemoAction>()) {
            if (action != GuidedDemoAction::next && action != GuidedDemoAction::finish)
                overlay->handlePrimaryAction(action);
        }
        // Eleven is the number of GuidedDemoAction cases other than next and finish, so a new case
        // changes it. The tour has already ended by now, which shows that the overlay forwards
        // these actions without a running step.
        QCOMPARE(hostActions.size(), 11);
        QVERIFY(!hostActions.contains(GuidedDemoAction::next));
    }

    void theManagersErrorShowsInRed()
    {
        openHost();
        QVERIFY(!card()->errorLabel()->isVisibleTo(card()));
        // The card follows the manager's message within the call, with no event processing between
        // this and the check.
        manager->setErrorMessage(QStringLiteral("The profile could not be saved."));
        QVERIFY(card()->errorLabel()->isVisibleTo(card()));
        QCOMPARE(card()->errorLabel()->text(), QStringLiteral("The profile could not be saved."));
        QCOMPARE(card()->errorLabel()->palette().color(QPalette::WindowText),
                 Theme::textColorFor(card(), ThemeColor::red));
        // Telling the manager that the profiles were opened also clears its message, and the label
        // disappears with it.
        manager->handleAIProfilesOpened();
        QVERIFY(!card()->errorLabel()->isVisibleTo(card()));
    }

    void theCardNeverTakesTheFocusButTheKeyboardReachesIt()
    {
        openHost();
        host->window.activateWindow();
        host->field->setFocus();
        QTRY_VERIFY(host->field->hasFocus());
        // Steps change under the user's typing: the focus stays in the field.
        manager->advance();
        manager->advance();
        QVERIFY(host->field->hasFocus());
        // Two advances lead to index 2, which still belongs to the first of the four groups the
        // counter shows.
        QCOMPARE(card()->counterLabel()->text(), QStringLiteral("Step 1 of 4"));

        // F6 is the way into the card from the host's controls. After it, the keys go to whichever
        // widget has the focus, as real typing would.
        QTest::keyClick(host->field, Qt::Key_F6);
        QVERIFY(card()->closeButton()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(card()->skipButton()->hasFocus());
        // Escape inside the card skips, and the focus goes back to the control the user was on.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!manager->activeDemoID());
        QVERIFY(!card()->isVisible());
        QCOMPARE(QApplication::focusWidget(), host->field);
    }

    // The control the user is on goes away (its screen replaced): Qt passes the focus on, but
    // never into the card, which would put a button that ends the tour under the next key.
    void theFocusNeverFallsIntoTheCard()
    {
        openHost();
        host->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host->window));
        QVERIFY(card()->isVisible());
        host->field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(host->field->hasFocus());
        QList<QWidget *> seen;
        // Records each change of focus, not just the final one, because a brief stop in the card
        // would be spoken by a screen reader even if the focus moved on at once.
        const auto record = connect(qApp, &QApplication::focusChanged, this,
                                    [&](QWidget *, QWidget *now) { seen.append(now); });
        // The card's close button comes right after the field in the tab order, as the last line
        // of this test shows. Qt moves the focus along that order when the focused widget is
        // hidden, so the card has to be passed over for the focus to wrap round to the sidebar
        // row.
        host->field->hide();
        QVERIFY(QApplication::focusWidget());
        QVERIFY(!card()->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget(), host->sidebarRow);
        // Not even for a moment (a reader would speak it).
        QCOMPARE(seen, QList<QWidget *>{host->sidebarRow});
        // The handler refers to the local list, while its context, the test object, lives on. It
        // must be disconnected before the function returns, or later focus changes would write to
        // a list that is gone.
        disconnect(record);

        // Tab from the last control still reaches the card.
        host->field->show();
        host->field->setFocus(Qt::TabFocusReason);
        QTest::keyClick(host->field, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), card()->closeButton());
    }

    void skipTourHasAMnemonic()
    {
        openHost();
        host->window.activateWindow();
        host->field->setFocus();
        QTRY_VERIFY(host->field->hasFocus());
        // The shortcut has to work while the user is typing in a field, so that skipping needs no
        // detour through the card, and it must leave the focus in that field.
        QCOMPARE(card()->skipButton()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
        QTest::keyClick(host->field, Qt::Key_S, Qt::AltModifier);
        // A mnemonic presses the button the way a click looks: released a moment later.
        QTRY_VERIFY(!manager->activeDemoID());
        QVERIFY(host->field->hasFocus());
    }

    void eachNewStepIsAnnouncedOnce()
    {
        openHost();
        // Opening the window announces the current step once. The error text and the resize below
        // both update the card but are not a new step, so the count must stay at 1.
        QCOMPARE(announcer.announcements.size(), 1);
        QVERIFY(announcer.announcements.first().startsWith(
            QStringLiteral("Step 1 of 4. Open AI Profiles. Start by")));
        manager->setErrorMessage(QStringLiteral("x"));
        host->window.resize(900, 700);
        QCoreApplication::processEvents();
        QCOMPARE(announcer.announcements.size(), 1);
        // The new step's own text comes within the call, making two. Its target isn't marked in
        // this window, so the hint follows as the third.
        manager->advance();
        QCOMPARE(announcer.announcements.size(), 2);
        // Not on screen, and still not a moment later: a word of where to look follows.
        QTRY_COMPARE(announcer.announcements.size(), 3);
        QCOMPARE(announcer.announcements.last(),
                 QStringLiteral("Use the New AI Profile row to create a profile."));
    }

    void theCardIsNamedWhileTheDrawingIsHidden()
    {
        // The last step, because Close Tour is shown only there and its name is checked too.
        goToStep(*manager, 13);
        openHost();
        QCOMPARE(accessibleName(card()), QStringLiteral("Guided tour"));
        QCOMPARE(accessibleName(card()->counterLabel()), QStringLiteral("Step 4 of 4"));
        QCOMPARE(accessibleName(card()->closeButton()), QStringLiteral("Close tour"));
        QCOMPARE(accessibleName(card()->skipButton()), QStringLiteral("Skip Tour"));
        QCOMPARE(accessibleName(card()->closeTourButton()), QStringLiteral("Close Tour"));
        QCOMPARE(card()->closeButton()->toolTip(), QStringLiteral("Close tour"));
        QAccessibleInterface *ring = QAccessible::queryAccessibleInterface(overlay);
        // The ring is only decoration, so accessibility tools are told that it is invisible even
        // while it is drawn. The card carries the information instead.
        QVERIFY(ring && ring->state().invisible);
        // Lives on the stack although the window would delete it as a child. It goes at the end of
        // this test, before cleanup() deletes the window, so it is destroyed only once.
        GuidedDemoCompletionView celebration(host->window, true, [] {}, {});
        QAccessibleInterface *burst = QAccessible::queryAccessibleInterface(&celebration);
        QVERIFY(burst && burst->state().invisible);
    }

    void switchingTheSchemeKeepsTheStepAndTheRing()
    {
        openHost();
        const auto ring = overlay->ringRect();
        const auto textColour = [this](QLabel *label) {
            return label->palette().color(QPalette::WindowText);
        };
        // The overlay was never handed this theme object, so the change has to reach its widgets
        // through the application. The scheme is set back to light further down because later
        // tests share the same theme.
        theme.setScheme(ColorScheme::dark);
        QCoreApplication::processEvents();
        // The card's texts take the new scheme while it shows, and the overlay paints in it.
        QCOMPARE(textColour(card()->titleLabel()), Theme::color(ColorScheme::dark, ThemeColor::label));
        QCOMPARE(textColour(card()->explanationLabel()),
                 Theme::color(ColorScheme::dark, ThemeColor::secondaryLabel));
        // Grabbing the window makes the overlay paint itself in the dark scheme, which the palette
        // checks alone wouldn't do.
        QVERIFY(!host->window.grab().isNull());
        theme.setScheme(ColorScheme::light);
        QCoreApplication::processEvents();
        QCOMPARE(textColour(card()->titleLabel()), Theme::color(ColorScheme::light, ThemeColor::label));
        QCOMPARE(manager->activeStepIndex(), 0);
        // A change of colours must not restart the tour or move the ring.
        QCOMPARE(overlay->ringRect(), ring);
        QVERIFY(card()->isVisible());
    }

    // ---- The project sheet -----------------------------------------------------------------

    void theSheetShowsItsRingAndCardOnlyOnItsTwoSteps_data()
    {
        QTest::addColumn<int>("stepIndex");
        QTest::addColumn<QString>("target"); // "name", "create" or "" for nothing drawn
        QTest::newRow("step 1") << 0 << "";
        QTest::newRow("step 6") << 5 << "";
        QTest::newRow("step 7") << 6 << "name";
        QTest::newRow("step 8") << 7 << "create";
        QTest::newRow("step 9") << 8 << "";
    }

    void theSheetShowsItsRingAndCardOnlyOnItsTwoSteps()
    {
        QFETCH(int, stepIndex);
        QFETCH(QString, target);
        goToStep(*manager, stepIndex);
        // The window's own overlay leaves the sheet's steps alone, even with a marked field of its own.
        markGuidedDemoTarget(host->field, GuidedDemoTarget::projectNameField);
        openHost();
        ProjectDetailsSheet sheet(ProjectDetailsSheetState::create(Project()), *manager, nullptr, nullptr,
                                  &announcer);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCoreApplication::processEvents();
        const bool onSheet = !target.isEmpty();
        // Exactly one of the two overlays draws on any of these steps: the window's own outside
        // the sheet's two steps, the sheet's on them.
        QCOMPARE(overlay->isDrawing(), !onSheet);
        QCOMPARE(card()->isVisible(), !onSheet);

        GuidedDemoOverlay *ring = sheet.guidedDemoOverlay();
        QCOMPARE(ring->isDrawing(), onSheet);
        // In the sheet the overlay draws only the ring. The card is a separate widget of the
        // sheet, reached through guidedDemoCard().
        QVERIFY(!ring->card());
        QCOMPARE(sheet.guidedDemoCard()->isVisible(), onSheet);
        if (!onSheet)
            return;
        // One branch is cast to QWidget so that both sides of the conditional have a common type.
        QWidget *expected = target == QLatin1String("name") ? static_cast<QWidget *>(sheet.nameField())
                                                            : sheet.confirmButton();
        // The overlay reports its target in the sheet's coordinates, so the control's position is
        // mapped to the sheet before comparing.
        QCOMPARE(ring->targetRect(),
                 std::optional(QRect(expected->mapTo(&sheet, QPoint(0, 0)), expected->size())));
        // The trailing underscore is there because inline is a C++ keyword.
        GuidedDemoInstructionCard *inline_ = sheet.guidedDemoCard();
        QCOMPARE(inline_->counterLabel()->text(), QStringLiteral("Step 2 of 4"));
        QVERIFY(!inline_->fallbackLabel()->isVisibleTo(inline_));
        QCOMPARE(inline_->titleLabel()->text(), manager->currentStep()->title);
        // Its close skips the tour, and both ring and card go.
        QTest::mouseClick(inline_->closeButton(), Qt::LeftButton);
        QVERIFY(!manager->activeDemoID());
        QVERIFY(!ring->isDrawing());
        QVERIFY(!inline_->isVisible());
    }

    void namingAndCreatingInTheSheetMoveTheTourOn()
    {
        goToStep(*manager, 6);
        ProjectDetailsSheet sheet(ProjectDetailsSheetState::create(Project()), *manager, nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Eight key presses, yet the tour moves on by one step only: the typing that follows the
        // first change must not push it past "confirm-project".
        QTest::keyClicks(sheet.nameField(), QStringLiteral("Research"));
        QCOMPARE(manager->currentStep()->id, QStringLiteral("confirm-project"));
        QCoreApplication::processEvents();
        // The ring has moved from the name field to the confirm button without the sheet being
        // reopened.
        QCOMPARE(sheet.guidedDemoOverlay()->targetRect()->topLeft(),
                 sheet.confirmButton()->mapTo(&sheet, QPoint(0, 0)));
        // The card's title follows the step in place.
        QCOMPARE(sheet.guidedDemoCard()->titleLabel()->text(), QStringLiteral("Create the Project"));
    }

    void theSheetsCardWorksFromTheKeyboard()
    {
        goToStep(*manager, 6);
        ProjectDetailsSheet sheet(ProjectDetailsSheetState::create(Project()), *manager, nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.activateWindow();
        // Nothing here sets the focus, so this also checks that the sheet puts it in the name
        // field by itself.
        QTRY_VERIFY(sheet.nameField()->hasFocus());
        GuidedDemoInstructionCard *inline_ = sheet.guidedDemoCard();
        QTest::keyClick(sheet.nameField(), Qt::Key_F6);
        QVERIFY(inline_->closeButton()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(inline_->skipButton()->hasFocus());
        // Escape in the card skips the tour and leaves the sheet open, the focus back on the name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(!manager->activeDemoID());
        // Escape must be used up by the card. If it went on to the sheet as well, one key press
        // could end the tour and close the form the user was filling in.
        QVERIFY(sheet.isVisible());
        QVERIFY(!inline_->isVisible());
        QVERIFY(sheet.nameField()->hasFocus());
        // With the card gone, F6 goes nowhere.
        QTest::keyClick(sheet.nameField(), Qt::Key_F6);
        QVERIFY(sheet.nameField()->hasFocus());
    }

    // ---- The celebration -------------------------------------------------------------------

    void theCelebrationEndsAfterItsDelay_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<int>("delay");
        QTest::newRow("motion") << false << 1400;
        QTest::newRow("reduce motion") << true << 700;
    }

    void theCelebrationEndsAfterItsDelay()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(int, delay);
        QList<std::chrono::milliseconds> asked;
        std::function<void()> pending;
        const GuidedDemoCompletionView::DelayTimer timer = [&](std::chrono::milliseconds wanted, QObject *,
                                                               std::function<void()> fire) {
            asked.append(wanted);
            pending = std::move(fire);
        };
        int completions = 0;
        host->window.show();
        auto *view = new GuidedDemoCompletionView(
            host->window, reduceMotion, [&] { ++completions; }, timer);
        // The view asks for its delay once, from its constructor, so the request is already there.
        QCOMPARE(asked, QList<std::chrono::milliseconds>{std::chrono::milliseconds(delay)});
        QCOMPARE(view->geometry(), host->window.rect());
        QVERIFY(view->testAttribute(Qt::WA_TransparentForMouseEvents));
        // The celebration covers the whole window but lets clicks through to the row beneath it.
        QCOMPARE(host->window.childAt(QPoint(120, 114)), host->sidebarRow);
        // With reduce motion the badge stands at once and no dots fly.
        QCOMPARE(view->progress() == 1.0, reduceMotion);
        QCOMPARE(completions, 0);
        pending();
        QCOMPARE(completions, 1);
        delete view;
        // The view also reports completion when it is destroyed, so this makes sure that an ending
        // already reported isn't counted again.
        QCOMPARE(completions, 1);
        // A timer that fires after the view went does nothing.
        pending();
        QCOMPARE(completions, 1);
    }

    // The timer given here never fires, so the completion can only come from the view's
    // destruction. Without that, a host waiting for the callback would wait for ever.
    void aCelebrationThatGoesEarlyStillEnds()
    {
        int completions = 0;
        auto *view = new GuidedDemoCompletionView(
            host->window, false, [&] { ++completions; },
            [](std::chrono::milliseconds, QObject *, std::function<void()>) {});
        delete view;
        QCOMPARE(completions, 1);
        // Also when its host takes it down.
        new GuidedDemoCompletionView(
            host->window, false, [&] { ++completions; },
            [](std::chrono::milliseconds, QObject *, std::function<void()>) {});
        host.reset();
        QCOMPARE(completions, 2);
    }

    // ---- Pictures --------------------------------------------------------------------------

    void rendersTheCardsInLightAndDark()
    {
        // A card placed by a target, a corner card with its fallback, and the red error.
        openHost();
        ScreenshotRenderer::render(host->window, QStringLiteral("guided-demo-overlay-step1"),
                                   QSize(1000, 700), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(host->window).isEmpty());
        // The second step has no marked control in this window, so the card moves to the corner
        // with its hint, and the error set next appears in the same picture.
        goToStep(*manager, 1);
        manager->setErrorMessage(QStringLiteral("The profile could not be saved."));
        const ScreenshotRenderer::Shots fallback = ScreenshotRenderer::render(
            host->window, QStringLiteral("guided-demo-overlay-fallback"), QSize(1000, 700), theme);
        QVERIFY(!fallback.light.isNull() && !fallback.dark.isNull());

        goToStep(*manager, 6);
        ProjectDetailsSheet sheet(ProjectDetailsSheetState::create(Project()), *manager, nullptr);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCoreApplication::processEvents();
        ScreenshotRenderer::renderShown(sheet, QStringLiteral("guided-demo-project-sheet"), theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(sheet).isEmpty());

        // Ends the tour so that neither ring nor card shows in the celebration's picture.
        manager->skip();
        GuidedDemoCompletionView celebration(host->window, false, [] {}, {});
        // Fixes the animation halfway, so the picture shows it under way instead of at whatever
        // moment it is taken.
        celebration.setProgress(0.5);
        ScreenshotRenderer::render(host->window, QStringLiteral("guided-demo-celebration"), QSize(1000, 700),
                                   theme);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(celebration).isEmpty());
    }

private:
    // The store keeps values as text, so the flag counts as set only if it reads exactly "true"; a
    // missing key compares as false.
    bool dismissedFlagStored() const
    {
        return store->data(QString::fromLatin1(GuidedDemoManager::dismissedFirstRunKey)) ==
               QByteArray("true");
    }
};

// Supplies a main() with a QApplication, which widgets need, and runs the slots above. The include
// after it brings in the meta-object code, needed here because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(tst_GuidedDemoOverlay)
#include "tst_GuidedDemoOverlay.moc"
