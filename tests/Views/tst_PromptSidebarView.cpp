#include "Views/PromptSidebar/PromptSidebarView.h"

#include "Views/Screens/ScreenFactory.h"
#include "Views/Screens/ViewEnvironment.h"

#include "PromptSidebarFixture.h"
#include "Views/Controls/SearchField.h"
#include "Views/PromptSidebar/PromptSidebarController.h"
#include "Views/PromptSidebar/PromptSidebarRow.h"
#include "Views/PromptSidebar/PromptSidebarRowModel.h"
#include "Views/Style/Theme.h"

#include "support/RecordingAnnouncer.h"
#include "support/ScreenshotRenderer.h"

#include <QAccessible>
#include <QDragEnterEvent>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QUrl>

namespace {

QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

struct Sidebar {
    // The model over `settings`, or over the fixture's.
    explicit Sidebar(SettingsService *settings = nullptr)
    {
        model = settings ? f.makeModel(*settings) : f.makeModel();
        PromptSidebarController::Collaborators parts;
        parts.runs = &f.runs;
        parts.appState = &f.appState;
        controller = std::make_unique<PromptSidebarController>(*model, parts);
        PromptSidebarView::Collaborators c;
        c.viewModel = model.get();
        c.controller = controller.get();
        c.appState = &f.appState;
        c.runs = &f.runs;
        c.announcer = &announcer;
        view = std::make_unique<PromptSidebarView>(c);
        view->resize(332, 800);
    }
    PromptSidebarFixture f;
    RecordingAnnouncer announcer;
    std::unique_ptr<PromptSidebarViewModel> model;
    std::unique_ptr<PromptSidebarController> controller;
    std::unique_ptr<PromptSidebarView> view;
};

} // namespace

class tst_PromptSidebarView : public QObject {
    Q_OBJECT

    Theme theme;

private Q_SLOTS:
    void initTestCase()
    {
        theme.setScheme(ColorScheme::light);
        QAccessible::setActive(true);
    }

