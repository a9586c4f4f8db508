// The settings screen offscreen over a real library: the frame (tabs, titles, paddings, alert),
// each tab's controls as the user reaches them with mouse and keyboard, their accessible names,
// a live change of colour scheme, and the PNGs.
#include "AccessibleTree.h"
#include "ScreenParts.h"
#include "SettingsFixture.h"

#include "Services/Execution/RunInputs.h"
#include "Utilities/linux/XdgAutostartLoginItem.h"
#include "Views/Controls/ElidedLabel.h"
#include "Views/Controls/SegmentedPicker.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Settings/GeneralSettingsPage.h"
#include "Views/Settings/SettingsView.h"
#include "Views/Settings/StorageSettingsPage.h"
#include "Views/Settings/TransferSettingsPage.h"
#include "Views/Shell/ScreenFactory.h"
#include "Views/Style/Accessibility.h"
#include "Views/Style/Theme.h"
#include "support/ScreenshotRenderer.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>
#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Reads a text through Qt's accessibility interface, as a screen reader would, and not from the
// widget's own properties. A widget without an interface gives an empty string, so the caller's
// comparison fails without a crash.
QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    QAccessibleInterface *element = QAccessible::queryAccessibleInterface(widget);
    return element ? element->text(text) : QString();
}

// A settings view as the settings window shows it, or beside the icon rail.
struct Screen {
    explicit Screen(SettingsFixture &f, bool minified = false) : Screen(f.sources(), minified) {}
    // The empty third argument means that no builder for the shortcuts page is passed; the test
    // that needs one constructs its SettingsView directly.
    explicit Screen(SettingsViewModel::Sources sources, bool minified = false)
        : view(new SettingsView(new SettingsViewModel(std::move(sources)), minified, {}))
    {
        view->resize(620, 540);
    }

    // Returns false when the window was not exposed or did not become active in time, so callers
    // wrap it in QVERIFY before they send keys. It can be called again after hide() to test a
    // second showing.
    bool show()
    {
        view->show();
        view->activateWindow();
        // Mnemonics and shortcuts reach only the active window.
        return QTest::qWaitForWindowExposed(view.get()) && QTest::qWaitForWindowActive(view.get());
    }

    // The three helpers ask the view for its current page on each call and keep no pointer to it.
    // Select a control's tab first: a control that is not on the current page comes back as null.
    QLabel *pageTitle() const { return view->page()->findChild<QLabel *>(u"settings-page-title"_s); }
    GeneralSettingsPage *general() const { return view->page()->findChild<GeneralSettingsPage *>(); }
    template <class T> T *named(const QString &name) const { return view->page()->findChild<T *>(name); }

    // Tests declare their fixture before the Screen, so the view is destroyed first and the
    // services it was given are still there while it goes.
    std::unique_ptr<SettingsView> view;
};

} // namespace

