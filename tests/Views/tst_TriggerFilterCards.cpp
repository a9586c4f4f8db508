// The trigger editor's "File type filters" card and "Advanced settings" disclosure offscreen over a
// real library: the chips' order, grid and look, the disclosure's states and motion, what each
// field stores while typing and on commit, the keyboard, names for assistive technology, a live
// scheme switch and renders in both schemes.
#include "TriggerLibraryFixture.h"
#include "Views/Controls/CardGridLayout.h"
#include "Views/Controls/SwitchButton.h"
#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "Views/Triggers/TriggerAdvancedSettings.h"
#include "Views/Triggers/TriggerDetailView.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "Views/Triggers/TriggerEditorParts.h"
#include "Views/Triggers/TriggerEditorView.h"
#include "Views/Triggers/TriggerFileTypeChips.h"
#include "Views/Triggers/TriggerListView.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/ManualClock.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollBar>
#include <QTest>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using TriggerAdvancedSettings::Content;
using TriggerAdvancedSettings::Section;
using TriggerEditorParts::SelectionChip;

// Drives the trigger editor with synthetic clicks, keys and accessibility actions, then checks the
// widgets, the model's edited copy and what the library has stored. A test typically stores a
// trigger through triggerWith(), shows it with openScreen(), opens the disclosure and makes an
// edit. Edits reach the model first; the library is checked only after the manual clock has been
// advanced by the save delay. init() rebuilds the library and clock for every test and data row,
// while the theme, motion settings and default locale outlive a test, so cleanup() puts them back.
Q_DECLARE_METATYPE(WatchedFolderSizeComparison)

namespace {

// The interface belongs to Qt's accessibility cache, so callers must not delete it. It can be
// null, which is why the helpers below test it before reading any text.
QAccessibleInterface *face(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

// What a screen reader names the control: its own name, or for a pop-up (whose name is its current
// item here) the label it is labelled by.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *found = face(widget);
    if (!found)
        return {};
    // The Label relation yields pairs whose first element is the interface of the labelling
    // widget. A pop-up without a label gives an empty string, so the checks for non-empty names
    // fail for it instead of accepting its current item as a name.
    if (qobject_cast<QComboBox *>(widget)) {
        const auto labels = found->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return found->text(QAccessible::Name);
}

// An empty result means either no value or no accessible interface. Where a test expects an empty
// value, it also needs a check of the state through face() to tell the two apart.
QString accessibleValue(QWidget *widget)
{
    QAccessibleInterface *found = face(widget);
    return found ? found->text(QAccessible::Value) : QString();
}

QString accessibleHint(QWidget *widget)
{
    QAccessibleInterface *found = face(widget);
    return found ? found->text(QAccessible::Description) : QString();
}

} // namespace

class tst_TriggerFilterCards : public QObject {
    Q_OBJECT

    Theme theme;
    // A view gets references to this object and to the theme, so a change made in the middle of a
    // test acts on widgets that already exist.
    Motion motion;
    // The views are built on references to this fixture's model and to the clock below. A Screen
    // must therefore be gone before either is reset, which holds because tests keep it in a local
    // variable and cleanup() runs after the test function has returned.
    std::unique_ptr<TriggerLibraryFixture> f;
    std::unique_ptr<ManualClock> clock;
    FakeFileSelectionPanel chooser;
    Prompt prompt;