    void headerFilterAndEmptyStates()
    {
        Sidebar s;
        s.view->show();
        QVERIFY(s.view->rows().isEmpty()); // nothing pinned
        QCOMPARE(s.view->emptyTitle()->text(), QStringLiteral("No Pinned Prompts"));
        QCOMPARE(s.view->selectionButton()->text(), QStringLiteral("Pinned Prompts"));
        // The title fits whole inside the panel: the search box gives way, not the menu's title.
        for (const auto &selection :
             {PromptSidebarPromptSelection::allProjects(), PromptSidebarPromptSelection::pinnedPrompts()}) {
            s.model->setPromptSelection(selection);
            QToolButton *button = s.view->selectionButton();
            QApplication::sendPostedEvents();
            const int needed = QFontMetrics(button->font()).horizontalAdvance(button->text());
            QVERIFY2(button->width() >= needed + 20, qPrintable(button->text()));
            QVERIFY(button->geometry().right() < s.view->width() - 12);
            QVERIFY(s.view->title()->width() >=
                    QFontMetrics(s.view->title()->font()).horizontalAdvance(s.view->title()->text()));
        }
        QCOMPARE(s.view->shortcutHint()->text(), QStringLiteral("Super+Alt+Space"));
        // The footer shows the shortcut in force, and none when the stored one cannot be a hot key.
        const QString sidebarKey = rawValue(AppShortcutID::togglePromptSidebar);
        QMap<QString, AppKeyboardShortcut> shortcuts = s.f.settings.settings().keyboardShortcuts;
        shortcuts.insert(sidebarKey, AppKeyboardShortcut{15, QStringLiteral("r"),
                                                         AppKeyboardShortcut::commandBit |
                                                             AppKeyboardShortcut::optionBit});
        s.f.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        QCOMPARE(s.view->shortcutHint()->text(), QStringLiteral("Ctrl+Alt+R"));
        QCOMPARE(accessibleName(s.view->shortcutHint()), QStringLiteral("Sidebar shortcut: Ctrl+Alt+R"));
        shortcuts.insert(sidebarKey,
                         AppKeyboardShortcut{15, QStringLiteral("r"), AppKeyboardShortcut::shiftBit});
        s.f.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        QVERIFY(s.view->shortcutHint()->isHidden());
        shortcuts.insert(sidebarKey, defaultShortcut(AppShortcutID::togglePromptSidebar));
        s.f.settings.set(&AppSettings::keyboardShortcuts, shortcuts);
        QVERIFY(!s.view->shortcutHint()->isHidden());
        QCOMPARE(s.view->shortcutHint()->text(), QStringLiteral("Super+Alt+Space"));
        auto *appButton = s.view->findChild<QToolButton *>(QStringLiteral("openMainWindow"));
        QVERIFY(appButton && !appButton->icon().isNull());
        QCOMPARE(accessibleName(appButton), QStringLiteral("Open Vellumcraft"));
        appButton->click();
        QCOMPARE(s.f.windows.raisedMainWindow, 1);

        QStringList entries;
        for (QAction *action : s.view->selectionButton()->menu()->actions()) {
            QVERIFY(!action->isCheckable());
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(entries.mid(0, 3), (QStringList{"Pinned Prompts", "All Projects", "-"}));
        QVERIFY(entries.contains(s.f.library.research.name));

        // A single space is a query: the clear button shows, and the list says "No Prompts".
        QTest::keyClicks(s.view->searchField()->lineEdit(), QStringLiteral(" "));
        QVERIFY(s.view->searchField()->clearButton()->isVisible());
        QCOMPARE(s.model->searchQuery(), QStringLiteral(" "));

        s.model->setPromptSelection(PromptSidebarPromptSelection::project(QUuid::createUuid()));
        QCOMPARE(s.view->selectionButton()->text(), QStringLiteral("Project"));
        QCOMPARE(s.view->emptyTitle()->text(), QStringLiteral("No Prompts"));

        s.view->historyButton()->click();
        QVERIFY(s.f.appState.pendingOpenRequest());
    }

    // A search text edited by hand to 10 MB opens cut to what the field takes, and the field, the
    // model and the stored settings go on following what is typed.
    void aHugeStoredQueryOpensCutToTheFieldAndTakesTyping()
    {
        InMemoryUserDefaultsStore defaults;
        const QByteArray huge(10 * 1024 * 1024, 'q');
        defaults.preset(SettingsService::key(), "{\"promptSidebarSearchQuery\":\"" + huge + "\"}");
        SettingsService settings(defaults);
        Sidebar s(&settings);
        s.view->show();
        QLineEdit *field = s.view->searchField()->lineEdit();
        const qsizetype limit = AppSettings::maximumSearchQueryLength;
        QCOMPARE(field->maxLength(), limit);
        QCOMPARE(settings.settings().promptSidebarSearchQuery.size(), limit);
        QCOMPARE(s.model->searchQuery().size(), limit);
        QCOMPARE(field->text(), s.model->searchQuery());

        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, QStringLiteral("x"));
        QCOMPARE(field->text().size(), limit);
        QVERIFY(field->text().endsWith(QStringLiteral("qx")));
        QCOMPARE(s.model->searchQuery(), field->text());
        QCOMPARE(settings.settings().promptSidebarSearchQuery, field->text());

        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("report"));
        QCOMPARE(field->text(), QStringLiteral("report"));
        QCOMPARE(s.model->searchQuery(), QStringLiteral("report"));
        const auto stored =
            AppSettings::fromJson(QJsonDocument::fromJson(*defaults.data(SettingsService::key())).object());
        QVERIFY(stored);
        QCOMPARE(stored->promptSidebarSearchQuery, QStringLiteral("report"));
    }

    void rowsFollowTheListAndOnlyTheChangedRowRefreshes()
    {
        Sidebar s;
        const Prompt first = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                           [](Prompt &p) { p.isPinned = true; });
        const Prompt second =
            s.f.addPrompt(QStringLiteral("Beta"), s.f.library.writing, [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        QCOMPARE(s.view->rows().size(), 2);
        PromptSidebarRow *alpha = s.view->row(first.id);
        PromptSidebarRow *beta = s.view->row(second.id);
        QVERIFY(alpha && beta);
        QSignalSpy betaChanges(&beta->model(), &PromptSidebarRowModel::changed);
        s.model->setRunState(first.id, SidebarRunState{RunStatus::running, {}});
        QCOMPARE(alpha->model().content().runState->status, RunStatus::running);
        QCOMPARE(betaChanges.size(), 0);
        QCOMPARE(accessibleName(alpha), QStringLiteral("Alpha, pinned, Research, Running"));

        // A relist keeps the row (and what was typed in it).
        alpha->model().runAction();
        alpha->model().setInputText(QStringLiteral("typed"));
        s.model->reloadPrompts();
        QCOMPARE(s.view->row(first.id), alpha);
        QCOMPARE(alpha->model().inputText(), QStringLiteral("typed"));
    }

    // With "open run history after run" stored on, only the run options' Run with its box
    // ticked opens the history; a drop, the bar's Run and "Run now" never do.
    void onlyThePanelsRunOpensTheRunHistory_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        QTest::newRow("drop") << QStringLiteral("drop") << false;
        QTest::newRow("bar Run") << QStringLiteral("bar") << false;
        QTest::newRow("Run now") << QStringLiteral("now") << false;
        QTest::newRow("panel Run, ticked") << QStringLiteral("panel") << true;
        QTest::newRow("panel Run, unticked") << QStringLiteral("panel-unticked") << false;
    }
    void onlyThePanelsRunOpensTheRunHistory()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        Sidebar s;
        const bool panel = path.startsWith(QLatin1String("panel"));
        const Prompt prompt = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research, [&](Prompt &p) {
            p.isPinned = true;
            p.requiresInput = panel;
            p.aiProfileMode = AIProfileMode::fixed;
        });
        s.f.runs.openHistory = true;
        const QUuid run = s.f.runs.prepareRuns(1).first();
        s.view->show();
        PromptSidebarRow *row = s.view->row(prompt.id);
        QVERIFY(row);
        PromptSidebarRowModel &rowModel = row->model();
        if (path == QLatin1String("drop")) {
            InputAsset text;
            text.id = QUuid::createUuid();
            text.type = InputAssetType::text;
            text.content = QStringLiteral("dropped");
            rowModel.handleDroppedInputs({text});
        } else if (path == QLatin1String("bar")) {
            rowModel.runAction();
        } else if (path == QLatin1String("now")) {
            rowModel.runNow();
        } else {
            rowModel.runAction();
            QVERIFY(rowModel.isExpanded());
            rowModel.setInputText(QStringLiteral("typed"));
            rowModel.run(path == QLatin1String("panel"));
        }
        QCOMPARE(s.f.runs.calls.size(), 1);
        const auto request = s.f.appState.pendingOpenRequest();
        QCOMPARE(request.has_value(), opens);
        if (opens)
            QCOMPARE(request->id, run);
    }

    // Five hundred pinned prompts: only the rows in view are built and read their latest run, and
    // a burst of run updates changes the rows of the followed prompts and no other.
    void fiveHundredPromptsBuildOnlyTheRowsInView()
    {
        Sidebar s;
        const QString now = DatabaseDate::text(QDateTime::currentDateTimeUtc());
        QVERIFY(s.f.library.exec(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                "INSERT INTO prompts (id, projectID, name, chainCode, chainCodeKey, promptText, "
                "isPinned, aiProfileMode, createdAt, updatedAt) "
                "SELECT printf('00000000-0000-4000-8000-%012d', i), '%1', printf('Prompt %03d', i), "
                "printf('prompt-%03d', i), printf('prompt-%03d', i), 'Do it.', 1, 'fixed', '%2', '%2' "
                "FROM n")
                .arg(UuidText::format(s.f.library.research.id), now)));
        s.view->show();
        QApplication::sendPostedEvents();
        const QList<Prompt> listed = s.model->prompts();
        QCOMPARE(listed.size(), 500);
        const QList<PromptSidebarRow *> built = s.view->rows();
        QVERIFY2(!built.isEmpty() && built.size() < 20, qPrintable(QString::number(built.size())));
        // Each built row reads its newest run once per relist (the load lists three times at most);
        // the rows not built read nothing.
        QVERIFY2(s.model->latestRunReads() <= built.size() * 3,
                 qPrintable(QString::number(s.model->latestRunReads())));

        const Prompt &first = listed.at(0);
        const Prompt &second = listed.at(1);
        const Prompt &untracked = listed.at(2);
        const Prompt &below = listed.at(450);
        QVERIFY(!s.view->row(below.id));
        QHash<QUuid, QUuid> runOf;
        for (const Prompt &prompt : {first, second, untracked, below}) {
            Run run;
            run.id = UuidText::generate();
            run.promptID = prompt.id;
            run.status = RunStatus::queued;
            s.f.runs.runs.insert(run.id, run);
            runOf.insert(prompt.id, run.id);
        }
        for (const Prompt &prompt : {first, second, below})
            s.model->setRunState(prompt.id, SidebarRunState{RunStatus::queued, {}});

        QHash<PromptSidebarRow *, int> changes;
        for (PromptSidebarRow *row : built)
            connect(&row->model(), &PromptSidebarRowModel::changed, this,
                    [&changes, row] { ++changes[row]; });
        const qsizetype readsBefore = s.model->latestRunReads();
        for (int update = 0; update < 200; ++update) {
            for (const QUuid &runID : std::as_const(runOf))
                s.f.runs.runs[runID].status = update % 2 ? RunStatus::queued : RunStatus::running;
            s.f.runs.notifyRunUpdate();
        }
        QCOMPARE(s.view->rows().size(), built.size());
        for (PromptSidebarRow *row : built) {
            const QUuid id = row->model().prompt().id;
            const bool followed = id == first.id || id == second.id;
            QVERIFY2(followed == changes.contains(row), qPrintable(row->model().prompt().name));
        }
        QVERIFY(!s.model->runState(untracked.id));
        QCOMPARE(s.view->row(first.id)->model().content().runState->status, RunStatus::queued);
        QVERIFY(!s.view->row(below.id));
        QCOMPARE(s.model->runState(below.id)->status, RunStatus::queued);
        // Only the two followed rows in view read their latest run again, once per change (and each
        // its latest run id once, known from then on).
        const int followedChanges =
            changes.value(s.view->row(first.id)) + changes.value(s.view->row(second.id));
        QVERIFY(followedChanges >= 400);
        QVERIFY(s.model->latestRunReads() - readsBefore <= followedChanges + 2);

        // Scrolling down a page builds the rows that come into view, and no more.
        QScrollBar *bar = s.view->scrollArea()->verticalScrollBar();
        bar->setValue(bar->value() + bar->pageStep());
        QApplication::sendPostedEvents();
        const qsizetype afterPage = s.view->rows().size();
        QVERIFY2(afterPage > built.size() && afterPage < 3 * built.size(),
                 qPrintable(QString::number(afterPage)));
        // The rows further down come with their state once they are reached.
        for (int i = 0; i < 200 && !s.view->row(below.id); ++i) {
            bar->setValue(bar->maximum());
            QApplication::sendPostedEvents();
        }
        QVERIFY(s.view->row(below.id));
        QCOMPARE(s.view->row(below.id)->model().content().runState->status, RunStatus::queued);
    }

    void dragOverTheListFadesRowsAndRefusesTheDrop()
    {
        Sidebar s;
        const Prompt first = s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research,
                                           [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        PromptSidebarRow *alpha = s.view->row(first.id);
        QMimeData data;
        data.setText(QStringLiteral("words"));
        QWidget *list = s.view->list();
        const QPoint below(10, list->height() - 5);
        QDragEnterEvent enter(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &enter);
        QVERIFY(s.controller->isSidebarDropTargeted());
        QVERIFY(alpha->model().isSidebarDragActive());
        QCOMPARE(PromptSidebarRow::fadedOpacity(alpha->actionBar()), 0.0);
        QCOMPARE(alpha->dropHint()->text(), QStringLiteral("Drop items here"));
        QDragMoveEvent move(below, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &move);
        QDropEvent drop(QPointF(below), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list, &drop);
        QVERIFY(!drop.isAccepted());
        QVERIFY(!s.controller->isSidebarDragActive());
        QCOMPARE(PromptSidebarRow::fadedOpacity(alpha->actionBar()), 1.0);
    }

    void keyboardOrderAndNames()
    {
        Sidebar s;
        s.f.addPrompt(QStringLiteral("Alpha"), s.f.library.research, [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        QCOMPARE(accessibleName(s.view->searchField()->lineEdit()), QStringLiteral("Search prompts"));
        QCOMPARE(accessibleName(s.view->list()), QStringLiteral("Prompts"));
        QList<QWidget *> order;
        QWidget *widget = s.view->searchField()->lineEdit();
        for (int i = 0; i < 30 && widget && !order.contains(widget); ++i) {
            order << widget;
            widget = widget->nextInFocusChain();
            while (widget && (!widget->isVisible() || !(widget->focusPolicy() & Qt::TabFocus)))
                widget = widget->nextInFocusChain();
        }
        const qsizetype search = order.indexOf(s.view->searchField()->lineEdit());
        const qsizetype selection = order.indexOf(s.view->selectionButton());
        const qsizetype run = order.indexOf(s.view->rows().first()->runButton());
        QStringList names;
        for (QWidget *reached : order)
            names << reached->metaObject()->className() + QStringLiteral(":") + reached->objectName();
        QVERIFY2(search >= 0 && search < selection && selection < run, qPrintable(names.join(' ')));
        for (QWidget *reached : order)
            QVERIFY2(
                !accessibleName(reached).isEmpty() || qobject_cast<QScrollArea *>(reached),
                qPrintable(reached->metaObject()->className() + QStringLiteral(" ") + reached->objectName()));
    }

    void builtByTheScreenFactory()
    {
        PromptSidebarFixture f;
        f.addPrompt(QStringLiteral("Alpha"), f.library.research, [](Prompt &p) { p.isPinned = true; });
        RecordingAnnouncer announcer;
        ViewEnvironment environment;
        environment.library = f.library.pool();
        environment.apiKeys = f.apiKeys;
        environment.settings = &f.settings;
        environment.hub = &f.hub;
        environment.appState = &f.appState;
        environment.promptRuns = &f.runs;
        environment.announcer = &announcer;
        {
            std::unique_ptr<QWidget> built(ScreenFactory(environment).promptSidebar(nullptr));
            auto *view = qobject_cast<PromptSidebarView *>(built.get());
            QVERIFY(view);
            view->show();
            QCOMPARE(view->rows().size(), 1);
        }
        environment.apiKeys.reset();
        std::unique_ptr<QWidget> placeholder(ScreenFactory(environment).promptSidebar(nullptr));
        QVERIFY(!qobject_cast<PromptSidebarView *>(placeholder.get()));
    }

    void screenshotsAndSchemeSwitch()
    {
        Sidebar s;
        const Prompt first = s.f.addPrompt(QStringLiteral("Summarise notes"), s.f.library.research,
                                           [](Prompt &p) { p.isPinned = true; });
        const Prompt second = s.f.addPrompt(QStringLiteral("Draft reply"), s.f.library.writing,
                                            [](Prompt &p) { p.isPinned = true; });
        s.view->show();
        s.model->setRunState(first.id, SidebarRunState{RunStatus::failed, {}});
        s.model->setRunState(second.id, SidebarRunState{RunStatus::running, {}});
        QTest::keyClicks(s.view->searchField()->lineEdit(), QStringLiteral("no such"));
        s.model->setSearchQuery(QString());
        s.view->searchField()->showQuery(QString());
        const auto shots =
            ScreenshotRenderer::render(*s.view, QStringLiteral("PromptSidebarView"), QSize(332, 640), theme);
        QVERIFY(!shots.light.isNull());
        QCOMPARE(ScreenshotRenderer::unresolvedSymbols(*s.view), QStringList());

        // A drag over the list: every row faded to its drop hint.
        s.controller->setSidebarDropTargeted(true);
        const auto dragging = ScreenshotRenderer::render(
            *s.view, QStringLiteral("PromptSidebarView-dragging"), QSize(332, 640), theme);
        QVERIFY(!dragging.light.isNull());
        s.controller->setSidebarDropTargeted(false);

        s.view->show();
        PromptSidebarRow *row = s.view->row(first.id);
        row->model().setInputText(QStringLiteral("kept"));
        row->model().runNow();
        theme.setScheme(ColorScheme::dark);
        // The footer's key hint stays in the secondary colour of the scheme shown.
        QLabel *hint = s.view->shortcutHint();
        QCOMPARE(hint->palette().color(QPalette::WindowText),
                 Theme::color(ColorScheme::dark, ThemeColor::secondaryLabel));
        theme.setScheme(ColorScheme::light);
        QCOMPARE(hint->palette().color(QPalette::WindowText),
                 Theme::color(ColorScheme::light, ThemeColor::secondaryLabel));
        QCOMPARE(s.view->row(first.id), row);
        QCOMPARE(row->model().inputText(), QStringLiteral("kept"));

        Sidebar empty;
        const auto none = ScreenshotRenderer::render(*empty.view, QStringLiteral("PromptSidebarView-empty"),
                                                     QSize(332, 400), theme);
        QVERIFY(!none.dark.isNull());
    }
};

QTEST_MAIN(tst_PromptSidebarView)
#include "tst_PromptSidebarView.moc"