class tst_SettingsView : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    // Repeated after each test because the tests that switch to dark may stop at a failed check
    // before they have switched back.
    void cleanup() { theme.setScheme(ColorScheme::light); }

    // --- The frame

    void opensOnGeneralAndThePickerSwitchesThePageAtOnce()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        QCOMPARE(screen.pageTitle()->text(), u"General Settings"_s);
        SegmentedPicker *picker = screen.view->picker();
        QCOMPARE(picker->objectName(), u"settings-section-picker"_s);
        QCOMPARE(picker->width(), 360);
        QStringList segments;
        for (int index = 0; index < picker->count(); ++index)
            segments << picker->segment(index)->text();
        QCOMPARE(segments, (QStringList{u"General"_s, u"Shortcuts"_s, u"Storage"_s, u"Transfer"_s}));
        QCOMPARE(accessibleText(picker, QAccessible::Name), u"Settings section"_s);
        QCOMPARE(accessibleText(picker, QAccessible::Value), u"General"_s);

        // Same order as the segments and as allCases<SettingsTab>(), since one index is used for
        // all three in the loop below.
        const QStringList titles{u"General Settings"_s, u"Global Keyboard Shortcuts"_s, u"Storage Settings"_s,
                                 u"Transfer Projects"_s};
        // The order begins away from General, which is open already, so that each click is a real
        // change; all four tabs are visited and the last one leads back to the first.
        for (int index : {2, 1, 3, 0}) {
            // The picker is asked for again at each step, as a user finds it after the previous
            // change. The results are compared without waiting, which is what requires the page to
            // change within the click itself.
            QTest::mouseClick(screen.view->picker()->segment(index), Qt::LeftButton);
            QCOMPARE(screen.pageTitle()->text(), titles.at(index));
            QCOMPARE(screen.view->model().selectedTab(), allCases<SettingsTab>().at(index));
            QCOMPARE(accessibleText(screen.view->picker(), QAccessible::Value), segments.at(index));
            QVERIFY(screen.view->page()->isVisible());
            // Read as tabs, the shown one selected (not as check boxes).
            SegmentedPicker *shown = screen.view->picker();
            for (int other = 0; other < shown->count(); ++other) {
                QAccessibleInterface *tab = QAccessible::queryAccessibleInterface(shown->segment(other));
                QCOMPARE(tab->role(), QAccessible::PageTab);
                QCOMPARE(bool(tab->state().selected), other == index);
                QVERIFY(!tab->state().checkable);
            }
        }
    }

    void theShortcutsTabShowsItsTitleOverThePageItIsGiven()
    {
        SettingsFixture f;
        // Counts the calls of the page builder. One after the tab is chosen means that opening on
        // General did not call it and that the shortcuts tab did not build its page twice.
        int built = 0;
        SettingsView view(new SettingsViewModel(f.sources()), false, [&](QWidget *parent) {
            ++built;
            auto *page = new QLabel(u"recorder"_s, parent);
            page->setObjectName(u"given-page"_s);
            return page;
        });
        view.model().setSelectedTab(SettingsTab::shortcuts);
        QCOMPARE(built, 1);
        QVERIFY(view.page()->findChild<QLabel *>(u"given-page"_s));
        QCOMPARE(view.page()->findChild<QLabel *>(u"settings-page-title"_s)->text(),
                 u"Global Keyboard Shortcuts"_s);

        // Through the screen factory the tab holds the shortcuts page.
        ScreenParts parts(f.library);
        // The factory's parts are pointed at the fixture's settings and thread pool, so the screen
        // built below works on the same services as the rest of the test.
        parts.use.settings = &f.settings;
        parts.use.screenThreadPool = &f.workers;
        std::unique_ptr<QWidget> built2(parts.screens().settings());
        auto *fromFactory = qobject_cast<SettingsView *>(built2.get());
        QVERIFY(fromFactory);
        fromFactory->model().setSelectedTab(SettingsTab::shortcuts);
        QVERIFY(fromFactory->page()->findChild<QWidget *>(u"ShortcutSettingsPage"_s));
    }

    void besideTheIconRailThePageStartsHigherAndItsTitleFurtherRight_data()
    {
        QTest::addColumn<bool>("minified");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("titleLeft");
        QTest::newRow("settings window") << false << 24 << 28;
        // Beside the rail only the title moves by a further 52, to 80 from the left; the page's
        // own left margin stays 28, as the margin check in the test expects of both rows.
        QTest::newRow("minified sidebar") << true << 10 << 28 + 52;
    }
    void besideTheIconRailThePageStartsHigherAndItsTitleFurtherRight()
    {
        QFETCH(bool, minified);
        QFETCH(int, top);
        QFETCH(int, titleLeft);
        SettingsFixture f;
        Screen screen(f, minified);
        QVERIFY(screen.show());
        for (const SettingsTab tab : allCases<SettingsTab>()) {
            screen.view->model().setSelectedTab(tab);
            QWidget *content = screen.view->page()->widget();
            QCOMPARE(content->layout()->contentsMargins(), QMargins(28, top, 28, 24));
            // Waits because a child's position is settled only once the layout has run, while the
            // margins above can be read at once. mapTo() gives the position within the page's
            // content, whatever the nesting of the title.
            QTRY_COMPARE(screen.pageTitle()->mapTo(content, QPoint(0, 0)).x(), titleLeft);
        }
    }

    void tabsChangeWithArrowsAndControlDigitsAndFocusStaysOnThePicker()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        screen.view->picker()->setFocus();
        QTRY_VERIFY(screen.view->picker()->hasFocus());
        // The keys walk from General to Shortcuts with Right, to Transfer with End, and back one
        // step to Storage with Left. Focus is checked after the first change, since the next key
        // would go nowhere if the picker had lost it.
        QTest::keyClick(screen.view->picker(), Qt::Key_Right);
        QCOMPARE(screen.view->model().selectedTab(), SettingsTab::shortcuts);
        QTRY_VERIFY(screen.view->picker()->hasFocus());
        QTest::keyClick(screen.view->picker(), Qt::Key_End);
        QCOMPARE(screen.view->model().selectedTab(), SettingsTab::transfer);
        QTest::keyClick(screen.view->picker(), Qt::Key_Left);
        QCOMPARE(screen.view->model().selectedTab(), SettingsTab::storage);

        for (int digit = 0; digit < 4; ++digit) {
            // The shortcut is sent to whichever widget has the focus, not to the picker by name.
            // Digit 2 makes Key_3, which has to open the third tab, Storage.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(Qt::Key_1 + digit), Qt::ControlModifier);
            QCOMPARE(screen.view->model().selectedTab(), allCases<SettingsTab>().at(digit));
        }
    }

    void everyShowingReadsTheProjectsAgain()
    {
        SettingsFixture f;
        Screen screen(f);
        // Before its first showing the model lists no projects, so the four found below have been
        // read by the showing and not by the constructor.
        QVERIFY(screen.view->model().exportProjects().isEmpty());
        QVERIFY(screen.show());
        QCOMPARE(screen.view->model().exportProjects().size(), 4);
        screen.view->hide();
        // Deleted straight from the repository while the window is hidden, without telling the
        // view. Only a new read on the second showing can bring the list from four to three.
        QVERIFY(f.library.projectRepository().deleteProject(f.library.marketing.id));
        QVERIFY(screen.show());
        QCOMPARE(screen.view->model().exportProjects().size(), 3);
    }

    void theAlertShowsEachOutcomeAndClosingItClearsIt()
    {
        SettingsFixture f;
        // Makes the fixture's login item turn the change down with this text, which the alert then
        // has to repeat as its details.
        f.loginItem.refusal = u"No autostart folder."_s;
        Screen screen(f);
        QVERIFY(screen.show());
        screen.view->model().setLaunchAtLogin(true);
        QMessageBox *box = screen.view->alertBox();
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->text(), u"Launch at Login Failed"_s);
        QCOMPARE(box->informativeText(), u"No autostart folder."_s);
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->buttons().size(), 1);
        // The ampersand is removed because the platform's dialog may add a mnemonic to the
        // button's text.
        QCOMPARE(box->buttons().first()->text().remove(u'&'), u"OK"_s);
        QTest::keyClick(box, Qt::Key_Return);
        // Closing the box has to clear the alert in the model as well. An alert that stayed there
        // would make the next identical failure look like no change, and no box would appear.
        QTRY_VERIFY(!screen.view->model().exportAlert());
        QVERIFY(!screen.view->alertBox());

        // The same words again are a new alert, shown again; Escape closes it as well.
        screen.view->model().setLaunchAtLogin(true);
        // The box is fetched again each time: the first one is gone by now, and a pointer kept
        // from above would be dangling.
        QVERIFY(screen.view->alertBox());
        QTRY_VERIFY(screen.view->alertBox()->isVisible());
        QTest::keyClick(screen.view->alertBox(), Qt::Key_Escape);
        QTRY_VERIFY(!screen.view->model().exportAlert());

        // A failure, then an outcome that is none, in the same box: the icon follows the outcome.
        screen.view->model().setLaunchAtLogin(true);
        QTRY_VERIFY(screen.view->alertBox() && screen.view->alertBox()->isVisible());
        // The warning is still open when the projects are deleted, so the export that follows
        // finds nothing to export and its outcome takes over the open box. An icon set only when
        // the box is created would still be Warning here.
        QVERIFY(f.library.exec(u"DELETE FROM projects"_s));
        screen.view->model().exportSelectedProject();
        QCOMPARE(screen.view->alertBox()->text(), u"No Project Selected"_s);
        QCOMPARE(screen.view->alertBox()->icon(), QMessageBox::Information);
    }

    // --- General

    void generalShowsFreshSettingsAndWritesEachChange()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        GeneralSettingsPage *page = screen.general();
        QVERIFY(page);
        QVERIFY(!page->launchAtLogin()->isChecked());
        QVERIFY(page->failureNotifications()->isChecked());
        QVERIFY(!page->keepSidebarOpen()->isChecked());
        // Expected values of a fixture without a stored record. The time-out is the one number
        // shown in another unit than it is kept in: 60 stands for minutes, while the settings hold
        // seconds.
        QCOMPARE(accessibleText(page->sidebarEdge(), QAccessible::Value), u"Right"_s);
        QCOMPARE(page->concurrency()->text(), u"Concurrency: 2"_s);
        QCOMPARE(page->runsPerMinute()->text(), u"Max runs/minute: 60"_s);
        QCOMPARE(page->timeoutField()->text(), u"60"_s);
        QVERIFY(page->chaining()->isChecked());
        QCOMPARE(page->chainDepth()->text(), u"Maximum chain depth: 3"_s);
        for (const TriggerSound sound :
             {TriggerSound::started, TriggerSound::completed, TriggerSound::errored})
            QVERIFY(page->soundSwitch(sound)->isChecked());
        QCOMPARE(page->concurrency()->minimum(), 1);
        QCOMPARE(page->concurrency()->maximum(), 8);
        QCOMPARE(page->runsPerMinute()->maximum(), 600);
        QCOMPARE(page->chainDepth()->maximum(), 8);
        // Filling the controls must not count as the user changing them. A control that reported
        // its initial value as an edit would already have saved something here.
        QCOMPARE(f.saves(), 0);

        QTest::mouseClick(page->failureNotifications(), Qt::LeftButton);
        QVERIFY(!f.settings.settings().notifyOnAutonomousWorkflowFailures);
        QCOMPARE(f.saves(), 1);
        // Steps the control from code, from the default 2 to 3. The running total of saves after
        // each action shows that one change makes one save.
        page->concurrency()->stepUp();
        QCOMPARE(f.settings.settings().globalConcurrency, 3);
        QCOMPARE(f.saves(), 2);
        QTest::mouseClick(page->sidebarEdge()->segment(0), Qt::LeftButton);
        QCOMPARE(f.settings.settings().promptSidebarEdge, PromptSidebarEdge::left);
        QCOMPARE(f.saves(), 3);
        QTest::mouseClick(page->soundSwitch(TriggerSound::errored), Qt::LeftButton);
        QVERIFY(!f.settings.settings().triggerErrorSoundEnabled);
        // Playing a sample is no change of a setting, so the total below stays at 4, the number
        // reached by the switch just before it.
        QTest::mouseClick(page->sampleButton(TriggerSound::errored), Qt::LeftButton);
        QCOMPARE(f.sounds.played(), QStringList{u"errored"_s});
        QCOMPARE(f.saves(), 4);
    }

    void theSidebarSwitchFollowsTheSidebarWhereverItIsHidden()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        GeneralSettingsPage *page = screen.general();
        QTest::mouseClick(page->keepSidebarOpen(), Qt::LeftButton);
        // Turning the switch on asks for two things in this order: the sidebar is shown, then
        // placed at the stored edge, which is the right one by default.
        QCOMPARE(f.sidebar.calls, (QStringList{u"show"_s, u"position right"_s}));
        QVERIFY(page->keepSidebarOpen()->isChecked());
        // Hidden from the tray or its hot key: the switch turns off, and nothing is asked again.
        f.sidebar.hide();
        QVERIFY(!page->keepSidebarOpen()->isChecked());
        // One "hide" only, the one made by the test. If the switch turned off as though the user
        // had clicked it, it would ask the sidebar to hide a second time.
        QCOMPARE(f.sidebar.calls, (QStringList{u"show"_s, u"position right"_s, u"hide"_s}));
    }

    void chainDepthIsDisabledButShownWhileChainingIsOff()
    {
        SettingsFixture f;
        // A depth of 5 differs from the default 3, so a control that fell back to the default
        // while disabled would be noticed.
        f.settings.set(&AppSettings::maximumChainDepth, qint64(5));
        Screen screen(f);
        QVERIFY(screen.show());
        GeneralSettingsPage *page = screen.general();
        QVERIFY(page->chainDepthBlock()->isEnabled());
        QTest::mouseClick(page->chaining(), Qt::LeftButton);
        QVERIFY(!f.settings.settings().chainedPromptExecutionEnabled);
        QVERIFY(!page->chainDepth()->isEnabled());
        QCOMPARE(page->chainDepth()->text(), u"Maximum chain depth: 5"_s);
    }

    void theTimeoutFieldCommitsOnReturnAndOnLeavingIt()
    {
        SettingsFixture f;
        f.settings.set(&AppSettings::defaultTimeoutSeconds, qint64(90));
        Screen screen(f);
        QVERIFY(screen.show());
        QLineEdit *field = screen.general()->timeoutField();
        // 90 seconds are shown as 1, since only whole minutes are displayed and the rest is cut
        // off.
        QCOMPARE(field->text(), u"1"_s);
        QCOMPARE(field->width(), 56);
        QVERIFY(field->alignment() & Qt::AlignRight);
        // Taken after the value was stored above, so that this save is not mistaken for one made
        // by the field.
        const qsizetype before = f.saves();

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, u"1000"_s);
        // Typing alone stores nothing.
        QCOMPARE(f.saves(), before);
        // Return commits the 1000 minutes, which are limited to the maximum of 720: 720 times 60
        // gives the 43200 seconds stored, and the field is corrected to show what was kept.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.settings.settings().defaultTimeoutSeconds, 43200);
        QCOMPARE(field->text(), u"720"_s);

        field->selectAll();
        QTest::keyClicks(field, u"15"_s);
        // Tab moves the focus away, and leaving the field commits just as Return does: 15 minutes
        // become 900 seconds.
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(f.settings.settings().defaultTimeoutSeconds, 900);
        QVERIFY(!field->hasFocus());

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        QTest::keyClicks(field, u"soon"_s);
        // Counted after typing and before Return. Text that is no number must store nothing, and
        // the field has to go back to the last valid value, 15.
        const qsizetype saved = f.saves();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(f.saves(), saved);
        QCOMPARE(field->text(), u"15"_s);
    }

    // The field shows whole minutes; committing what it shows, unedited, keeps the stored seconds.
    void anUneditedTimeoutIsNeverWrittenBack_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("shown");
        // Writing back the minutes shown would lose data: 90 seconds would turn into 60, 150 into
        // 120, and 100000 into 43200, the limit of 720 minutes.
        QTest::newRow("ninety seconds") << qint64(90) << u"1"_s;
        QTest::newRow("two and a half minutes") << qint64(150) << u"2"_s;
        QTest::newRow("beyond twelve hours") << qint64(100000) << u"720"_s;
    }
    void anUneditedTimeoutIsNeverWrittenBack()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, shown);
        SettingsFixture f;
        f.settings.set(&AppSettings::defaultTimeoutSeconds, seconds);
        Screen screen(f);
        QVERIFY(screen.show());
        QLineEdit *field = screen.general()->timeoutField();
        QCOMPARE(field->text(), shown);
        const qsizetype before = f.saves();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Tries both ways of committing in a row, Return and leaving the field, because each could
        // write the rounded value by itself.
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(!field->hasFocus());
        QCOMPARE(f.settings.settings().defaultTimeoutSeconds, seconds);
        QCOMPARE(f.saves(), before);
        QCOMPARE(field->text(), shown);
    }

    void theTimeoutTextSaysWhatARunGets_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::newRow("1 minute") << qint64(60);
        QTest::newRow("between the floors") << qint64(5 * 60);
        QTest::newRow("at the command-line floor") << qint64(10 * 60);
        QTest::newRow("above both") << qint64(45 * 60);
    }

    // A stored time-out below a backend's own shows as stored; the text under the field names the
    // floors, so that the shown minutes and the floors together give the time-out every run gets.
    void theTimeoutTextSaysWhatARunGets()
    {
        QFETCH(qint64, stored);
        SettingsFixture f;
        f.settings.set(&AppSettings::defaultTimeoutSeconds, stored);
        Screen screen(f);
        QVERIFY(screen.show());
        GeneralSettingsPage *page = screen.general();
        QVERIFY(page);
        bool number = false;
        // Read with the user's locale, as the field may show its number in that form. The flag
        // tells a real 0 from a text that could not be read, for which the function also returns
        // 0.
        const qint64 shown = QLocale().toLongLong(page->timeoutField()->text(), &number);
        QVERIFY(number);
        // Holds because each row stores a whole number of minutes; a row of 90 seconds would fail
        // here.
        QCOMPARE(shown * 60, stored);
        QCOMPARE(f.settings.settings().defaultTimeoutSeconds, stored);

        // Read from what is on the screen, not from a tooltip.
        static const QRegularExpression named(
            QStringLiteral("at least (\\d+) minutes for command-line tools, (\\d+) for HTTP"));
        QRegularExpressionMatch floors;
        for (const QLabel *label : page->findChildren<QLabel *>()) {
            // Hidden labels are passed over, since a text the user cannot see does not explain
            // anything. Rewording the label means changing the pattern above with it.
            if (const auto match = named.match(label->text()); match.hasMatch() && label->isVisible())
                floors = match;
        }
        QVERIFY2(floors.hasMatch(), "no visible text names the floors");
        for (const AIBackend backend : {AIBackend::claudeCLI, AIBackend::codexCLI, AIBackend::geminiCLI,
                                        AIBackend::opencodeCLI, AIBackend::openAICompatibleAPI}) {
            // A new profile for each backend, so the time-out of its own that is inserted below
            // does not carry over to the next one.
            AIProfile profile;
            profile.backend = backend;
            // The floor comes from the text on screen, group 1 for command-line backends and group
            // 2 for HTTP. If the text names 10 minutes, a stored 5 has to give 600 seconds and a
            // stored 45 has to give 2700.
            const qint64 floor = floors.captured(isCLI(backend) ? 1 : 2).toLongLong();
            QCOMPARE(RunInputs::effectiveTimeout(profile, f.settings.settings()),
                     std::max(shown, floor) * 60);
            // A profile's own time-out is used as it is set, below the floor too.
            profile.config.insert(QStringLiteral("timeoutSeconds"), QStringLiteral("30"));
            QCOMPARE(RunInputs::effectiveTimeout(profile, f.settings.settings()), qint64(30));
        }
    }

    // Each ranged number as a hand (or another program) may have stored it: every control shows
    // exactly what the rest of the application reads from the settings service.
    void everyRangedControlShowsWhatTheCodeUses_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<qint64>("shown");
        struct Field {
            // The bounds and the default are in the unit the control shows, which for the time-out
            // is minutes although its record holds seconds.
            const char *key;
            qint64 low, high, byDefault;
        };
        const Field fields[] = {
            {"globalConcurrency", 1, 8, 2},        {"maxRunsPerMinute", 1, 600, 60},
            {"defaultTimeoutSeconds", 1, 720, 60}, // shown in minutes
            {"maximumChainDepth", 1, 8, 3},        {"historyRetentionDays", 1, 365, 30},
        };
        for (const Field &field : fields) {
            const auto row = [&](const char *value, qint64 shown) {
                // Makes row names such as "globalConcurrency -5". Five fields with five stored
                // values each give 25 rows.
                QTest::addRow("%s %s", field.key, value)
                    << QString::fromLatin1(field.key) << QByteArray(value) << shown;
            };
            row("0", field.low);
            row("-5", field.low);
            // Too large for the time-out as well, although that value is in seconds: 100000
            // seconds are 1666 whole minutes, and the field stops at 720.
            row("100000", field.high);
            // A text, or a number no 64-bit integer holds, makes the record unreadable: the
            // defaults are shown and used.
            row("\"abc\"", field.byDefault);
            row("1e30", field.byDefault);
        }
    }
    void everyRangedControlShowsWhatTheCodeUses()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, stored);
        QFETCH(qint64, shown);
        // The stored value goes into the record without added quotes, so the row decides its JSON
        // type: -5 becomes a number, while the row for abc brings its own quotes and becomes a
        // string.
        SettingsFixture f("{\"" + key.toLatin1() + "\":" + stored + "}");
        Screen screen(f);
        QVERIFY(screen.show());
        GeneralSettingsPage *general = screen.general();
        QVERIFY(general);
        bool minutes = false;
        struct Control {
            QString key;
            qint64 shown;
            qint64 used;
        };
        const AppSettings &used = f.settings.settings();
        QList<Control> controls{
            {u"globalConcurrency"_s, general->concurrency()->value(), used.globalConcurrency},
            {u"maxRunsPerMinute"_s, general->runsPerMinute()->value(), used.maxRunsPerMinute},
            {u"defaultTimeoutSeconds"_s, QLocale().toLongLong(general->timeoutField()->text(), &minutes),
             used.defaultTimeoutSeconds / 60},
            {u"maximumChainDepth"_s, general->chainDepth()->value(), used.maximumChainDepth},
        };
        QVERIFY(minutes);
        // Rules out a remainder that the division by 60 above would hide: 90 seconds in use would
        // also read as 1 minute and seem to match the field.
        QCOMPARE(used.defaultTimeoutSeconds % 60, 0);
        // The retention control is on another tab. The general page's values have been copied into
        // the list by now, so leaving that page does not affect them.
        screen.view->model().setSelectedTab(SettingsTab::storage);
        auto *storage = screen.view->page()->findChild<StorageSettingsPage *>();
        QVERIFY(storage);
        controls.append(
            {u"historyRetentionDays"_s, storage->retention()->value(), used.historyRetentionDays});
        // All five controls must agree with the settings in use, whichever field the row has
        // stored. The expected number applies only to that one field.
        for (const Control &control : controls) {
            QCOMPARE(control.shown, control.used);
            if (control.key == key)
                QCOMPARE(control.shown, shown);
        }
        // Showing writes nothing; the stored text is still there to be corrected by the user.
        QCOMPARE(f.store.writeCount(SettingsService::key()), 0);
    }

    // A stored value out of range shows as the nearest valid one; typing that very value and
    // committing it stores it, as any other typed value would be. Nothing is written for a value
    // the store already holds.
    void retypingTheShownValueStoresIt_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("storedAfter");
        // The last column is the value expected in the record after typing; -1 marks the rows in
        // which nothing may be written, and the test branches on it.
        QTest::newRow("retention 0") << u"historyRetentionDays"_s << qint64(0) << u"1"_s << qint64(1);
        QTest::newRow("time-out -600 s")
            << u"defaultTimeoutSeconds"_s << qint64(-600) << u"1"_s << qint64(60);
        // The field already reads 1, yet typing 1 counts as an edit and stores 60 seconds. That is
        // the difference from an unedited commit, which keeps the 90.
        QTest::newRow("time-out 90 s") << u"defaultTimeoutSeconds"_s << qint64(90) << u"1"_s << qint64(60);
        QTest::newRow("concurrency 100000")
            << u"globalConcurrency"_s << qint64(100000) << u"8"_s << qint64(8);
        QTest::newRow("runs per minute -5") << u"maxRunsPerMinute"_s << qint64(-5) << u"1"_s << qint64(1);
        QTest::newRow("chain depth 0") << u"maximumChainDepth"_s << qint64(0) << u"1"_s << qint64(1);
        QTest::newRow("valid retention") << u"historyRetentionDays"_s << qint64(7) << u"7"_s << qint64(-1);
        QTest::newRow("valid time-out") << u"defaultTimeoutSeconds"_s << qint64(120) << u"2"_s << qint64(-1);
    }
    void retypingTheShownValueStoresIt()
    {
        QFETCH(QString, key);
        QFETCH(qint64, stored);
        QFETCH(QString, typed);
        QFETCH(qint64, storedAfter); // -1: nothing is written
        // An out-of-range value as a hand leaves it; a valid one in a record as the application
        // writes it.
        QByteArray record = "{\"" + key.toLatin1() + "\":" + QByteArray::number(stored) + "}";
        if (storedAfter < 0) {
            // The conditional below picks the member to assign to, and every key other than the
            // retention ends up in the time-out. A further valid row for another setting needs a
            // branch of its own.
            AppSettings valid;
            (key == u"historyRetentionDays"_s ? valid.historyRetentionDays : valid.defaultTimeoutSeconds) =
                stored;
            record = valid.toJson();
        }
        SettingsFixture f(record);
        Screen screen(f);
        const bool retention = key == u"historyRetentionDays"_s;
        // The tab is chosen before the window is shown, so the control looked up below is on the
        // current page and can take the focus.
        if (retention)
            screen.view->model().setSelectedTab(SettingsTab::storage);
        QVERIFY(screen.show());
        QWidget *control = nullptr;
        if (retention) {
            control = screen.view->page()->findChild<StorageSettingsPage *>()->retention();
        } else {
            GeneralSettingsPage *page = screen.general();
            // The cast gives the branches a common type: a line edit and a spin box have no
            // conversion to each other, but both convert to QWidget.
            control = key == u"defaultTimeoutSeconds"_s ? static_cast<QWidget *>(page->timeoutField())
                      : key == u"globalConcurrency"_s   ? page->concurrency()
                      : key == u"maxRunsPerMinute"_s    ? page->runsPerMinute()
                                                        : page->chainDepth();
        }
        control->setFocus();
        QTRY_VERIFY(control->hasFocus());
        if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            // cleanText() leaves out the words around the number, such as "Retain history:", so it
            // can be compared with what is typed. Selecting all then makes the typing replace the
            // value and not extend it.
            QCOMPARE(spin->cleanText(), typed);
            spin->selectAll();
        } else {
            auto *field = qobject_cast<QLineEdit *>(control);
            QCOMPARE(field->text(), typed);
            field->selectAll();
        }
        QTest::keyClicks(control, typed);
        QTest::keyClick(control, Qt::Key_Return);
        if (storedAfter < 0) {
            QCOMPARE(f.store.writeCount(SettingsService::key()), 0);
            return;
        }
        QCOMPARE(f.store.writeCount(SettingsService::key()), 1);
        // Reads back the bytes in the store and not the settings in memory, so the value is known
        // to have been written. The write count checked before it guarantees that there is a
        // record to read.
        const QJsonObject written = QJsonDocument::fromJson(*f.store.data(SettingsService::key())).object();
        QCOMPARE(written.value(key).toInteger(), storedAfter);
        // Committing it again writes nothing more.
        QTest::keyClick(control, Qt::Key_Return);
        QCOMPARE(f.store.writeCount(SettingsService::key()), 1);
    }

    // Whatever happened to the settings record (unreadable and set aside, missing, or edited), the
    // "Launch at login" switch shows whether the desktop's autostart entry is there, and changes it.
    void theLoginSwitchShowsTheAutostartEntry_data()
    {
        // Null and empty differ here: only a null record is left out of the store. An empty but
        // non-null one would be stored as a record without content.
        QTest::addColumn<QByteArray>("record"); // null: none stored
        QTest::addColumn<bool>("entry");
        // The two unreadable records fail in different ways: this one is cut off in the middle,
        // the next is valid JSON but an array and not an object.
        QTest::newRow("unreadable record, entry") << QByteArray("{\"globalConcurrency\":") << true;
        QTest::newRow("unreadable record, no entry") << QByteArray("[1,2]") << false;
        QTest::newRow("no record, entry") << QByteArray() << true;
        QTest::newRow("record on, no entry") << QByteArray("{\"launchAtLogin\":true}") << false;
        QTest::newRow("record off, entry") << QByteArray("{\"launchAtLogin\":false}") << true;
    }
    void theLoginSwitchShowsTheAutostartEntry()
    {
        QFETCH(QByteArray, record);
        QFETCH(bool, entry);
        QTemporaryDir config;
        // The autostart entry is made under a temporary directory, so the test neither sees nor
        // changes the one of the user who runs it.
        XdgAutostartLoginItem item(config.path(), u"/opt/Vellumcraft/vellumcraft"_s);
        // The entry has to exist before the settings are constructed, because the application also
        // finds it there from an earlier session.
        if (entry)
            QVERIFY(item.setEnabled(true));
        InMemorySettingsStore store;
        if (!record.isNull())
            store.preset(SettingsService::key(), record);
        // As the application starts: the settings read before any window.
        SettingsService settings(store, item);
        SettingsFixture f;
        // Takes the fixture's services and replaces just the settings and the login item, which
        // have to be the pair created above: the settings were constructed with that very item.
        SettingsViewModel::Sources sources = f.sources();
        sources.settings = settings;
        sources.loginItem = item;
        Screen screen(sources);
        QVERIFY(screen.show());
        SwitchButton *toggle = screen.general()->launchAtLogin();
        QCOMPARE(toggle->isChecked(), entry);
        QCOMPARE(item.isEnabled(), entry);

        // One click has to move three things together: the switch, the entry and the setting. In
        // the row "record on, no entry" the switch starts off, and afterwards all three are on.
        QTest::mouseClick(toggle, Qt::LeftButton);
        QCOMPARE(toggle->isChecked(), !entry);
        QCOMPARE(item.isEnabled(), !entry);
        QCOMPARE(settings.settings().launchAtLogin, !entry);
    }

    void switchesToggleWithSpace()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        SwitchButton *toggle = screen.general()->soundSwitch(TriggerSound::started);
        // Space is sent to the switch that has the focus, so the test waits for it first. Pressing
        // it twice goes from the default on to off and back.
        toggle->setFocus();
        QTRY_VERIFY(toggle->hasFocus());
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(!f.settings.settings().triggerStartSoundEnabled);
        QTest::keyClick(toggle, Qt::Key_Space);
        QVERIFY(f.settings.settings().triggerStartSoundEnabled);
    }

    // Every switch of the General page writes each change the user makes, once: by a click, by
    // Space, and by a screen reader's Toggle action (which sends no click); the sidebar's switch
    // opens the sidebar whichever way it was turned on.
    void everySwitchWritesEachChangeOnceHoweverItIsTurned_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("how");
        // Seven switches and three ways to turn them make 21 rows. A name used here must also be a
        // key of the table in the test, where at() throws for an unknown one.
        for (const QString &name : {u"launch at login"_s, u"notifications"_s, u"sidebar"_s, u"chaining"_s,
                                    u"started sound"_s, u"completed sound"_s, u"errored sound"_s})
            for (const QString &how : {u"toggle action"_s, u"click"_s, u"space"_s})
                QTest::newRow(qPrintable(name + u", "_s + how)) << name << how;
    }
    void everySwitchWritesEachChangeOnceHoweverItIsTurned()
    {
        QFETCH(QString, name);
        QFETCH(QString, how);
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        GeneralSettingsPage *page = screen.general();
        // Pairs each switch with the setting behind it. A pointer to a member converts to the
        // function type here, and calling it with the settings returns the value of that member.
        const std::map<QString, std::pair<SwitchButton *, std::function<bool(const AppSettings &)>>> switches{
            {u"launch at login"_s, {page->launchAtLogin(), &AppSettings::launchAtLogin}},
            {u"notifications"_s,
             {page->failureNotifications(), &AppSettings::notifyOnAutonomousWorkflowFailures}},
            {u"sidebar"_s, {page->keepSidebarOpen(), &AppSettings::isPromptSidebarOpen}},
            {u"chaining"_s, {page->chaining(), &AppSettings::chainedPromptExecutionEnabled}},
            {u"started sound"_s,
             {page->soundSwitch(TriggerSound::started), &AppSettings::triggerStartSoundEnabled}},
            {u"completed sound"_s,
             {page->soundSwitch(TriggerSound::completed), &AppSettings::triggerCompleteSoundEnabled}},
            {u"errored sound"_s,
             {page->soundSwitch(TriggerSound::errored), &AppSettings::triggerErrorSoundEnabled}}};
        const auto &[toggle, stored] = switches.at(name);
        // The structured binding is copied into a variable of the lambda's own, since capturing a
        // binding directly is not accepted by every C++ standard and compiler.
        const auto turn = [&, toggle = toggle] {
            if (how == u"click"_s) {
                QTest::mouseClick(toggle, Qt::LeftButton);
            } else if (how == u"space"_s) {
                toggle->setFocus();
                QTest::keyClick(toggle, Qt::Key_Space);
            } else {
                QAccessibleInterface *element = QAccessible::queryAccessibleInterface(toggle);
                // A failed QVERIFY in here leaves only the lambda, not the test. The switch is
                // then unchanged, and the comparison after the call fails in its turn.
                QVERIFY(element && element->actionInterface());
                QVERIFY(element->actionInterface()->actionNames().contains(
                    QAccessibleActionInterface::toggleAction()));
                element->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            }
        };
        const bool before = stored(f.settings.settings());
        QCOMPARE(toggle->isChecked(), before);
        // Turns the switch away from its starting value and back, so both directions are tested
        // whether the setting is on or off by default.
        for (const bool on : {!before, before}) {
            const qsizetype saves = f.saves();
            turn();
            QCOMPARE(toggle->isChecked(), on);
            QCOMPARE(stored(f.settings.settings()), on);
            QCOMPARE(f.saves(), saves + 1);
            if (name == u"launch at login"_s)
                QCOMPARE(f.loginItem.isEnabled(), on);
            // Turning the sidebar on ends with two calls, "show" and then its position, so "show"
            // is the last but one; turning it off ends with "hide" itself. With two calls
            // recorded, index 0 is the one compared.
            if (name == u"sidebar"_s)
                QCOMPARE(f.sidebar.calls.value(f.sidebar.calls.size() - (on ? 2 : 1)),
                         on ? u"show"_s : u"hide"_s);
        }
    }

    // --- Storage

    void storageShowsTheFolderAsStoredAndClearsIt()
    {
        SettingsFixture f;
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::storage);
        QVERIFY(screen.show());
        auto *page = screen.view->page()->findChild<StorageSettingsPage *>();
        QVERIFY(page);
        QCOMPARE(page->retention()->text(), u"Retain history: 30 days"_s);
        QCOMPARE(page->retention()->minimum(), 1);
        QCOMPARE(page->retention()->maximum(), 365);
        QCOMPARE(page->outputFolder()->text(), u"Next to input file"_s);
        QVERIFY(!page->clearButton()->isVisible());
        QCOMPARE(page->chooseButton()->text(), u"Choose..."_s);

        // The click only opens the request for a folder; confirm() then plays the user's choice,
        // after which the label and the Clear button must have changed.
        QTest::mouseClick(page->chooseButton(), Qt::LeftButton);
        f.files.confirm({u"/home/someone/My Outputs"_s});
        QCOMPARE(page->outputFolder()->text(), u"/home/someone/My Outputs"_s);
        QVERIFY(page->clearButton()->isVisible());
        QTest::mouseClick(page->clearButton(), Qt::LeftButton);
        QCOMPARE(page->outputFolder()->text(), u"Next to input file"_s);
        QVERIFY(!page->clearButton()->isVisible());

        // Spaces around a stored path are shown as stored; the middle of a long one is cut.
        const QString spaced =
            u"  /srv/a very long folder name that cannot fit/beside the buttons/outputs  "_s;
        // Written through the settings service, not through the page, so the open page has to pick
        // up a change that was made elsewhere.
        f.settings.set(&AppSettings::defaultOutputDirectory, std::optional<QString>(spaced));
        QCOMPARE(page->outputFolder()->text(), spaced);
        // text() keeps the whole path, and only shownText() has the part that fits. The ellipsis
        // may not eat the start, and the two leading spaces must survive in both.
        QVERIFY(page->outputFolder()->shownText().contains(u"…"_s));
        QVERIFY(page->outputFolder()->shownText().startsWith(u"  /srv"_s));

        // An empty stored text can be cleared too.
        f.settings.set(&AppSettings::defaultOutputDirectory, std::optional<QString>(QString()));
        QVERIFY(page->clearButton()->isVisible());
    }

    void purgeHasAMnemonicAndSaysWhyItFailed()
    {
        SettingsFixture f;
        // With its table renamed, the purge has no runs table to work on and must fail, which is
        // the simplest way to reach the error path over a real database.
        QVERIFY(f.library.exec(u"ALTER TABLE runs RENAME TO runs_gone"_s));
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::storage);
        QVERIFY(screen.show());
        // The focus is put on the picker, outside the page's own buttons, so Alt+P works as a
        // mnemonic of the window and not as a key sent to the focused button.
        screen.view->picker()->setFocus();
        QTRY_VERIFY(screen.view->picker()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
        QTRY_VERIFY(screen.view->model().exportAlert());
        QCOMPARE(screen.view->model().exportAlert()->title, u"Purge Failed"_s);
        QTRY_VERIFY(screen.view->alertBox() && screen.view->alertBox()->isVisible());
    }

    // --- Transfer

    void anEmptyLibraryLeavesOnlyRunHistoryAndImport()
    {
        SettingsFixture f;
        // Removes the seeded projects before the view exists, so the page opens on an empty list
        // and not on one that has just lost its entries.
        QVERIFY(f.library.exec(u"DELETE FROM projects"_s));
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::transfer);
        QVERIFY(screen.show());
        auto *page = screen.view->page()->findChild<TransferSettingsPage *>();
        QVERIFY(page);
        QVERIFY(!page->projectPicker()->isEnabled());
        // Nothing is selected, yet the picker still tells a screen reader "No projects". The run
        // history and the import need no chosen project, so their buttons stay enabled.
        QCOMPARE(page->projectPicker()->currentIndex(), -1);
        QCOMPARE(accessibleText(page->projectPicker(), QAccessible::Name), u"Project"_s);
        QCOMPARE(accessibleText(page->projectPicker(), QAccessible::Value), u"No projects"_s);
        QVERIFY(!page->exportButton()->isEnabled());
        QVERIFY(page->runHistoryButton()->isEnabled());
        QVERIFY(page->importButton()->isEnabled());
    }

    void thePickerListsAllProjectsThenEachByNameAsWritten()
    {
        SettingsFixture f;
        Project odd = f.library.writing;
        // The name contains markup and an ampersand, which would show up as bold text or a
        // mnemonic if the picker interpreted them. Saved under the existing project's ID, it
        // replaces that entry, so four projects and "All Projects" make five items.
        odd.name = u"<b>Bold</b> & co"_s;
        QVERIFY(f.library.projectRepository().saveProject(odd));
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::transfer);
        QVERIFY(screen.show());
        auto *page = screen.view->page()->findChild<TransferSettingsPage *>();
        QComboBox *picker = page->projectPicker();
        QStringList items;
        for (int index = 0; index < picker->count(); ++index)
            items << picker->itemText(index);
        QCOMPARE(items, (QStringList{u"All Projects"_s, u"<b>Bold</b> & co"_s, u"Default"_s, u"Marketing"_s,
                                     u"Research"_s}));
        // A fresh screen chooses the first project.
        QCOMPARE(picker->currentText(), u"<b>Bold</b> & co"_s);
        QCOMPARE(accessibleText(picker, QAccessible::Value), u"<b>Bold</b> & co"_s);
        QVERIFY(page->exportButton()->isEnabled());

        picker->setFocus();
        QTRY_VERIFY(picker->hasFocus());
        // Home goes to the first entry, "All Projects", which is not a project; the model
        // represents it by a special ID.
        QTest::keyClick(picker, Qt::Key_Home);
        QCOMPARE(screen.view->model().selectedExportProjectID(), SettingsViewModel::everyProjectExportID());
        QCOMPARE(accessibleText(picker, QAccessible::Value), u"All Projects"_s);

        // The snippets box is the model's choice.
        QVERIFY(page->includeSnippets()->isChecked());
        page->includeSnippets()->setFocus();
        QTRY_VERIFY(page->includeSnippets()->hasFocus());
        QTest::keyClick(page->includeSnippets(), Qt::Key_Space);
        QVERIFY(!screen.view->model().includeSnippetsInExport());
        QCOMPARE(page->includeSnippets()->toolTip(),
                 u"Include reusable global snippets in exported project packages."_s);
    }

    // A name that came with a package shows as it is written, not as its override makes it read.
    void thePickerShowsANameWithAnOverrideEscaped()
    {
        SettingsFixture f;
        Project odd = f.library.writing;
        // U+202E is the right-to-left override, which would make the rest of the name read as
        // "REPORT". The picker must spell it out as a backslash, a u and four digits.
        odd.name = u"Evil\u202eTROPER"_s;
        QVERIFY(f.library.projectRepository().saveProject(odd));
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::transfer);
        QVERIFY(screen.show());
        QComboBox *picker = screen.view->page()->findChild<TransferSettingsPage *>()->projectPicker();
        // The entry is found by the project's ID, so the check does not depend on where the
        // unusual name is sorted.
        QCOMPARE(picker->itemText(picker->findData(odd.id)), u"Evil\\u202eTROPER"_s);
        screen.view->model().setSelectedExportProjectID(odd.id);
        QTRY_COMPARE(accessibleText(picker, QAccessible::Value), u"Evil\\u202eTROPER"_s);
    }

    void theTransferActionsHaveMnemonics_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("kind"); // 0 save a package, 1 save the run history, 2 open a package
        QTest::newRow("export package") << int(Qt::Key_E) << 0;
        QTest::newRow("export run history") << int(Qt::Key_H) << 1;
        QTest::newRow("import package") << int(Qt::Key_I) << 2;
    }
    void theTransferActionsHaveMnemonics()
    {
        QFETCH(int, key);
        QFETCH(int, kind);
        SettingsFixture f;
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::transfer);
        QVERIFY(screen.show());
        screen.view->picker()->setFocus();
        QTRY_VERIFY(screen.view->picker()->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
        // A mnemonic presses its button a moment later, as a click shown on screen.
        if (kind == 2) {
            // Requests to open a file and requests to save one are recorded in separate lists, so
            // a button that opened the wrong kind of dialog leaves the expected list empty and the
            // wait fails.
            QTRY_COMPARE(f.files.asked().size(), 1);
            QCOMPARE(f.files.asked().last().title, u"Choose Vellumcraft Package"_s);
        } else {
            QTRY_COMPARE(f.files.savesAsked().size(), 1);
            // The package is named after the chosen project. On a fresh screen that is the first
            // one in the list, Default, so the suggestion is "Default.zip".
            QCOMPARE(f.files.savesAsked().last().suggestedName,
                     kind == 0 ? u"Default.zip"_s : u"run-history.csv"_s);
        }
    }

    // A package import shows its progress while it runs, the keyboard goes from the Import button
    // to Cancel, and Cancel ends it; the row goes with it.
    void aRunningImportShowsItsProgressAndCancelEndsIt()
    {
        SettingsFixture f;
        // Stands in for the work of a large import: it reports 5 of 10 and then holds until Cancel
        // is pressed. The limit of ten seconds keeps a broken Cancel from blocking the test for
        // good.
        f.packages.during = [](const PackageTransfer::Control &control) {
            control.progress({PackageProgress::Step::copying, 5, 10});
            std::promise<void> cancelled;
            // The registration is kept in a named variable so that it lives through the wait
            // below; the promise is declared before it and so outlives it.
            const auto registration = control.cancellation.onCancel([&] { cancelled.set_value(); });
            (void)cancelled.get_future().wait_for(std::chrono::seconds(10));
        };
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::transfer);
        QVERIFY(screen.show());
        auto *page = screen.view->page()->findChild<TransferSettingsPage *>();
        QVERIFY(page->progressRow()->isHidden());
        page->importButton()->setFocus();
        QTRY_VERIFY(page->importButton()->hasFocus());
        QTest::keyClick(page->importButton(), Qt::Key_Space);
        QTRY_COMPARE(f.files.asked().size(), 1);
        f.files.confirm({u"/tmp/big.zip"_s});
        QVERIFY(page->progressRow()->isVisible());
        // Checked directly after the confirmation, without waiting. The Import button is disabled
        // while the import runs, so keyboard users would lose their place if the focus did not
        // move on.
        QVERIFY(page->cancelButton()->hasFocus());
        // In sight at once, below the groups at this window size: the page has scrolled to the
        // progress and to Cancel, whose focus ring shows.
        QScrollArea *area = screen.view->page();
        for (QWidget *shown : {page->progressRow(), static_cast<QWidget *>(page->cancelButton())}) {
            // Converts the widget's place into the coordinates of the scroll area's visible part.
            // Containing the whole rectangle means that it is fully in view, not just touching the
            // edge.
            const QRect place(shown->mapTo(area->viewport(), QPoint(0, 0)), shown->size());
            QVERIFY2(area->viewport()->rect().contains(place), qPrintable(shown->objectName()));
        }
        QVERIFY(area->verticalScrollBar()->value() > 0);
        auto *ring = page->cancelButton()->findChild<QWidget *>(u"focusRing"_s);
        QVERIFY(ring && ring->isVisible());
        QCOMPARE(ring->size(), page->cancelButton()->size());
        QVERIFY(!page->importButton()->isEnabled());
        // The reported 5 of 10 is expected as 500 on the bar. The wait gives the report time to
        // reach the page through the event loop.
        QTRY_COMPARE(page->progressBar()->value(), 500);
        QCOMPARE(page->progressText()->text(), u"Copying attachments…"_s);
        QCOMPARE(accessibleText(page->progressBar(), QAccessible::Value), u"Copying attachments…"_s);
        // The pictures have to be taken here, while the import is held, because the progress row
        // disappears once it has been cancelled.
        const auto shots =
            ScreenshotRenderer::render(*screen.view, u"settings-transfer-progress"_s, QSize(620, 640), theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        // Space on Cancel releases the held import. The outcome arrives later, so the alert is
        // waited for, and only then must the row be hidden and Import be available again.
        QTest::keyClick(page->cancelButton(), Qt::Key_Space);
        QTRY_VERIFY(screen.view->model().exportAlert());
        QCOMPARE(screen.view->model().exportAlert()->title, u"Import Cancelled"_s);
        QVERIFY(page->progressRow()->isHidden());
        QVERIFY(page->importButton()->isEnabled());
    }

    void aSchemeSwitchKeepsTheChosenProject()
    {
        SettingsFixture f;
        Screen screen(f);
        screen.view->model().setSelectedTab(SettingsTab::transfer);
        QVERIFY(screen.show());
        // Research is not the project a fresh screen chooses, so a picker that was rebuilt or
        // reset by the switch would show another name.
        screen.view->model().setSelectedExportProjectID(f.library.research.id);
        theme.setScheme(ColorScheme::dark);
        QCoreApplication::processEvents();
        auto *page = screen.view->page()->findChild<TransferSettingsPage *>();
        QCOMPARE(screen.view->model().selectedTab(), SettingsTab::transfer);
        QCOMPARE(page->projectPicker()->currentText(), u"Research"_s);
    }

    // --- Every tab

    void everyControlIsNamedAndIdentified()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        for (const SettingsTab tab : allCases<SettingsTab>()) {
            screen.view->model().setSelectedTab(tab);
            QTRY_VERIFY(screen.view->page()->isVisible());
            // The whole view is examined and not only the page, so the picker and the frame are
            // checked again with each tab. The message puts the tab's name before its faults.
            const QStringList faults = AccessibleTree::faults(screen.view.get());
            QVERIFY2(faults.isEmpty(), qPrintable(rawValue(tab) + u": "_s + faults.join(u"; "_s)));
            QCOMPARE(accessibleText(screen.view->picker(), QAccessible::Name), u"Settings section"_s);
        }
        // The loop has ended on the last tab, and named() and general() search the current page
        // only, so General has to be selected again first.
        screen.view->model().setSelectedTab(SettingsTab::general);
        for (const QString &identifier :
             {u"launch-at-login-toggle"_s, u"workflow-failure-notifications-toggle"_s,
              u"keep-prompt-sidebar-open-toggle"_s})
            QVERIFY2(screen.named<SwitchButton>(identifier), qPrintable(identifier));
        GeneralSettingsPage *page = screen.general();
        QCOMPARE(accessibleText(page->timeoutField(), QAccessible::Name), u"Default timeout in minutes"_s);
        QCOMPARE(accessibleText(page->launchAtLogin(), QAccessible::Description),
                 u"Start Vellumcraft automatically when you sign in."_s);
        QCOMPARE(page->launchAtLogin()->toolTip(), u"Start Vellumcraft automatically when you sign in."_s);
        QCOMPARE((QStringList{accessibleText(page->sampleButton(TriggerSound::started), QAccessible::Name),
                              accessibleText(page->sampleButton(TriggerSound::completed), QAccessible::Name),
                              accessibleText(page->sampleButton(TriggerSound::errored), QAccessible::Name)}),
                 (QStringList{u"Play sample of Trigger started sound"_s,
                              u"Play sample of Trigger succeeded sound"_s,
                              u"Play sample of Trigger error sound"_s}));
        QCOMPARE(page->sampleButton(TriggerSound::started)->toolTip(), u"Play sample"_s);
    }

    void tabWalksEveryPageInReadingOrderWithoutATrap()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        for (const SettingsTab tab : allCases<SettingsTab>()) {
            screen.view->model().setSelectedTab(tab);
            screen.view->picker()->setFocus();
            QTRY_VERIFY(screen.view->picker()->hasFocus());
            // The picker is entered as the first visited widget, and reaching it again is the one
            // accepted end of the walk. Any other widget met twice means that Tab goes round in a
            // smaller circle.
            QList<QWidget *> visited{screen.view->picker()};
            int lastY = -1;
            // The limit of 60 keeps a walk that never returns from running on; the comparison
            // after the loop then fails, as the focus is not on the picker.
            for (int step = 0; step < 60; ++step) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget *focused = QApplication::focusWidget();
                QVERIFY(focused);
                if (focused == screen.view->picker())
                    break;
                QVERIFY2(!visited.contains(focused),
                         qPrintable(u"Tab is trapped at "_s + focused->objectName()));
                QVERIFY2(screen.view->page()->widget()->isAncestorOf(focused),
                         qPrintable(u"Tab leaves the page for "_s + focused->metaObject()->className() +
                                    u' ' + focused->objectName()));
                // By the middle of each control: a row's controls are centred on one line.
                const int y = focused->mapTo(screen.view->page()->widget(), focused->rect().center()).y();
                // Equal heights are allowed, because the controls of one row share a middle line;
                // only a step upwards is an error. Starting from -1 lets the first control be at
                // the very top.
                QVERIFY2(y >= lastY,
                         qPrintable(u"Tab jumps back up at "_s + focused->metaObject()->className()));
                lastY = y;
                visited << focused;
            }
            QCOMPARE(QApplication::focusWidget(), screen.view->picker());
        }
    }

    void aSchemeSwitchKeepsTheTabAndWhatWasTyped()
    {
        SettingsFixture f;
        Screen screen(f);
        QVERIFY(screen.show());
        QLineEdit *field = screen.general()->timeoutField();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        field->selectAll();
        // Typed but not committed, so the 4 exists only in the field while the settings still hold
        // the default of 60 minutes. A page filled again from the settings would show 60.
        QTest::keyClicks(field, u"4"_s);
        theme.setScheme(ColorScheme::dark);
        QCoreApplication::processEvents();
        QCOMPARE(screen.view->model().selectedTab(), SettingsTab::general);
        // Compares the pointers: the field must be the same object after the switch, which shows
        // that the page was recoloured and not built anew.
        QCOMPARE(screen.general()->timeoutField(), field);
        QCOMPARE(field->text(), u"4"_s);
        theme.setScheme(ColorScheme::light);
        QCoreApplication::processEvents();
        QCOMPARE(field->text(), u"4"_s);
    }

    void rendersEveryTab()
    {
        SettingsFixture f;
        for (const SettingsTab tab : allCases<SettingsTab>()) {
            // Each tab gets a view of its own, so no focus, scroll position or typed text of an
            // earlier tab gets into its picture. The fixture is shared, so all the pictures show
            // the same data.
            Screen screen(f);
            screen.view->model().setSelectedTab(tab);
            const auto shots = ScreenshotRenderer::render(*screen.view, u"settings-"_s + rawValue(tab),
                                                          QSize(620, 540), theme);
            QVERIFY(!shots.light.isNull() && !shots.dark.isNull());
            QVERIFY(ScreenshotRenderer::unresolvedSymbols(*screen.view).isEmpty());
        }
        // The variant beside the icon rail is rendered at 760 by 600, larger than the settings
        // window's 620 by 540, and under a name of its own so that it does not replace the general
        // tab's picture.
        Screen minified(f, true);
        const auto shots = ScreenshotRenderer::render(*minified.view, u"settings-general-minified"_s,
                                                      QSize(760, 600), theme);
        QVERIFY(!shots.light.isNull());
    }
};

QTEST_MAIN(tst_SettingsView)
#include "tst_SettingsView.moc"
