// The screens' item models keep Qt's model contract through what the library does to them: resets,
// inserts and removals, checked by QAbstractItemModelTester in Fatal mode on a real library.
#include "AIProfileLibraryFixture.h"
#include "PromptLibraryFixture.h"
#include "SnippetLibraryFixture.h"
#include "TriggerLibraryFixture.h"
#include "Views/AIProfiles/AIProfileListModel.h"
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/Prompts/PromptListController.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Sidebar/SidebarListModel.h"
#include "Views/Snippets/SnippetListModel.h"
#include "Views/Triggers/TriggerListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

namespace {

// The rows a library list shows, by kind: "+" the new-item row, "i" an item, "-" the no-match line.
QString shape(const LibraryListModel &model)
{
    // The kind's integer value indexes "+i-", so this depends on the enumerators of rowKind
    // standing in the order new-item row, item, no-match line. One new-item row followed by two
    // items gives "+ii".
    QString kinds;
    for (int row = 0; row < model.rowCount(); ++row)
        kinds += QStringLiteral("+i-").at(int(model.rowKind(row)));
    return kinds;
}

} // namespace

// Each slot builds its own fixture and attaches the tester before the changes it wants watched. In
// Fatal mode a broken contract ends the whole test process at the offending signal, so steps
// without an assertion of their own are still checked. Fixture, model and tester are declared in
// that order because locals are destroyed in reverse: the tester goes before the model it watches,
// and the model before the library it reads.
class ItemModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void promptListThroughSectionsEditsAndSearch()
    {
        PromptLibraryFixture f;
        f.prompts.loadPrompts();
        PromptListController controller(f.prompts, f.projects, f.appState, f.guidedDemo);
        PromptListModel model(controller);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

        model.refresh();
        // Kept for the last comparison, after one project's prompts have been deleted.
        const int all = model.rowCount();
        QVERIFY(all > 0);

        f.appState.setSidebarSelection(SidebarSection::project(f.library.research.id));
        f.prompts.loadPrompts();
        model.refresh();
        QVERIFY(model.hasNewPromptRow());
        const int research = model.rowCount();

        const std::optional<QUuid> created =
            f.prompts.createPrompt(f.library.research.id, QStringLiteral("Fresh"), QStringLiteral("text"));
        QVERIFY(created);
        f.prompts.loadPrompts();
        model.refresh();
        QCOMPARE(model.rowCount(), research + 1);
        // Row 0 is taken by the new-prompt row, so a stored prompt has to land below it.
        QVERIFY(model.rowOf(*created) > 0);

        // No count is asserted for this search; the two refreshes put the change to no matches and
        // back in front of the tester.
        f.prompts.setSearchQuery(QStringLiteral("no prompt is called like this"));
        model.refresh();
        f.prompts.setSearchQuery(QString());
        model.refresh();

        const QList<Prompt> shown = f.prompts.prompts(); // deleting changes the model's list
        for (const Prompt &prompt : shown)
            f.prompts.deletePrompt(prompt);
        f.prompts.loadPrompts();
        model.refresh();
        QCOMPARE(model.rowCount(), 1); // the new-prompt row alone

        f.appState.setSidebarSelection(SidebarSection::Kind::allPrompts);
        f.prompts.loadPrompts();
        model.refresh();
        // The prompt created above is gone again too, so the drop comes from the prompts the
        // research project had at the start. The comparison needs the fixture to give that project
        // at least one.
        QVERIFY(model.rowCount() < all);
        for (int row = 0; row < model.rowCount(); ++row)
            QVERIFY(model.rowAt(row));
    }

    void sidebarThroughProjectChanges()
    {
        PromptLibraryFixture f;
        SidebarListModel model(f.projects);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const int before = model.rowCount();

        // The copy gets a fresh id, which makes saveProject add a project. With the id of the
        // original it would be an update and the row count would stay the same.
        Project added = f.library.writing;
        added.id = UuidText::generate();
        added.name = QStringLiteral("Added");
        QVERIFY(f.projects.saveProject(added));
        // Nothing here refreshes the model or runs the event loop, so the new row must be in place
        // by the time saveProject returns.
        QCOMPARE(model.rowCount(), before + 1);

        // This copy keeps its id, so saving it changes an existing project and adds no row.
        Project renamed = f.library.marketing;
        renamed.name = QStringLiteral("Zeta");
        QVERIFY(f.projects.saveProject(renamed));
        QCOMPARE(model.rowCount(), before + 1);

        QVERIFY(f.projects.deleteProject(added));
        QVERIFY(f.projects.deleteProject(renamed));
        // One project was added and two were deleted: before + 1 - 2.
        QCOMPARE(model.rowCount(), before - 1);
        f.projects.reloadProjects();
        QVERIFY(model.projectsHeaderRow() >= 0);
    }

    // A library list changes only when it is reloaded, even while its source has moved on (a
    // search typed, a snippet added): the view is told of every change.
    void snippetListThroughSearchCreationAndDeletion()
    {
        SnippetLibraryFixture f;
        SnippetListModel model(
            f.snippets, [](const Snippet &snippet, qint64) { return snippet.title; }, QStringLiteral("hint"));
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.reload();
        const int all = int(f.snippets.snippets().size());
        // QString(all, u'i') repeats the letter, so three snippets would give "+iii".
        QCOMPARE(shape(model), QStringLiteral("+") + QString(all, u'i'));

        f.snippets.setSearchQuery(QStringLiteral("no snippet is called like this"));
        QCOMPARE(model.rowCount(), 1 + all);
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+-"));
        QCOMPARE(model.index(1, 0).data(Qt::AccessibleTextRole).toString(), SnippetListModel::noMatchLine());
        // The comparison is exact: the no-match line is enabled but can't be selected.
        QCOMPARE(model.index(1, 0).flags(), Qt::ItemIsEnabled);
        // A query of blanks alone counts as no search, so the full list has to come back.
        f.snippets.setSearchQuery(QStringLiteral("   "));
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+") + QString(all, u'i'));

        f.snippets.createSnippet();
        model.reload();
        // The new-item row, the snippets from the start and the one just created.
        QCOMPARE(model.rowCount(), all + 2);
        // Dereferencing selectedID relies on createSnippet leaving the new snippet selected.
        const QModelIndex created = model.indexOf(*f.snippets.selectedID());
        QVERIFY(created.isValid());
        QCOMPARE(created.data(LibraryListModel::IDRole).toUuid(), *f.snippets.selectedID());
        QCOMPARE(created.data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("hint"));
        f.snippets.deleteSnippet(*f.snippets.selectedID());
        model.reload();
        QCOMPARE(model.rowCount(), all + 1);
        // The new-item row stands for no snippet, so its ID role gives an invalid QVariant rather
        // than a null id.
        QVERIFY(!model.index(0, 0).data(LibraryListModel::IDRole).isValid());
    }

    // The new-trigger row is disabled while no prompt can be automated, and enabled again with one.
    void triggerListThroughPromptsAndTriggers()
    {
        TriggerLibraryFixture f;
        f.model.reload();
        TriggerListModel model(f.model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.reload();
        // An empty library without a search shows no "-" line; that line appears below only once a
        // query matches nothing.
        QCOMPARE(shape(model), QStringLiteral("+"));
        QVERIFY(!(model.index(0, 0).flags() & Qt::ItemIsEnabled));
        QCOMPARE(model.index(0, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 TriggerListModel::newRowHint(false));

        const Prompt prompt = f.addPrompt(QStringLiteral("Summarize"));
        f.storeTrigger(QStringLiteral("Scans"), {prompt.id});
        f.storeTrigger(QStringLiteral("Drafts"), {prompt.id});
        // The order matters: f.model picks up the stored triggers first, then the list model
        // rebuilds its rows from it.
        f.model.reload();
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+ii"));
        QVERIFY(model.index(0, 0).flags() & Qt::ItemIsEnabled);
        QCOMPARE(model.index(0, 0).data(Qt::ToolTipRole).toString(), QStringLiteral("New trigger (Alt+N)"));
        QCOMPARE(model.index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
                 TriggerListModel::rowHint());

        f.model.setSearchQuery(QStringLiteral("zzz"));
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+-"));
        f.model.setSearchQuery(QString());
        // Without this reload row 1 would still be the no-match line, and the deletion below would
        // have no trigger id to read.
        model.reload();
        f.model.deleteTrigger(model.index(1, 0).data(LibraryListModel::IDRole).toUuid());
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+i"));
    }

    void aiProfileListThroughProfilesAndTheirChecks()
    {
        AIProfileLibraryFixture f;
        const AIProfile remote = f.store(QStringLiteral("Remote"), AIBackend::openAICompatibleAPI);
        f.model.reload();
        AIProfileListModel model(f.model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+i"));
        // A finished check reaches the list only through this signal. With the model as receiver,
        // the connection ends when the model is destroyed.
        QObject::connect(&f.availability, &AIProfileAvailabilityService::statusesChanged, &model,
                         &LibraryListModel::reload);
        f.availability.refresh(remote);
        // The status may arrive later, so QTRY_VERIFY keeps the event loop running until it does
        // or the time runs out. status counts profiles from 0 while rows start with the new-item
        // row, so status(0) belongs to row 1.
        QTRY_VERIFY(model.status(0).isUnavailable());
        QVERIFY(model.index(1, 0).data(Qt::AccessibleTextRole).toString().endsWith(model.status(0).message));

        f.model.createProfile();
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+ii"));
        f.model.setSearchQuery(QStringLiteral("zzz"));
        model.reload();
        QCOMPARE(shape(model), QStringLiteral("+-"));
        QCOMPARE(model.index(1, 0).data(Qt::AccessibleTextRole).toString(),
                 AIProfileListModel::noMatchLine());
    }

    void completionListThroughUpdatesAndSelection()
    {
        MarkdownCompletionListModel model(true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        const auto items = [](int count) {
            QList<MarkdownCompletionItem> list;
            for (int i = 0; i < count; ++i)
                list.append(
                    {QStringLiteral("item%1").arg(i), QStringLiteral("detail"), QStringLiteral("{{x}}")});
            return list;
        };
        // The counts cover growing (3 to 8), shrinking (8 to 1), emptying, refilling from empty, a
        // same-size update (5 to 5) and a last shrink to 2.
        for (const int count : {3, 8, 1, 0, 5, 5, 2}) {
            model.updateItems(items(count));
            QCOMPARE(model.rowCount(), count);
            model.moveSelectionDown();
            model.moveSelectionDown();
            model.moveSelectionUp();
            // For an empty list the bound is 1 instead of 0, so an index of 0 or -1 passes;
            // otherwise the selection must stay below the row count.
            QVERIFY(model.selectedIndex() < qMax(count, 1));
        }
        // The loop ends with two items, so row 1 is the last valid one and row 7 must be refused.
        QVERIFY(model.selectRow(1));
        QCOMPARE(model.selectedItem()->title, QStringLiteral("item1"));
        QVERIFY(!model.selectRow(7));
    }
};

// Supplies main with the application object that the event loop above needs. The moc include after
// it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(ItemModelsTest)
#include "tst_ItemModels.moc"
