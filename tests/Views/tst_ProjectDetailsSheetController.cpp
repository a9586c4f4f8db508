/*
 * Drives the controller behind the project sheet without a window, in its create and edit modes. A
 * test builds a state, hands it to the controller together with a scripted demo, then calls
 * setters and watches the signals for commit, close and delete. The controller edits a working
 * copy, read through edited(), while state() keeps the project it was opened with. Closing and
 * saving are requests to the outside, so signal counts and their order are a large part of what is
 * checked.
 */
#include "Utilities/AppInfo.h"
#include "Views/GuidedDemo/GuidedDemoManager.h"
#include "Views/ProjectSheet/ProjectDetailsSheetController.h"
#include "support/FakeFileSelectionPanel.h"
#include "support/InMemorySettingsStore.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include <optional>

namespace {

// Stands in for the real demo so that a test can choose the current step directly and count what
// the sheet reports. The inherited constructor takes the settings store.
class ScriptedDemo final : public GuidedDemoManager {
public:
    using GuidedDemoManager::GuidedDemoManager;
    // Returns the field as it is at the time of the call, so a test can change the step after the
    // sheet has been built.
    std::optional<GuidedDemoStep> currentStep() const override { return step; }
    void handleProjectNameEdited() override { ++nameEdits; }
    void skip() override { ++skips; }

    std::optional<GuidedDemoStep> step;
    int nameEdits = 0;
    int skips = 0;
};

// Builds the same project on each call, with a fixed id and fixed times, so a later call can serve
// as the expected value for an earlier one.
Project storedProject()
{
    Project project;
    project.id = QUuid::fromString(QStringLiteral("{0B5D7E34-9C1A-4F3E-8E47-3C2D1B0A9F86}"));
    project.name = QStringLiteral("Research");
    project.description = QStringLiteral("Papers");
    project.iconEmoji = QStringLiteral("\U0001F52C");
    project.colorToken = PromptColorToken::teal;
    project.artifactFolderPath = QStringLiteral("/srv/research");
    project.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // Both times start equal, so an edit that stamped updatedAt would show as a difference.
    project.updatedAt = project.createdAt;
    return project;
}

} // namespace

class tst_ProjectDetailsSheetController : public QObject {
    Q_OBJECT

    InMemorySettingsStore defaults;

private Q_SLOTS:
    void textsByMode()
    {
        // The demo is declared before the sheets in these tests, so it is destroyed after them.
        // The sheet consults it during calls and must not outlive it.
        ScriptedDemo demo(defaults);
        ProjectDetailsSheetController create(ProjectDetailsSheetState::create(Project()), demo);
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE((QStringList{create.title(), create.subtitle(), create.confirmTitle()}),
                 (QStringList{"Create Project", "Give the project a clear home in the sidebar.", "Create"}));
        ProjectDetailsSheetController edit(ProjectDetailsSheetState::edit(storedProject()), demo);
        QCOMPARE((QStringList{edit.title(), edit.subtitle(), edit.confirmTitle()}),
                 (QStringList{"Project Details", "Update the project identity and settings.", "Save"}));
    }