    // The window is held by value and is the Qt parent of the list and the detail, so the raw
    // pointers are valid as long as the Screen is. The accessors look the widgets up on every call
    // because selecting another trigger replaces the editor, and content() is null while the
    // disclosure is closed.
    struct Screen {
        QWidget window;
        TriggerListView *list = nullptr;
        TriggerDetailView *detail = nullptr;
        TriggerEditorView *editor() const { return detail->editor(); }
        Section *advanced() const { return editor()->advancedSettings(); }
        Content *content() const { return advanced()->contentView(); }
    };
    std::unique_ptr<Screen> openScreen(const Trigger &selected, QSize size = {1100, 1500})
    {
        // The model is reloaded before the selection is set, so the ID is selected in a list that
        // already holds the triggers the test has just stored.
        f->model.reload();
        f->model.setSelectedID(selected.id);
        auto screen = std::make_unique<Screen>();
        auto *row = new QHBoxLayout(&screen->window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        screen->list = new TriggerListView(f->model, false, &screen->window);
        // The fixed list leaves the rest of the window to the detail: nominally 1100 - 300 = 800
        // px in the default size, and 640 - 300 = 340 px in the narrow chip test.
        screen->list->setFixedWidth(300);
        screen->detail = new TriggerDetailView(f->model, *clock, chooser, theme, motion, &screen->window);
        row->addWidget(screen->list);
        row->addWidget(screen->detail, 1);
        screen->window.resize(size);
        screen->window.show();
        // Geometry is only meaningful once the pending show and layout events have been delivered,
        // and tests read positions right after this returns.
        settle();
        return screen;
    }
    // Opens the disclosure the way a click does, with the slide run to its end.
    static void open(Screen &screen)
    {
        QTest::mouseClick(screen.advanced()->header(), Qt::LeftButton);
        // With reduced motion nothing is running and there is nothing to finish. Otherwise setting
        // the time to the full duration ends the slide at once, without the test waiting in real
        // time.
        if (screen.advanced()->animation()->state() == QAbstractAnimation::Running)
            screen.advanced()->animation()->setCurrentTime(Section::durationMilliseconds);
        QVERIFY(screen.content());
        QCoreApplication::processEvents();
    }
    static void settle()
    {
        // Events already posted go out first, then the event loop handles what is pending,
        // including what the first step caused. Layout changes, editor swaps and removal of the
        // content are checked after this call.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // The change runs last, on top of the default configuration with a folder and one event filled
    // in, so it can override any of these values. The trigger refers to the prompt stored by
    // init(), and the returned copy carries the ID that tests use to read it back.
    Trigger triggerWith(const std::function<void(WatchedFolderConfig &)> &change,
                        const QString &name = u"Scans"_s)
    {
        WatchedFolderConfig config = TriggerViewModel::defaultFolderConfig();
        config.folderPath = u"/home/me/Scans"_s;
        config.allowedEvents = {WatchedFolderEvent::fileAdded};
        change(config);
        return f->storeTrigger(name, {prompt.id}, true, config);
    }
    // Focus on `widget` in a window that has focus, as a person's click or Tab leaves it.
    static void focus(QWidget *widget)
    {
        // A widget has focus only in an active window, and activation may arrive through the event
        // loop, hence the retrying check. The Tab reason makes a line edit select its text, as a
        // real Tab does; tests that replace text still call selectAll() so that they don't depend
        // on this.
        widget->window()->activateWindow();
        widget->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(widget->hasFocus());
    }

private Q_SLOTS:
    void initTestCase() { theme.setScheme(ColorScheme::light); }
    void init()
    {
        f = std::make_unique<TriggerLibraryFixture>();
        clock = std::make_unique<ManualClock>();
        // Stored before any trigger, because triggerWith() puts this prompt's ID into each trigger
        // it creates.
        prompt = f->addPrompt(u"Summarize invoice"_s, AIProfileMode::fixed, false, 40, u"Totals"_s);
    }
    void cleanup()
    {
        // Leftover events are delivered while the library and the clock still exist. Qt Test calls
        // cleanup() after a failed test too, so a dark scheme, reduced motion or German locale
        // cannot carry over into the next one.
        settle();
        f.reset();
        clock.reset();
        theme.setIncreasedContrast(false);
        theme.setDifferentiateWithoutColor(false);
        theme.setScheme(ColorScheme::light);
        motion.setReduceMotion(false);
        QLocale::setDefault(QLocale::c());
    }

    // The chips in order in columns of at least 150 px, the help line below the last row at any
    // width; two categories selected in the render.
    void fileTypeChipsAtTwoWidths_data()
    {
        // Qt Test runs the function of the same name without the suffix once for each row, with
        // init() and cleanup() around every run, so the two widths never share a library.
        QTest::addColumn<int>("windowWidth");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 640;
    }
    void fileTypeChipsAtTwoWidths()
    {
        QFETCH(int, windowWidth);
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &) {}), {windowWidth, 1500});
        TriggerFileTypeChips *chips = screen->editor()->fileTypeChips();
        QStringList names;
        for (SelectionChip *chip : chips->chips())
            names.append(accessibleName(chip));
        QCOMPARE(names,
                 (QStringList{u"All file types"_s, u"Images"_s, u"Documents"_s, u"PDFs"_s, u"Spreadsheets"_s,
                              u"Presentations"_s, u"Audio"_s, u"Video"_s, u"Archives"_s, u"Code"_s}));
        const int width = chips->width();
        // n columns need 150n + 12(n - 1) px, which gives n <= (width + 12) / 162, rounded down. A
        // width of 798 fits (798 + 12) / 162 = 5 columns, while 797 gives 809 / 162 = 4. The lower
        // limit of 1 covers a card narrower than a single chip.
        const int columns = std::max(1, (width + 12) / (150 + 12));
        QCOMPARE(chips->grid()->columnCount(), columns);
        int lowest = 0;
        for (qsizetype i = 0; i < chips->chips().size(); ++i) {
            // The index decides the column: with four columns, chips 0, 4 and 8 must start at x 0
            // and the others further right. A grid filled column by column would break this.
            SelectionChip *chip = chips->chips().at(i);
            QVERIFY(chip->width() >= 150);
            QVERIFY(chip->height() >= 38);
            // Reading order: left to right, then the next row.
            QCOMPARE(chip->x() > 0, i % columns != 0);
            // bottom() is the last pixel row inside the chip, y + height - 1. A 38 px chip at y 0
            // ends at 37, so a help line at y 38 is already clear of it and the strict comparison
            // below accepts it.
            lowest = std::max(lowest, chip->geometry().bottom());
        }
        QVERIFY2(chips->helpLine()->y() > lowest,
                 qPrintable(u"%1 over %2"_s.arg(chips->helpLine()->y()).arg(lowest)));
        QVERIFY(chips->helpLine()->geometry().bottom() <= chips->height());

