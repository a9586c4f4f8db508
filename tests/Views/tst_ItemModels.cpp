// The screens' item models keep Qt's model contract through what the library does to them: resets,
// inserts and removals, checked by QAbstractItemModelTester in Fatal mode on a real library.
#include "PromptLibraryFixture.h"
#include "Views/MarkdownEditor/MarkdownCompletionListModel.h"
#include "Views/Prompts/PromptListController.h"
#include "Views/Prompts/PromptListModel.h"
#include "Views/Sidebar/SidebarListModel.h"

#include <QAbstractItemModelTester>
#include <QTest>

#include <memory>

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
        QVERIFY(model.rowOf(*created) > 0);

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

        Project added = f.library.writing;
        added.id = UuidText::generate();
        added.name = QStringLiteral("Added");
        QVERIFY(f.projects.saveProject(added));
        QCOMPARE(model.rowCount(), before + 1);

        Project renamed = f.library.marketing;
        renamed.name = QStringLiteral("Zeta");
        QVERIFY(f.projects.saveProject(renamed));
        QCOMPARE(model.rowCount(), before + 1);

        QVERIFY(f.projects.deleteProject(added));
        QVERIFY(f.projects.deleteProject(renamed));
        QCOMPARE(model.rowCount(), before - 1);
        f.projects.reloadProjects();
        QVERIFY(model.projectsHeaderRow() >= 0);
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
        for (const int count : {3, 8, 1, 0, 5, 5, 2}) {
            model.updateItems(items(count));
            QCOMPARE(model.rowCount(), count);
            model.moveSelectionDown();
            model.moveSelectionDown();
            model.moveSelectionUp();
            QVERIFY(model.selectedIndex() < qMax(count, 1));
        }
        QVERIFY(model.selectRow(1));
        QCOMPARE(model.selectedItem()->title, QStringLiteral("item1"));
        QVERIFY(!model.selectRow(7));
    }
};

QTEST_MAIN(ItemModelsTest)
#include "tst_ItemModels.moc"