    // A name can be committed once it holds at least one character that is not white space. The
    // rows include line breaks, the no-break space and the ideographic space, so a check for the
    // ASCII space alone would fail.
    void aBlankNameCannotBeCommitted_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("commits");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("spaces") << QStringLiteral("   ") << false;
        QTest::newRow("line breaks and a tab") << QStringLiteral("\n\t\r\n") << false;
        QTest::newRow("no-break and ideographic spaces") << QStringLiteral("\u00a0\u3000") << false;
        QTest::newRow("surrounding spaces") << QStringLiteral("  Notes \n") << true;
    }
    void aBlankNameCannotBeCommitted()
    {
        QFETCH(QString, name);
        QFETCH(bool, commits);
        ScriptedDemo demo(defaults);
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::create(Project()), demo);
        QSignalSpy committed(&sheet, &ProjectDetailsSheetController::commitRequested);
        QSignalSpy closed(&sheet, &ProjectDetailsSheetController::closeRequested);

        sheet.setName(name);
        QCOMPARE(sheet.canCommit(), commits);
        // commit repeats the check itself and returns whether it went ahead, so a caller that
        // ignores canCommit still cannot send out a blank name.
        QCOMPARE(sheet.commit(), commits);
        QCOMPARE(committed.size(), commits ? 1 : 0);
        // Handed on as typed: the save trims.
        if (commits)
            QCOMPARE(committed.first().first().value<Project>().name, name);
        // The presenter closes after a successful save, not the sheet.
        QCOMPARE(closed.size(), 0);
    }

    // Blank text counts as no folder at all, just like nullopt. The last row shows that a real
    // path is used without its surrounding white space.
    void theArtifactFolder_data()
    {
        QTest::addColumn<std::optional<QString>>("folder");
        QTest::addColumn<bool>("isSet");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << std::optional<QString>() << false << QString();
        QTest::newRow("spaces only") << std::optional<QString>(QStringLiteral("  \n ")) << false << QString();
        QTest::newRow("a folder with surrounding spaces")
            << std::optional<QString>(QStringLiteral(" /srv/out \n")) << true << QStringLiteral("/srv/out");
    }
    void theArtifactFolder()
    {
        QFETCH(std::optional<QString>, folder);
        QFETCH(bool, isSet);
        QFETCH(QString, text);
        ScriptedDemo demo(defaults);
        Project project = storedProject();
        project.artifactFolderPath = folder;
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::edit(project), demo);

        QCOMPARE(sheet.hasArtifactFolder(), isSet);
        // Without a folder the text names the app's own storage instead of staying empty, and the
        // row's empty text is then ignored.
        QCOMPARE(sheet.folderText(),
                 isSet ? text : AppInfo::displayName() + QStringLiteral(" managed storage"));
        // The configuration asks for one existing or newly created directory and leaves prompt and
        // content types unset, so the panel gets no value for them.
        const FileSelectionPanel::OpenConfiguration asked = sheet.folderPanelConfiguration();
        QCOMPARE(asked.title, std::optional<QString>(QStringLiteral("Choose Artifact Folder")));
        QCOMPARE(asked.prompt, std::nullopt);
        QVERIFY(!asked.allowsMultipleSelection);
        QVERIFY(!asked.canChooseFiles);
        QVERIFY(asked.canChooseDirectories);
        QVERIFY(asked.canCreateDirectories);
        QCOMPARE(asked.allowedContentTypes, std::nullopt);
        // The panel opens at the trimmed path: " /srv/out \n" becomes "/srv/out". A blank folder
        // must give nullopt rather than an empty path.
        QCOMPARE(asked.startingDirectory, isSet ? std::optional<QString>(text) : std::nullopt);
    }

    void theChooserReplacesTheFolderOrLeavesIt()
    {
        ScriptedDemo demo(defaults);
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::edit(storedProject()), demo);
        FakeFileSelectionPanel panel;

        // The fake panel records the request and waits, so the answer arrives later through cancel
        // or confirm, after chooseArtifactFolder has returned.
        sheet.chooseArtifactFolder(panel);
        QCOMPARE(panel.asked().first().startingDirectory,
                 std::optional<QString>(QStringLiteral("/srv/research")));
        // Cancelling must leave the earlier folder in place and not be taken for an empty choice.
        panel.cancel();
        QCOMPARE(sheet.edited().artifactFolderPath, std::optional<QString>(QStringLiteral("/srv/research")));

        sheet.chooseArtifactFolder(panel);
        // Two paths are confirmed although the sheet asks for a single one. The first is taken and
        // the second ignored.
        panel.confirm({QStringLiteral("/srv/papers"), QStringLiteral("/srv/other")});
        QCOMPARE(sheet.edited().artifactFolderPath, std::optional<QString>(QStringLiteral("/srv/papers")));

        sheet.clearArtifactFolder();
        QCOMPARE(sheet.edited().artifactFolderPath, std::nullopt);
        // The state still holds the folder the sheet was opened with, although the working copy
        // has been replaced and then cleared.
        QCOMPARE(sheet.state().project.artifactFolderPath,
                 std::optional<QString>(QStringLiteral("/srv/research")));
    }

    // Two conditions must hold together: the sheet edits a stored project, and that project is not
    // the default one. The first and last rows each break one of them.
    void deleteShowsOnlyForAStoredProjectOtherThanTheDefault_data()
    {
        QTest::addColumn<bool>("create");
        QTest::addColumn<bool>("isDefault");
        QTest::addColumn<bool>("shows");
        QTest::newRow("create") << true << false << false;
        QTest::newRow("edit") << false << false << true;
        QTest::newRow("edit the default project") << false << true << false;
    }
    void deleteShowsOnlyForAStoredProjectOtherThanTheDefault()
    {
        QFETCH(bool, create);
        QFETCH(bool, isDefault);
        QFETCH(bool, shows);
        ScriptedDemo demo(defaults);
        Project project = storedProject();
        project.isDefault = isDefault;
        ProjectDetailsSheetController sheet(create ? ProjectDetailsSheetState::create(project)
                                                   : ProjectDetailsSheetState::edit(project),
                                            demo);
        QSignalSpy deletes(&sheet, &ProjectDetailsSheetController::deleteRequested);
        QCOMPARE(sheet.showsDeleteButton(), shows);
        // The request is made even where the button is hidden, because the method has to refuse by
        // itself and send no signal in those cases.
        sheet.requestDelete();
        QCOMPARE(deletes.size(), shows ? 1 : 0);
    }

    // Both handlers write to the same list. They run directly during the emission, so the list
    // gives the order in which the signals were sent. Closing first means the sheet is already on
    // its way out when the receiver of the delete asks for confirmation or changes the project
    // list.
    void deleteClosesFirstThenHandsOverTheEditedCopy()
    {
        ScriptedDemo demo(defaults);
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::edit(storedProject()), demo);
        QStringList order;
        std::optional<Project> handed;
        connect(&sheet, &ProjectDetailsSheetController::closeRequested, this, [&] { order.append("close"); });
        connect(&sheet, &ProjectDetailsSheetController::deleteRequested, this, [&](const Project &project) {
            order.append("delete");
            handed = project;
        });
        sheet.setName(QStringLiteral("Renamed, not saved"));
        sheet.setColorToken(PromptColorToken::red);

        sheet.requestDelete();
        QCOMPARE(order, (QStringList{"close", "delete"}));
        // The receiver gets the working copy with its unsaved name and colour, but the id is
        // unchanged and still identifies the stored project.
        QCOMPARE(handed->name, QStringLiteral("Renamed, not saved"));
        QCOMPARE(handed->colorToken, PromptColorToken::red);
        QCOMPARE(handed->id, storedProject().id);
    }

    // The setters must not write through to the state the sheet was opened with, or cancelling
    // could not discard the edits.
    void editsChangeOnlyTheWorkingCopy()
    {
        ScriptedDemo demo(defaults);
        const Project original = storedProject();
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::edit(original), demo);
        QSignalSpy closed(&sheet, &ProjectDetailsSheetController::closeRequested);
        sheet.setName(QStringLiteral("X"));
        sheet.setDescription(QStringLiteral("Y"));
        sheet.setIconEmoji(QStringLiteral("\U0001F680"));
        sheet.clearArtifactFolder();
        sheet.cancel();
        QCOMPARE(closed.size(), 1);
        QCOMPARE(sheet.state().project, original);
        // Edits do not touch the times, even in the working copy. Stamping updatedAt is left to
        // the save.
        QCOMPARE(sheet.edited().createdAt, original.createdAt);
        QCOMPARE(sheet.edited().updatedAt, original.updatedAt);
    }

    // The card belongs on this sheet for the name field and the create button. Steps aimed at
    // other places, or at no place, must not bring it up here.
    void theGuidedCardFollowsOnlyTheSheetsTargets_data()
    {
        QTest::addColumn<std::optional<GuidedDemoTarget>>("target");
        QTest::addColumn<bool>("shows");
        QTest::newRow("no step target") << std::optional<GuidedDemoTarget>() << false;
        QTest::newRow("name field") << std::optional(GuidedDemoTarget::projectNameField) << true;
        QTest::newRow("create button") << std::optional(GuidedDemoTarget::projectCreateButton) << true;
        QTest::newRow("new project button") << std::optional(GuidedDemoTarget::newProjectButton) << false;
        QTest::newRow("ai profiles row") << std::optional(GuidedDemoTarget::aiProfilesNav) << false;
    }
    void theGuidedCardFollowsOnlyTheSheetsTargets()
    {
        QFETCH(std::optional<GuidedDemoTarget>, target);
        QFETCH(bool, shows);
        ScriptedDemo demo(defaults);
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::create(Project()), demo);
        // No step has been set yet, so this covers a demo that is not running. The first row below
        // differs from it: there a step exists but has no target.
        QVERIFY(!sheet.showsGuidedDemoCard());
        GuidedDemoStep step;
        step.id = QStringLiteral("name-project");
        step.target = target;
        // The step is set after the sheet was built, so the sheet has to ask the demo again on
        // each call instead of keeping an early answer.
        demo.step = step;
        QCOMPARE(sheet.showsGuidedDemoCard(), shows);
    }

    // Putting the focus in the name field already counts as the naming step for the demo, once per
    // call, and must leave the name itself empty.
    void focusingTheNameReportsTheNamingStep()
    {
        ScriptedDemo demo(defaults);
        ProjectDetailsSheetController sheet(ProjectDetailsSheetState::create(Project()), demo);
        sheet.nameFieldFocused();
        QCOMPARE(demo.nameEdits, 1);
        QCOMPARE(sheet.edited().name, QString());
    }
};

// The controller needs no widgets, so the guiless main with its plain core application is enough,
// and the tests run without a display.
QTEST_GUILESS_MAIN(tst_ProjectDetailsSheetController)
#include "tst_ProjectDetailsSheetController.moc"
