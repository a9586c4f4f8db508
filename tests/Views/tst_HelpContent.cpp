// The help screen's data and rules without a display: the topics, the pages' words where they are
// easy to get wrong, the overview's lists, the demo card rules, the adaptive grid's arithmetic and
// the screen's model against a real guided-demo manager.
#include "HelpScreenFixture.h"

#include "Views/Controls/CardGridLayout.h"
#include "Views/Help/GuidedDemoCardRules.h"
#include "Views/Help/HelpContent.h"
#include "Views/Help/HelpLinks.h"
#include "Views/Help/HelpOverviewContent.h"
#include "Views/Help/HelpTopic.h"
#include "Views/Help/HelpViewModel.h"

#include <QSignalSpy>
#include <QTest>

// Compares the help screen's plain data and its model with literal expectations, without making a
// widget. QTest runs each slot by itself; a slot whose name ends in `_data` feeds rows to its
// namesake, which reads them back by column name through QFETCH, so a renamed column must change
// in both. No state is kept between the slots: those that need a model build their own, most with
// a fresh fixture whose guided-demo manager and opener record the calls they get. They can
// therefore run in any order or singly.
class tst_HelpContent : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Walks both lists by index, so a topic added, removed, renamed or moved fails here. The sizes
    // are compared first because `expected.at(i)` must not be read past its end.
    void topicsKeepTheirOrderRawValuesAndTitles()
    {
        const QList<QPair<QString, QString>> expected{{"overview", "Overview"},
                                                      {"guidedDemos", "Guided Demos"},
                                                      {"prompts", "Prompts"},
                                                      {"profiles", "AI Profiles"},
                                                      {"variables", "Variables"},
                                                      {"snippets", "Snippets"},
                                                      {"artifacts", "Artifacts"},
                                                      {"chaining", "Chaining"},
                                                      {"triggers", "Triggers"},
                                                      {"history", "History"},
                                                      {"safetyAndLegal", "Safety & Legal"}};
        const QList<HelpTopic> topics = allCases<HelpTopic>();
        QCOMPARE(topics.size(), expected.size());
        for (qsizetype i = 0; i < topics.size(); ++i) {
            QCOMPARE(rawValue(topics.at(i)), expected.at(i).first);
            QCOMPARE(helpTopicTitle(topics.at(i)), expected.at(i).second);
            // The raw value has to lead back to the same topic, which also rules out two topics
            // sharing one raw value.
            QCOMPARE(fromRawValue<HelpTopic>(expected.at(i).first), topics.at(i));
        }
        // Parsing is case-sensitive and takes raw values, not titles: "overview" gives a topic,
        // while "Overview" gives an empty optional.
        QCOMPARE(fromRawValue<HelpTopic>(u"Overview"), std::nullopt);
    }

    // Goes through the pages topic by topic, so a new topic is checked as soon as `allCases` lists
    // it.
    void everyPageHasAHeaderAndOnlyTwoHeadersDifferFromTheirTopics()
    {
        for (const HelpTopic topic : allCases<HelpTopic>()) {
            const HelpPageContent page = HelpPages::forTopic(topic);
            QVERIFY2(!page.title.isEmpty() && !page.subtitle.isEmpty(), qPrintable(rawValue(topic)));
            for (const HelpSectionContent &section : page.sections) {
                QVERIFY(!section.title.isEmpty());
                // Each kind of block has its own required fields: rows for a table, bullets for a
                // list, both example and note for a token example. There is no default branch,
                // which lets a compiler warn when a new kind is left out.
                switch (section.block) {
                case HelpSectionContent::Block::termTable:
                    QVERIFY(!section.rows.isEmpty());
                    break;
                case HelpSectionContent::Block::bulletList:
                    QVERIFY(!section.bullets.isEmpty());
                    break;
                case HelpSectionContent::Block::tokenExample:
                    QVERIFY(!section.example.isEmpty() && !section.note.isEmpty());
                    break;
                }
            }
            const bool differs = page.title != helpTopicTitle(topic);
            // The comparison of the two flags fails in both directions: when a page listed here
            // falls back to its topic's title, and when any other page gets a title of its own.
            // Overview is listed because its topic title is "Overview" while its page is headed
            // "Help".
            const bool expectedToDiffer =
                topic == HelpTopic::profiles || topic == HelpTopic::history || topic == HelpTopic::overview;
            QVERIFY2(differs == expectedToDiffer, qPrintable(rawValue(topic)));
        }
        // The loop only establishes that these three titles differ from their topics; the exact
        // words are settled here.
        QCOMPARE(HelpPages::profiles().title, QStringLiteral("AI Profiles And Tools"));
        QCOMPARE(HelpPages::history().title, QStringLiteral("Run History"));
        QCOMPARE(HelpPages::overview().title, QStringLiteral("Help"));
    }

    void theReferencePagesHaveTheirSectionsInOrder_data()
    {
        // Each row gives a topic and the full list of its section titles in page order. Other
        // tests pick sections by index, such as `sections.at(1)` for "Automatic Variables", so a
        // reordering affects them too.
        QTest::addColumn<HelpTopic>("topic");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("prompts") << HelpTopic::prompts << QStringList{"Prompt Fields", "Good Prompt Design"};
        QTest::newRow("profiles") << HelpTopic::profiles
                                  << QStringList{"Supported Profile Types", "Profile Rules"};
        QTest::newRow("variables") << HelpTopic::variables
                                   << QStringList{"Syntax", "Automatic Variables", "Custom Variables"};
        QTest::newRow("snippets") << HelpTopic::snippets
                                  << QStringList{"Syntax", "When To Use Snippets", "Snippet Limits"};
        QTest::newRow("artifacts") << HelpTopic::artifacts
                                   << QStringList{"What Artifacts Can Include", "Where To Find Them"};
        QTest::newRow("chaining") << HelpTopic::chaining
                                  << QStringList{"Workflow Syntax", "How Chaining Works", "Best Uses"};
        QTest::newRow("triggers") << HelpTopic::triggers
                                  << QStringList{"Watched Folder Triggers", "Filters", "Timing"};
        QTest::newRow("history") << HelpTopic::history << QStringList{"What Is Stored", "Useful Actions"};
        QTest::newRow("guided demos") << HelpTopic::guidedDemos << QStringList{"Future Demos"};
    }
    void theReferencePagesHaveTheirSectionsInOrder()
    {
        QFETCH(HelpTopic, topic);
        QFETCH(QStringList, sections);
        QStringList titles;
        // The loop binds to the member itself, which keeps a page returned by value alive until
        // the loop ends.
        for (const HelpSectionContent &section : HelpPages::forTopic(topic).sections)
            titles.append(section.title);
        // Comparing whole lists catches a missing, extra, renamed or moved section in one step.
        QCOMPARE(titles, sections);
    }

    void theAutomaticVariablesAreBuiltOnceInOrder()
    {
        const QList<HelpReferenceRow> &rows = HelpPages::automaticVariableRows();
        // Compares addresses, not contents: two calls must hand out the same list object. The row
        // ids depend on that, since a rebuilt list would get new ones.
        QCOMPARE(&HelpPages::automaticVariableRows(), &rows);
        QCOMPARE(rows.size(), 18);
        QCOMPARE(rows.first().term, QStringLiteral("{{VAR:date}}"));
        QCOMPARE(rows.at(2).term, QStringLiteral("{{VAR:month}}"));
        QCOMPARE(rows.at(3).term, QStringLiteral("{{VAR:month-name}}"));
        // `month` and `month-name` are two tokens for the same thing, so they share one
        // description; neither is a month number.
        QCOMPARE(rows.at(2).detail, QStringLiteral("Current month name."));
        QCOMPARE(rows.at(3).detail, rows.at(2).detail);
        QCOMPARE(rows.last().term, QStringLiteral("{{VAR:input-file-count}}"));
        // A set drops duplicates, so it reaches the list's size of 18 only if no two rows share an
        // id.
        QSet<QUuid> ids;
        for (const HelpReferenceRow &row : rows)
            ids.insert(row.id);
        QCOMPARE(ids.size(), rows.size());

        // The page's table is that table, ids included, on every build; other tables are new.
        const HelpSectionContent table = HelpPages::variables().sections.at(1);
        // Index 1 is the "Automatic Variables" section. The first row is checked on one build of
        // the page and the last row on another, so both builds must have taken their rows from the
        // shared list.
        QCOMPARE(table.rows.first().id, rows.first().id);
        QCOMPARE(HelpPages::variables().sections.at(1).rows.last().id, rows.last().id);
        // Two separate builds of the Prompts page get different ids for the same first row. An id
        // therefore identifies a row within one build and can't be kept to find it in the next.
        QVERIFY(HelpPages::prompts().sections.first().rows.first().id !=
                HelpPages::prompts().sections.first().rows.first().id);
    }

    void tokenExamplesAreLiteralAndTheChainingExampleKeepsItsLineBreak()
    {
        // The braces, the bars and the "\n" are part of the expected text. A formatter that joined
        // the two lines or replaced a token would fail here.
        QCOMPARE(HelpPages::chaining().sections.first().example,
                 QStringLiteral("{{PROMPT:chain-code}}\n{{CHAIN:first-prompt|second-prompt|third-prompt}}"));
        QCOMPARE(HelpPages::variables().sections.first().example, QStringLiteral("{{VAR:variable-name}}"));
        QCOMPARE(HelpPages::snippets().sections.first().example, QStringLiteral("{{SNIPPET:identifier}}"));
        // Looks for the end of a longer sentence, so the tokens must appear unreplaced inside
        // running text as well, not just in example blocks.
        QVERIFY(HelpPages::prompts().sections.first().rows.at(3).detail.contains(
            QStringLiteral("{{VAR:date}} or {{VAR:input-file-basename}}.")));
    }

    void theOverviewListsAreBuiltOnceWithTheirSteps()
    {
        const QList<HelpOverviewStep> &steps = howItWorksSteps();
        // As with the automatic variables, equal addresses mean that the list is built once and
        // shared between calls.
        QCOMPARE(&howItWorksSteps(), &steps);
        QCOMPARE(steps.size(), 4);
        QStringList titles;
        for (const HelpOverviewStep &step : steps) {
            titles.append(step.title);
            // `badgeText` is optional, and the steps of the main diagram must leave it unset.
            QVERIFY(!step.badgeText);
        }
        // The parentheses round the list stop the preprocessor from taking the commas inside the
        // braces as separators of macro arguments.
        QCOMPARE(titles, (QStringList{"Prompt", "Variables & Snippets", "AI Profile", "Run"}));
        QCOMPARE(steps.last().color, ThemeColor::mint);

        const QList<HelpOverviewUseCase> &workflows = exampleWorkflows();
        QCOMPARE(&exampleWorkflows(), &workflows);
        QCOMPARE(workflows.size(), 4);
        QStringList compact;
        QStringList badged;
        for (const HelpOverviewUseCase &useCase : workflows) {
            // Four steps is the same limit at which `helpWorkflowRowMetrics` switches to the
            // compact row, so this collects the workflows that will be drawn compactly.
            if (useCase.steps.size() >= 4)
                compact.append(useCase.title);
            // Writes each badge as title, step index and text, so that one string shows where it
            // sits: the first step of the PDF workflow becomes "PDF Summary Generator#0=PDF".
            // Comparing the list then also shows that no other step has a badge.
            for (qsizetype i = 0; i < useCase.steps.size(); ++i)
                if (useCase.steps.at(i).badgeText)
                    badged.append(useCase.title + QLatin1Char('#') + QString::number(i) + QLatin1Char('=') +
                                  *useCase.steps.at(i).badgeText);
        }
        QCOMPARE(compact, QStringList{"AI Email Reply Drafts"});
        QCOMPARE(badged, QStringList{"PDF Summary Generator#0=PDF"});
        // The platform launcher's wording of this desktop.
        QCOMPARE(workflows.at(1).detail,
                 QStringLiteral("Copy an email and use the Vellumcraft command bar to draft a reply."));
        QCOMPARE(workflows.at(1).steps.first().detail,
                 QStringLiteral("Find Vellumcraft in your app launcher"));
        QCOMPARE(workflows.at(1).steps.at(1).color, ThemeColor::cyan);
    }

    void theWorkflowRowIsCompactFromFourSteps_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("spacing");
        QTest::addColumn<int>("arrowColumn");
        // Two and three steps share the wide values, four and five the compact ones. The rows on
        // either side of the limit show that it lies between three and four and that the values
        // don't shrink further.
        QTest::newRow("two") << 2 << 12 << 29;
        QTest::newRow("three") << 3 << 12 << 29;
        QTest::newRow("four") << 4 << 6 << 20;
        QTest::newRow("five") << 5 << 6 << 20;
    }
    void theWorkflowRowIsCompactFromFourSteps()
    {
        QFETCH(int, steps);
        QFETCH(int, spacing);
        QFETCH(int, arrowColumn);
        QCOMPARE(helpWorkflowRowMetrics(steps), (HelpWorkflowRowMetrics{spacing, arrowColumn}));
    }

    // Both colours must change with the scheme and, in the light one, stay distinct from teal and
    // from each other, so that neither is an alias of another colour.
    void mintAndCyanDifferPerScheme()
    {
        for (const ThemeColor color : {ThemeColor::mint, ThemeColor::cyan}) {
            QVERIFY(Theme::color(ColorScheme::light, color) != Theme::color(ColorScheme::dark, color));
            QVERIFY(Theme::color(ColorScheme::light, color) !=
                    Theme::color(ColorScheme::light, ThemeColor::teal));
        }
        QVERIFY(Theme::color(ColorScheme::light, ThemeColor::mint) !=
                Theme::color(ColorScheme::light, ThemeColor::cyan));
    }

    void theDemoCardsFollowTheirRules_data()
    {
        QTest::addColumn<GuidedDemoID>("demo");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("status");
        QTest::addColumn<ThemeColor>("statusColor");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("prominent");
        QTest::addColumn<bool>("enabled");
        // A demo that can be started stays prominent and enabled after completion; only its
        // status, status colour and button title change.
        QTest::newRow("getting started") << GuidedDemoID::gettingStarted << false << "Available"
                                         << ThemeColor::secondaryLabel << "Start" << true << true;
        QTest::newRow("getting started, completed") << GuidedDemoID::gettingStarted << true << "Completed"
                                                    << ThemeColor::green << "Restart" << true << true;
        QTest::newRow("prompt search") << GuidedDemoID::promptSearch << false << "Coming soon"
                                       << ThemeColor::orange << "Coming Soon" << false << false;
        // A completion stored for an announcement changes nothing.
        QTest::newRow("sidebar workflow, completed") << GuidedDemoID::sidebarWorkflow << true << "Coming soon"
                                                     << ThemeColor::orange << "Coming Soon" << false << false;
    }
    void theDemoCardsFollowTheirRules()
    {
        QFETCH(GuidedDemoID, demo);
        QFETCH(bool, completed);
        QFETCH(QString, status);
        QFETCH(ThemeColor, statusColor);
        QFETCH(QString, button);
        QFETCH(bool, prominent);
        QFETCH(bool, enabled);
        // The state is compared as one value, so the five fields have to be right together for
        // each pair of demo and completion.
        QCOMPARE(guidedDemoCardState(demo, completed),
                 (GuidedDemoCardState{status, statusColor, button, prominent, enabled}));
    }

    void theDemoCardsNameTheirDemos()
    {
        QCOMPARE(guidedDemoCardInfo(GuidedDemoID::gettingStarted).durationLabel,
                 QStringLiteral("~2 minutes"));
        QCOMPARE(guidedDemoCardInfo(GuidedDemoID::promptSearch).durationLabel, QStringLiteral("~1 minute"));
        QCOMPARE(guidedDemoCardInfo(GuidedDemoID::sidebarWorkflow).durationLabel,
                 QStringLiteral("~2 minutes"));
        QCOMPARE(guidedDemoCardInfo(GuidedDemoID::sidebarWorkflow).symbolName,
                 QStringLiteral("sidebar.right"));
        // The launcher's title depends on the completed flag alone and uses the same two words as
        // the card of a startable demo.
        QCOMPARE(guidedDemoLauncherButtonTitle(false), QStringLiteral("Start"));
        QCOMPARE(guidedDemoLauncherButtonTitle(true), QStringLiteral("Restart"));
    }

    // Columns of 116 to 180, 6 apart, centred: as many as fit; only a lone column reaches the maximum.
    void theTopicGridFitsItsColumnsToTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("offset");
        // The column count never falls to zero. At 100 the single cell keeps its minimum of 116
        // and starts at 0, so it runs past the width instead of getting a negative offset.
        QTest::newRow("narrower than one column") << 100 << 1 << 116 << 0;
        QTest::newRow("exactly one") << 116 << 1 << 116 << 0;
        // Two columns need 2 * 116 + 6 = 238. At 237 one column remains, capped at 180, and half
        // of the 57 left over, rounded down, gives the offset 28.
        QTest::newRow("one short of two") << 237 << 1 << 180 << 28;
        QTest::newRow("exactly two") << 238 << 2 << 116 << 0;
        // Four columns take 4 * 116 + 3 * 6 = 482 and a fifth would need 604. Sharing 500 - 18 =
        // 482 gives cells of 120, which fill 498, and half of the remaining 2 is the offset.
        QTest::newRow("four, a pixel left over") << 500 << 4 << 120 << 1;
        // As many columns as fit, also beyond the eleven topics.
        QTest::newRow("wide") << 2100 << 17 << 117 << 7;
    }
    // Checks count, cell width and offset against hand-computed rows. The widest one works out as
    // 17 columns, since 17 * 116 + 16 * 6 = 2068 fits in 2100 and 18 would need 2190. Cells of
    // 2004 / 17 = 117 then fill 2085, and half of the other 15 is 7.
    void theTopicGridFitsItsColumnsToTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(int, cell);
        QFETCH(int, offset);
        const CardGridLayout::Columns result = CardGridLayout::adaptiveColumns(width, {116, 180}, 6);
        QCOMPARE(result.count, columns);
        QCOMPARE(result.width, cell);
        QCOMPARE(result.offset, offset);
        // A lone column is exempt because its minimum may exceed the width, as in the row for 100.
        QVERIFY(result.count == 1 || result.count * result.width + (result.count - 1) * 6 <= width);
    }

    // Sweeps the widths in steps of 7 to catch a rounding slip between the hand-picked rows. The
    // cell bounds hold for several columns too: at 359, one short of three columns, two cells
    // share 353 and get 176, still under 180.
    void aWiderColumnNeverGivesFewerColumns()
    {
        int previous = 1;
        for (int width = 100; width <= 2200; width += 7) {
            const CardGridLayout::Columns result = CardGridLayout::adaptiveColumns(width, {116, 180}, 6);
            QVERIFY(result.count >= previous);
            QVERIFY(result.width >= 116 && result.width <= 180);
            previous = result.count;
        }
        // Without a maximum the cells share the whole width.
        const CardGridLayout::Columns demos = CardGridLayout::adaptiveColumns(900, {260, 0}, 14);
        QCOMPARE(demos.count, 3);
        QCOMPARE(demos.width, (900 - 2 * 14) / 3);
    }

    // The model must pass on a change of the completed list and stay silent on other changes of
    // the manager. The spy's count adds up over the test, so the second change is expected to
    // bring it to 2.
    void theModelFollowsTheCompletedListOnly()
    {
        HelpScreenFixture fixture;
        HelpViewModel model(&fixture.guidedDemo, &fixture.opener);
        QSignalSpy changed(&model, &HelpViewModel::completedDemosChanged);
        QVERIFY(!model.isCompleted(GuidedDemoID::gettingStarted));

        fixture.guidedDemo.changeSomethingElse();
        QCOMPARE(changed.size(), 0);
        fixture.guidedDemo.complete(GuidedDemoID::gettingStarted);
        QCOMPARE(changed.size(), 1);
        QVERIFY(model.isCompleted(GuidedDemoID::gettingStarted));
        QVERIFY(!model.isCompleted(GuidedDemoID::promptSearch));
        fixture.guidedDemo.forgetCompletions();
        QCOMPARE(changed.size(), 2);
        QVERIFY(!model.isCompleted(GuidedDemoID::gettingStarted));
    }

    void aModelMadeAfterACompletionSeesIt()
    {
        HelpScreenFixture fixture;
        fixture.guidedDemo.complete(GuidedDemoID::gettingStarted);
        // The model is made after the completion, so no later signal can tell it. It has to take
        // the manager's present state into account by itself.
        const HelpViewModel model(&fixture.guidedDemo, &fixture.opener);
        QVERIFY(model.isCompleted(GuidedDemoID::gettingStarted));
    }

    void startingDismissesTheFirstRunEvenWhenCompleted()
    {
        HelpScreenFixture fixture;
        HelpViewModel model(&fixture.guidedDemo, &fixture.opener);
        model.startDemo(GuidedDemoID::gettingStarted);
        fixture.guidedDemo.complete(GuidedDemoID::gettingStarted);
        model.startDemo(GuidedDemoID::gettingStarted);
        // The fixture records each start as the demo with its flag. Both entries must be the same,
        // so a demo that was completed in between is started just like a new one.
        const QList<QPair<GuidedDemoID, bool>> expected{{GuidedDemoID::gettingStarted, true},
                                                        {GuidedDemoID::gettingStarted, true}};
        QCOMPARE(fixture.guidedDemo.starts, expected);
        QVERIFY(fixture.opener.opened.isEmpty());
    }

    void theTopicStartsAtOverviewAndSignalsOnlyChanges()
    {
        // Null for both collaborators is an allowed way to build the model; the topic selection
        // needs neither of them.
        HelpViewModel model(nullptr, nullptr);
        QCOMPARE(model.selectedTopic(), HelpTopic::overview);
        QSignalSpy changed(&model, &HelpViewModel::selectedTopicChanged);
        model.selectTopic(HelpTopic::overview);
        // Selecting the topic already shown must not signal. The view relies on this to keep its
        // page, and with it the scroll position, when the current chip is clicked again.
        QCOMPARE(changed.size(), 0);
        model.selectTopic(HelpTopic::chaining);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.selectedTopic(), HelpTopic::chaining);
        // Without collaborators nothing happens, and nothing crashes.
        model.startDemo(GuidedDemoID::gettingStarted);
        model.openTerms();
        QVERIFY(!model.isCompleted(GuidedDemoID::gettingStarted));
    }

    void theLinksOpenTheProductsOwnPagesOverHttps()
    {
        HelpScreenFixture fixture;
        HelpViewModel model(&fixture.guidedDemo, &fixture.opener);
        model.openPrivacyPolicy();
        model.openTerms();
        // The recorded order follows the calls, so this also shows that the two actions haven't
        // been swapped.
        QCOMPARE(fixture.opener.opened, (QList<QUrl>{HelpLinks::privacyPolicy(), HelpLinks::terms()}));
        for (const QUrl &url : fixture.opener.opened) {
            QVERIFY(url.isValid());
            QCOMPARE(url.scheme(), QStringLiteral("https"));
        }
        // Both pages have to live on one host, yet be different addresses, so one constant copied
        // over the other would be noticed.
        QCOMPARE(HelpLinks::privacyPolicy().host(), HelpLinks::terms().host());
        QVERIFY(HelpLinks::privacyPolicy() != HelpLinks::terms());
        // Opening a link must leave the rest alone: no demo started and the topic still at its
        // initial value.
        QVERIFY(fixture.guidedDemo.starts.isEmpty());
        QCOMPARE(model.selectedTopic(), HelpTopic::overview);
    }
};

// Creates a QCoreApplication only, so a widget made in these tests would abort the run. The moc
// output is included below because the Q_OBJECT class is defined in this source file, not in a
// header.
QTEST_GUILESS_MAIN(tst_HelpContent)
#include "tst_HelpContent.moc"