        // Pressing categories is stored in declaration order, "All file types" deselected.
        QVERIFY(chips->allTypesChip()->selectedState());
        // Code is pressed before Images although Images comes first in the stored list, so a list
        // kept in click order would fail the comparison.
        QTest::mouseClick(chips->chip(WatchedFolderCommonFileType::code), Qt::LeftButton);
        QTest::mouseClick(chips->chip(WatchedFolderCommonFileType::images), Qt::LeftButton);
        QCOMPARE(screen->editor()->model()->edited().watchedFolder->commonFileTypes,
                 (QList{WatchedFolderCommonFileType::images, WatchedFolderCommonFileType::code}));
        QVERIFY(!chips->allTypesChip()->selectedState());
        QCOMPARE(accessibleValue(chips->chip(WatchedFolderCommonFileType::images)), u"Selected"_s);
        QVERIFY(face(chips->chip(WatchedFolderCommonFileType::images))->state().selected);
        // An empty value alone would also come back from a chip with no accessible interface; the
        // state check on the next line settles that the chip is there and deselected.
        QCOMPARE(accessibleValue(chips->allTypesChip()), QString());
        QVERIFY(!face(chips->allTypesChip())->state().selected);
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(screen->window).isEmpty());
        // Both rows use the same image name, so only the wide one renders.
        if (windowWidth == 1100)
            ScreenshotRenderer::render(screen->window, u"triggers-file-types"_s, QSize(1100, 1500), theme);
        // Until here the change exists only in the edited copy. Advancing by exactly the delay is
        // enough for the save to be due, and the result is then read from the library rather than
        // from the model.
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(screen->editor()->model()->edited().id)->watchedFolder->commonFileTypes,
                 (QList{WatchedFolderCommonFileType::images, WatchedFolderCommonFileType::code}));
    }

    void chipBadgesAndBorders()
    {
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &config) {
            config.commonFileTypes = {WatchedFolderCommonFileType::pdfs};
        }));
        TriggerFileTypeChips *chips = screen->editor()->fileTypeChips();
        SelectionChip *pdfs = chips->chip(WatchedFolderCommonFileType::pdfs);
        SelectionChip *audio = chips->chip(WatchedFolderCommonFileType::audio);
        // Read once under normal contrast and used for both expected border colours. Only the
        // alpha is compared for the deselected chip, so the test fixes how strong the border is
        // and not its hue.
        const QColor secondary = Theme::colorFor(audio, ThemeColor::secondaryLabel);
        QVERIFY(!pdfs->showsBadge());
        QCOMPARE(audio->borderWidth(), 1.0);
        QCOMPARE(audio->borderColor().alphaF(), Theme::faded(secondary, 0.16).alphaF());
        QCOMPARE(pdfs->borderColor(), Theme::colorFor(pdfs, ThemeColor::accent));
        // Both settings are switched on a screen that is already open, so the chips have to follow
        // the change live. The badge may appear only on the selected chip; All file types stays
        // without one because a category is stored.
        theme.setDifferentiateWithoutColor(true);
        theme.setIncreasedContrast(true);
        QVERIFY(pdfs->showsBadge());
        QVERIFY(!audio->showsBadge());
        QVERIFY(!chips->allTypesChip()->showsBadge());
        QCOMPARE(audio->borderWidth(), 1.5);
        QCOMPARE(pdfs->borderWidth(), 1.5);
        QCOMPARE(audio->borderColor().alphaF(), Theme::faded(secondary, 0.34).alphaF());
        ScreenshotRenderer::render(screen->window, u"triggers-file-types-contrast"_s, QSize(1100, 1500),
                                   theme);
    }

    // Closed in a new editor; the slide and the chevron run through Motion; a save of the same
    // trigger keeps it open, selecting another closes it.
    void theDisclosureOpensClosesAndFollowsTheSelection()
    {
        const Trigger first = triggerWith([](WatchedFolderConfig &) {});
        // The pattern differs from the first trigger's, so the text of the regex field later shows
        // that the new content was filled from the second trigger.
        const Trigger second =
            triggerWith([](WatchedFolderConfig &config) { config.regexPattern = u"b"_s; }, u"Archive"_s);
        auto screen = openScreen(first);
        Section *section = screen->advanced();
        QVERIFY(!screen->content());
        QCOMPARE(section->header()->turn(), 0.0);
        QCOMPARE(accessibleName(section->header()), u"Advanced settings"_s);
        QCOMPARE(accessibleValue(section->header()), u"Collapsed"_s);
        QCOMPARE(accessibleHint(section->header()), u"Expand advanced settings"_s);
        QVERIFY(QAccessible::queryAccessibleInterface(section->header())->state().expandable);
        QVERIFY(QAccessible::queryAccessibleInterface(section->header())->state().collapsed);

        QTest::mouseClick(section->header(), Qt::LeftButton);
        // The content exists as soon as the header is clicked, before the slide has made any
        // progress.
        QVERIFY(screen->content());
        QCOMPARE(section->animation()->state(), QAbstractAnimation::Running);
        // Halfway, the opacity effect must be in place and the chevron strictly between its end
        // positions. The exact turn is left open because it depends on the easing curve.
        section->animation()->setCurrentTime(Section::durationMilliseconds / 2);
        QVERIFY(qobject_cast<QGraphicsOpacityEffect *>(screen->content()->graphicsEffect()));
        QVERIFY(section->header()->turn() > 0 && section->header()->turn() < 1);
        section->animation()->setCurrentTime(Section::durationMilliseconds);
        QCOMPARE(section->header()->turn(), 1.0);
        // The effect belongs to the slide only and has to be removed at its end.
        QVERIFY(!screen->content()->graphicsEffect());
        QCOMPARE(accessibleValue(section->header()), u"Expanded"_s);
        QCOMPARE(accessibleHint(section->header()), u"Collapse advanced settings"_s);
        QCOMPARE(screen->content()->groupTitles(),
                 (QStringList{u"Recursive"_s, u"Ignore hidden"_s, u"Regex"_s, u"Size"_s, u"Path matches"_s,
                              u"File name contains"_s, u"File name excludes"_s, u"Debounce"_s, u"Cooldown"_s,
                              u"Max runs"_s}));
        // Top to bottom on screen as well.
        settle();
        QList<QWidget *> chain = screen->content()->focusChain();
        // The focus chain also holds controls that are hidden for the current comparison, such as
        // the Min and Max fields under "Any size". Without them ten remain, one for each group
        // title above.
        chain.removeIf([&](QWidget *widget) { return !widget->isVisibleTo(screen->content()); });
        QCOMPARE(chain.size(), 10);
        // The controls have different parents, so their positions are mapped to the content before
        // comparing. The 4 px allow for controls of unequal height: after a control at y 100, one
        // at y 97 passes (101 >= 100) and one at y 95 fails (99).
        for (qsizetype i = 1; i < chain.size(); ++i)
            QVERIFY2(chain.at(i)->mapTo(screen->content(), QPoint()).y() + 4 >=
                         chain.at(i - 1)->mapTo(screen->content(), QPoint()).y(),
                     qPrintable(accessibleName(chain.at(i))));

        // A save of the same trigger comes back without closing it.
        TriggerEditorView *editor = screen->editor();
        QTest::mouseClick(screen->content()->ignoreHiddenSwitch(), Qt::LeftButton);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(!f->stored(first.id)->watchedFolder->ignoreHidden);
        // An unchanged pointer shows that the save did not rebuild the editor. A rebuilt one would
        // start with the disclosure closed and lose the caret.
        QCOMPARE(screen->editor(), editor);
        QVERIFY(screen->content());
        // A screen reader's Toggle action, which sends no click, is stored the same way.
        QAccessibleInterface *toggle =
            QAccessible::queryAccessibleInterface(screen->content()->ignoreHiddenSwitch());
        QVERIFY(toggle && toggle->actionInterface());
        toggle->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QVERIFY(screen->content()->ignoreHiddenSwitch()->isChecked());
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(f->stored(first.id)->watchedFolder->ignoreHidden);

        // Another trigger: a new editor, closed, with its own values.
        f->model.setSelectedID(second.id);
        settle();
        // From here on the old pointer may refer to a destroyed editor, so only its address is
        // compared and it must not be dereferenced.
        QVERIFY(screen->editor() != editor);
        QVERIFY(!screen->content());
        QCOMPARE(accessibleValue(screen->advanced()->header()), u"Collapsed"_s);
        open(*screen);
        QCOMPARE(screen->content()->regexField()->text(), u"b"_s);

        // Closing slides out, then the content is gone.
        QTest::mouseClick(screen->advanced()->header(), Qt::LeftButton);
        // Closing keeps the content alive for the slide out. It is gone only after the animation
        // has reached its end and the events that follow have been delivered, so a null check
        // right after the click would fail.
        QVERIFY(screen->content());
        screen->advanced()->animation()->setCurrentTime(Section::durationMilliseconds);
        settle();
        QVERIFY(!screen->content());
        QCOMPARE(screen->advanced()->header()->turn(), 0.0);
    }

    void reduceMotionShowsAndRemovesAtOnce()
    {
        motion.setReduceMotion(true);
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &) {}));
        Section *section = screen->advanced();
        QTest::mouseClick(section->header(), Qt::LeftButton);
        QVERIFY(screen->content());
        QCOMPARE(section->animation()->state(), QAbstractAnimation::Stopped);
        QVERIFY(screen->content()->isVisible());
        QVERIFY(!screen->content()->graphicsEffect());
        // QWIDGETSIZE_MAX is Qt's value for no height limit. A smaller maximum left behind would
        // clip the content once a field such as Min or the error line appears.
        QCOMPARE(screen->content()->maximumHeight(), QWIDGETSIZE_MAX);
        // With reduced motion turn() stays at 0 even though the section is open, so it does not
        // tell whether the section is expanded. The accessible value does.
        QCOMPARE(section->header()->turn(), 0.0);
        QCOMPARE(accessibleValue(section->header()), u"Expanded"_s);
        QTest::mouseClick(section->header(), Qt::LeftButton);
        settle();
        QVERIFY(!screen->content());
        QCOMPARE(accessibleValue(section->header()), u"Collapsed"_s);
    }

    // Without a configuration: the defaults, 0 in the numbers; 750 in Debounce stores the default
    // configuration with that one change, on Return only.
    void aTriggerWithoutAConfiguration()
    {
        // The library reads every trigger back with a configuration: the editor is given one without.
        Trigger bare = f->storeTrigger(u"Bare"_s, {prompt.id}, true, std::nullopt);
        bare.watchedFolder = std::nullopt;
        f->model.reload();
        // The editor is built directly from this copy because openScreen() passes on only the
        // trigger's ID, and the detail view would then show the library's version, which has a
        // configuration.
        TriggerEditorView editor(new TriggerEditorModel(f->model, bare, *clock, &chooser), &theme, &motion);
        editor.resize(800, 1500);
        editor.show();
        settle();
        QVERIFY(!editor.model()->edited().watchedFolder);
        QTest::mouseClick(editor.advancedSettings()->header(), Qt::LeftButton);
        editor.advancedSettings()->animation()->setCurrentTime(Section::durationMilliseconds);
        Content *content = editor.advancedSettings()->contentView();
        QVERIFY(content->recursiveSwitch()->isChecked());
        QVERIFY(content->ignoreHiddenSwitch()->isChecked());
        QVERIFY(content->regexField()->text().isEmpty());
        QVERIFY(!content->regexErrorLine()->isVisibleTo(content));
        QCOMPARE(content->sizeComparisonPicker()->currentText(), u"Any size"_s);
        QVERIFY(!content->minimumField()->isVisibleTo(content));
        QVERIFY(!content->maximumField()->isVisibleTo(content));
        // The fields are looked up by pointer to member. An initializer list needs a single
        // element type, so the string lists and the integers go through separate loops.
        for (auto field : {&WatchedFolderConfig::pathMatches, &WatchedFolderConfig::fileNameContains,
                           &WatchedFolderConfig::fileNameExcludes})
            QVERIFY(content->listField(field)->text().isEmpty());
        for (auto field : {&WatchedFolderConfig::debounceMs, &WatchedFolderConfig::cooldownMs,
                           &WatchedFolderConfig::maxRunsPerMinute})
            QCOMPARE(content->integerField(field)->text(), u"0"_s);
        QVERIFY(editor.fileTypeChips()->allTypesChip()->selectedState());

        QLineEdit *debounce = content->integerField(&WatchedFolderConfig::debounceMs);
        focus(debounce);
        debounce->selectAll();
        QTest::keyClicks(debounce, u"750"_s);
        // Neither showing the fields, nor focusing one, nor typing digits may create a
        // configuration. If it did, merely looking at such a trigger would change it.
        QVERIFY(!editor.model()->edited().watchedFolder);
        QTest::keyClick(debounce, Qt::Key_Return);
        // Return commits 750 into a configuration that did not exist, so the rest is filled from
        // the defaults. That is why Cooldown changes from the displayed 0 to 2000 without having
        // been touched.
        WatchedFolderConfig expected = TriggerViewModel::defaultFolderConfig();
        expected.debounceMs = 750;
        QCOMPARE(editor.model()->edited().watchedFolder, expected);
        // The other numbers now show the stored defaults.
        QCOMPARE(content->integerField(&WatchedFolderConfig::cooldownMs)->text(), QLocale().toString(2000));
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(bare.id)->watchedFolder, expected);
    }

    // Integers commit on focus loss too; text that is no whole number is dropped and the stored
    // value shown again.
    void integerFieldsCommitOnlyWhenLeft()
    {
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &) {}));
        open(*screen);
        QLineEdit *cooldown = screen->content()->integerField(&WatchedFolderConfig::cooldownMs);
        QLineEdit *maxRuns = screen->content()->integerField(&WatchedFolderConfig::maxRunsPerMinute);
        focus(cooldown);
        cooldown->selectAll();
        // A negative whole number is valid here and is stored as -40, not clamped as the size
        // bounds are. While it is being typed the model keeps the default of 2000.
        QTest::keyClicks(cooldown, u"-40"_s);
        QCOMPARE(screen->editor()->model()->edited().watchedFolder->cooldownMs, qint64(2000));
        QTest::keyClick(cooldown, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), maxRuns);
        QCOMPARE(screen->editor()->model()->edited().watchedFolder->cooldownMs, qint64(-40));
        maxRuns->selectAll();
        QTest::keyClicks(maxRuns, u"many"_s);
        // "many" is not a number, so the commit leaves the stored default of 20 alone and writes
        // it back into the field, even though Return does not move the focus.
        QTest::keyClick(maxRuns, Qt::Key_Return);
        QCOMPARE(screen->editor()->model()->edited().watchedFolder->maxRunsPerMinute, qint64(20));
        QCOMPARE(maxRuns->text(), u"20"_s);
    }

    // A number still being typed when another trigger is selected is stored with its trigger.
    void aNumberBeingTypedIsKeptWhenAnotherTriggerIsSelected()
    {
        const Trigger first = triggerWith([](WatchedFolderConfig &) {});
        const Trigger second = triggerWith([](WatchedFolderConfig &) {}, u"Archive"_s);
        auto screen = openScreen(first);
        open(*screen);
        QLineEdit *debounce = screen->content()->integerField(&WatchedFolderConfig::debounceMs);
        focus(debounce);
        debounce->selectAll();
        QTest::keyClicks(debounce, u"1234"_s);
        // There has been no Return and no Tab, so the number exists only as text in the field. It
        // has to be committed to the first trigger while that trigger's editor is being replaced.
        f->model.setSelectedID(second.id);
        settle();
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        settle();
        QCOMPARE(f->stored(first.id)->watchedFolder->debounceMs, qint64(1234));
        // Guards against the typed number ending up in the newly selected trigger, which must keep
        // the value it was stored with.
        QCOMPARE(f->stored(second.id)->watchedFolder->debounceMs, second.watchedFolder->debounceMs);
    }

    // The line follows every keystroke; the pattern is stored as typed.
    void theRegexErrorLineFollowsEachKeystroke()
    {
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &) {}));
        open(*screen);
        QLineEdit *regex = screen->content()->regexField();
        QCOMPARE(regex->placeholderText(), u"invoice-[0-9]+\\.pdf"_s);
        focus(regex);
        QString typed;
        // The spaces at both ends belong to the pattern, so trimming would show up in the
        // comparison below. The error line is expected for the four keys from "[" to "9", while
        // the character class is open, and disappears with "]".
        for (const QChar c : u" invoice-[0-9]+ "_s) {
            QTest::keyClick(regex, c.toLatin1());
            typed.append(c);
            const bool invalid = !WatchedFolderConfig::isRegexPatternValid(typed);
            QCOMPARE(screen->content()->regexErrorLine()->isVisibleTo(screen->content()), invalid);
            QCOMPARE(
                screen->editor()->model()->folderSettings().stringField(&WatchedFolderConfig::regexPattern),
                typed);
        }
        // "[" opened the class and "]" closed it: the line came and went.
        QVERIFY(!screen->content()->regexErrorLine()->isVisibleTo(screen->content()));
        // The three presses remove the trailing space, the "+" and the "]". What remains is "
        // invoice-[0-9" with an open class, so the error line must return.
        QTest::keyClick(regex, Qt::Key_Backspace);
        QTest::keyClick(regex, Qt::Key_Backspace);
        QTest::keyClick(regex, Qt::Key_Backspace);
        QVERIFY(screen->content()->regexErrorLine()->isVisibleTo(screen->content()));
        QCOMPARE(screen->content()->regexErrorLine()->findChild<QLabel *>()->text(),
                 u"Invalid regular expression."_s);
        // An invalid pattern is saved like any other; the error line informs but does not hold the
        // save back.
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(screen->editor()->model()->edited().id)->watchedFolder->regexPattern.toUtf8(),
                 u" invoice-[0-9"_s.toUtf8());
    }

    // A stored pattern survives opening, visiting its field and a save of another change; one typed
    // key by key into the emptied field is stored as typed.
    void theRegexComesBackByteForByte_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::newRow("trailing spaces") << u"invoice-[0-9]+  "_s;
        QTest::newRow("leading spaces and escapes") << u"  ^\\d{4}\\.\\s*(draft|final)\\.md$"_s;
        // This pattern and the next one also read as Markdown. They come back unchanged only if
        // the field treats its text as plain characters.
        QTest::newRow("numbered list") << u"^1\\. [A-Z]"_s;
        QTest::newRow("markdown") << u"\\*\\*(.+)\\*\\*|`[^`]+`"_s;
        // The accents are separate combining characters: "e" followed by U+0301 takes three bytes
        // in UTF-8, while the composed letter takes two, so Unicode normalisation anywhere on the
        // way would fail the byte comparison. The row also has an emoji outside the basic plane
        // and right-to-left letters.
        QTest::newRow("unicode") << u"Re\u0301sume\u0301-\U0001F4C4 \u05E9\u05DC\u05D5\u05DD"_s;
    }
    void theRegexComesBackByteForByte()
    {
        QFETCH(QString, pattern);
        const Trigger trigger =
            triggerWith([&pattern](WatchedFolderConfig &config) { config.regexPattern = pattern; });
        auto screen = openScreen(trigger);
        open(*screen);
        QLineEdit *regex = screen->content()->regexField();
        QCOMPARE(regex->text().toUtf8(), pattern.toUtf8());
        focus(regex);
        QTest::keyClick(regex, Qt::Key_Tab);
        // Changing another setting causes the save, so the configuration is written again with a
        // pattern that was visited but not edited.
        QTest::mouseClick(screen->content()->recursiveSwitch(), Qt::LeftButton);
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QVERIFY(!f->stored(trigger.id)->watchedFolder->recursive);
        QCOMPARE(f->stored(trigger.id)->watchedFolder->regexPattern.toUtf8(), pattern.toUtf8());

        // One key per character, an emoji's two halves in one key.
        focus(regex);
        regex->selectAll();
        QTest::keyClick(regex, Qt::Key_Backspace);
        QVERIFY(screen->editor()
                    ->model()
                    ->folderSettings()
                    .stringField(&WatchedFolderConfig::regexPattern)
                    .isEmpty());
        // toUcs4() yields whole code points, whereas walking the QString would yield UTF-16 units
        // and split U+1F4C4 into D83D and DCC4. The key code is unknown because the field inserts
        // the event's text.
        for (const char32_t character : pattern.toUcs4())
            QTest::sendKeyEvent(QTest::Click, regex, Qt::Key_unknown, QString::fromUcs4(&character, 1),
                                Qt::NoModifier);
        QCOMPARE(regex->text().toUtf8(), pattern.toUtf8());
        clock->advance(TriggerEditorModel::saveDelayMilliseconds);
        QCOMPARE(f->stored(trigger.id)->watchedFolder->regexPattern.toUtf8(), pattern.toUtf8());
    }

    // The field keeps a trailing ", " under the caret while the stored list is normalised, and
    // shows the joined list once left.
    void commaListsKeepTheTypedTextUntilLeft()
    {
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &) {}));
        open(*screen);
        QLineEdit *contains = screen->content()->listField(&WatchedFolderConfig::fileNameContains);
        QCOMPARE(contains->placeholderText(), u"invoice, receipt"_s);
        focus(contains);
        // Split at the commas this gives "invoice" and two blank parts. The stored list drops the
        // blanks and trims the space after the word, while the field must keep every typed
        // character.
        QTest::keyClicks(contains, u"invoice ,, "_s);
        QCOMPARE(contains->text(), u"invoice ,, "_s);
        QCOMPARE(screen->editor()->model()->edited().watchedFolder->fileNameContains,
                 QStringList{u"invoice"_s});
        QTest::keyClicks(contains, u"tax return,"_s);
        QCOMPARE(contains->text(), u"invoice ,, tax return,"_s);
        // Writing the normalised list back during typing would remove the last comma and could
        // move the caret, making it impossible to start another entry.
        QCOMPARE(contains->cursorPosition(), contains->text().size());
        QCOMPARE(screen->editor()->model()->edited().watchedFolder->fileNameContains,
                 (QStringList{u"invoice"_s, u"tax return"_s}));
        QTest::keyClick(contains, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(),
                 screen->content()->listField(&WatchedFolderConfig::fileNameExcludes));
        QCOMPARE(contains->text(), u"invoice, tax return"_s);
    }

    // Min and Max exactly as the comparison uses them; decimals in the user's locale; a negative
    // bound stored as 0, shown so once the field is left.
    void sizeFieldsFollowTheComparisonAndTheLocale_data()
    {
        // A data column needs a type known to Qt's meta-type system, which is what the
        // Q_DECLARE_METATYPE line at the top provides for this enum.
        QTest::addColumn<WatchedFolderSizeComparison>("comparison");
        for (WatchedFolderSizeComparison comparison : allCases<WatchedFolderSizeComparison>())
            QTest::newRow(qPrintable(rawValue(comparison))) << comparison;
    }
    void sizeFieldsFollowTheComparisonAndTheLocale()
    {
        QFETCH(WatchedFolderSizeComparison, comparison);
        // Set before the editor is built, so its fields are created under a locale with a decimal
        // comma and a dot between thousands. cleanup() restores the C locale.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &config) {
            config.sizeFilter = {WatchedFolderSizeComparison::any, 0, 0};
        }));
        open(*screen);
        Content *content = screen->content();
        QComboBox *picker = content->sizeComparisonPicker();
        QCOMPARE(picker->width(), 110);
        QCOMPARE(accessibleName(picker), u"Size comparison"_s);
        QStringList options;
        for (int i = 0; i < picker->count(); ++i)
            options.append(picker->itemText(i));
        QCOMPARE(options, (QStringList{u"Any size"_s, u"At least"_s, u"At most"_s, u"Between"_s}));
        // Chosen from the keyboard, as the picker offers it.
        focus(picker);
        // The picker starts at "Any size", so the position in allCases() is the number of Down
        // presses; "Between", the last option, takes three. This relies on both lists having the
        // same order, which the comparison after the loop confirms.
        const int index = int(allCases<WatchedFolderSizeComparison>().indexOf(comparison));
        for (int i = 0; i < index; ++i)
            QTest::keyClick(picker, Qt::Key_Down);
        QCOMPARE(screen->editor()->model()->folderSettings().sizeComparison(), comparison);
        QCOMPARE(content->minimumField()->isVisibleTo(content), usesMinimum(comparison));
        QCOMPARE(content->maximumField()->isVisibleTo(content), usesMaximum(comparison));
        // "Any size" shows neither field, so its row ends here, with both already checked as
        // hidden.
        if (!usesMinimum(comparison) && !usesMaximum(comparison))
            return;
        // "Between" shows both fields but is followed through its minimum. The filter was stored
        // with 0 and 0, so the 1 or 10 expected next is filled in when the comparison is chosen.
        QLineEdit *field = usesMinimum(comparison) ? content->minimumField() : content->maximumField();
        QCOMPARE(field->text(), usesMinimum(comparison) ? u"1"_s : u"10"_s);
        QCOMPARE(field->width(), 72);
        focus(field);
        field->selectAll();
        QTest::keyClicks(field, u"2,5"_s);
        const auto bound = usesMinimum(comparison) ? &WatchedFolderSizeFilter::minimumMB
                                                   : &WatchedFolderSizeFilter::maximumMB;
        QCOMPARE(screen->editor()->model()->folderSettings().sizeBound(bound), 2.5);
        field->selectAll();
        QTest::keyClicks(field, u"-3"_s);
        // The model clamps the bound to 0 at once while the field still shows "-3", so the text is
        // not replaced under the caret. Leaving the field with Tab then shows the stored 0.
        QCOMPARE(screen->editor()->model()->folderSettings().sizeBound(bound), 0.0);
        QCOMPARE(field->text(), u"-3"_s);
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->text(), u"0"_s);
        // The bound is set from outside while the field is not being edited, so the field must
        // pick it up and format it by the locale: 1234.5 becomes "1.234,5".
        screen->editor()->model()->folderSettings().setSizeBound(bound, 1234.5);
        QCOMPARE(field->text(), u"1.234,5"_s);
    }

    // The walk: the chips, the header (Space opens it, then Tab enters it), every control of the
    // content in reading order with a name; Space toggles chips and switches; Return and Alt+V
    // work the header.
    void bothCardsWorkFromTheKeyboard()
    {
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &) {}));
        QVERIFY(QTest::qWaitForWindowExposed(&screen->window));
        TriggerEditorView *editor = screen->editor();
        TriggerFileTypeChips *chips = editor->fileTypeChips();
        focus(chips->allTypesChip());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chips->chip(WatchedFolderCommonFileType::images));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(editor->model()->edited().watchedFolder->commonFileTypes,
                 QList{WatchedFolderCommonFileType::images});
        // Every chip is a tab stop of its own. Images is the second of ten, so eight more presses
        // lead to Code, the tenth.
        for (int i = 0; i < 8; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), chips->chip(WatchedFolderCommonFileType::code));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), screen->advanced()->header());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(screen->content());
        // The slide is finished before the walk, so Tab meets the content in its final state.
        screen->advanced()->animation()->setCurrentTime(Section::durationMilliseconds);

        QStringList walked;
        // The walk ends when the focus leaves the content. The limit of 20, twice the ten expected
        // stops, keeps the loop finite if the focus should ever circle inside it.
        for (int stop = 0; stop < 20; ++stop) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *focused = QApplication::focusWidget();
            if (!screen->content()->isAncestorOf(focused))
                break;
            QVERIFY2(!accessibleName(focused).isEmpty(), focused->metaObject()->className());
            walked.append(accessibleName(focused));
            // Toggled at its own stop during the walk, which also shows that Space changes the
            // switch without moving the focus.
            if (focused == screen->content()->recursiveSwitch()) {
                QTest::keyClick(focused, Qt::Key_Space);
                QVERIFY(!editor->model()->edited().watchedFolder->recursive);
            }
        }
        // Min and Max are missing because the default comparison is "Any size", which hides them
        // and so takes them out of the Tab order.
        QCOMPARE(walked, (QStringList{u"Recursive"_s, u"Ignore hidden"_s, u"Regex"_s, u"Size comparison"_s,
                                      u"Path matches"_s, u"File name contains"_s, u"File name excludes"_s,
                                      u"Debounce"_s, u"Cooldown"_s, u"Max runs"_s}));

        // Return closes it from the header; Alt+V opens it from anywhere in the editor.
        focus(screen->advanced()->header());
        QTest::keyClick(screen->advanced()->header(), Qt::Key_Return);
        // The model's flag changes as soon as the header is used, whereas the content stays until
        // the closing slide has ended, so the flag is what can be checked here.
        QVERIFY(!editor->model()->isAdvancedSettingsExpanded());
        focus(editor->folderField());
        QTest::keyClick(editor->folderField(), Qt::Key_V, Qt::AltModifier);
        QTRY_VERIFY(editor->model()->isAdvancedSettingsExpanded());
    }

    // Every chip, switch, field and the picker is named for assistive technology; a live scheme
    // switch keeps the typed text, the open section and the caret's field; renders of the open card
    // with an invalid pattern and "Between".
    void namesSchemeSwitchAndRender()
    {
        // "Between" makes both size fields visible, so Min (MB) and Max (MB) are among the names
        // collected below.
        auto screen = openScreen(triggerWith([](WatchedFolderConfig &config) {
            config.commonFileTypes = {WatchedFolderCommonFileType::images, WatchedFolderCommonFileType::code};
            config.sizeFilter = {WatchedFolderSizeComparison::between, 5, 50};
            config.fileNameContains = {u"invoice"_s, u"receipt"_s};
        }));
        open(*screen);
        Content *content = screen->content();
        QWidget *editorContent = screen->editor()->widget();
        QStringList names;
        // Only controls that are visible, reachable with Tab and inside one of the two cards
        // count; other parts of the editor and plain labels are left out. The list that follows is
        // checked for presence only, not for order or completeness.
        for (QWidget *widget : editorContent->findChildren<QWidget *>())
            if (widget->isVisibleTo(editorContent) && (widget->focusPolicy() & Qt::TabFocus) &&
                (screen->editor()->fileTypeChips()->isAncestorOf(widget) ||
                 screen->advanced()->isAncestorOf(widget))) {
                QVERIFY2(!accessibleName(widget).isEmpty(), widget->metaObject()->className());
                names.append(accessibleName(widget));
            }
        for (const QString &name : {u"All file types"_s, u"Code"_s, u"Advanced settings"_s, u"Recursive"_s,
                                    u"Ignore hidden"_s, u"Regex"_s, u"Size comparison"_s, u"Min (MB)"_s,
                                    u"Max (MB)"_s, u"Path matches"_s, u"Debounce"_s, u"Max runs"_s})
            QVERIFY2(names.contains(name), qPrintable(names.join(u", ")));

        QLineEdit *regex = content->regexField();
        focus(regex);
        QTest::keyClicks(regex, u"invoice-[0-9"_s);
        // A caret in the middle of the text exposes a field that is refilled on a scheme switch,
        // because setting a line edit's text moves the caret to the end.
        regex->setCursorPosition(3);
        QVERIFY(content->regexErrorLine()->isVisibleTo(content));
        QVERIFY(ScreenshotRenderer::unresolvedSymbols(screen->window).isEmpty());
        theme.setScheme(ColorScheme::dark);
        QCoreApplication::processEvents();
        // The same pointer means the content was restyled in place. The text, the caret and the
        // focus checked next could not be relied on if it were rebuilt.
        QCOMPARE(screen->content(), content);
        QCOMPARE(regex->text(), u"invoice-[0-9"_s);
        QCOMPARE(regex->cursorPosition(), 3);
        QCOMPARE(QApplication::focusWidget(), regex);
        QVERIFY(screen->editor()->model()->isAdvancedSettingsExpanded());
        theme.setScheme(ColorScheme::light);

        // The render shows the advanced card at the top of the detail.
        screen->editor()->verticalScrollBar()->setValue(screen->advanced()->y() - 20);
        ScreenshotRenderer::render(screen->window, u"triggers-advanced-settings"_s, QSize(1100, 1500), theme);
        // Checked again after the render, which must not alter what was typed.
        QCOMPARE(regex->text(), u"invoice-[0-9"_s);
    }
};

// Provides a main() that creates the application object the widgets need and runs the private
// slots as tests. The include below it is needed because a class with Q_OBJECT is declared in a
// source file instead of a header.
QTEST_MAIN(tst_TriggerFilterCards)
#include "tst_TriggerFilterCards.moc"
