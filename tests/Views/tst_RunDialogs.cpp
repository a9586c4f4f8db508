/*
 * Checks the questions put to the user before a prompt runs: values for its variables, the profile
 * to use, and consent to a batch. Sizes, texts and answers are first tested on plain objects
 * without widgets, then the dialogs built from them are shown and driven with keys and mouse. The
 * same dialogs are then reached through the prompter, whose calls block in a nested event loop, so
 * the simulated user's action has to be queued before each call. Settings and keychain live in
 * memory, which lets the tests count what was written. The tests share nothing but the theme; each
 * one builds its own library and stores.
 */
#include "Backends/AIProfileAPIKeyStore.h"
#include "Models/PromptVariableResolver.h"
#include "Services/Execution/ExecutionService.h"
#include "Storage/AIProfileRepository.h"
#include "Utilities/UuidText.h"
#include "Views/RunDialogs/BatchConfirmationBox.h"
#include "Views/RunDialogs/DialogRunPrompter.h"
#include "Views/RunDialogs/ProfileChoice.h"
#include "Views/RunDialogs/ProfileChoiceDialog.h"
#include "Views/RunDialogs/PromptVariablesDialog.h"
#include "Views/RunDialogs/PromptVariablesForm.h"
#include "Views/Style/Theme.h"
#include "support/InMemoryKeychainStore.h"
#include "support/InMemorySettingsStore.h"
#include "support/ScreenshotRenderer.h"
#include "support/SeededLibrary.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <tuple>

namespace {

// The settings key the tests look up in the store's write log. It must be the key the form writes,
// or the write counts below no longer measure anything.
const QString openKey = QStringLiteral("openRunHistoryAfterRun");

// Three stored profiles, one of them the default, read back as the run path reads them (by name).
QList<AIProfile> storeProfiles(const SeededLibrary &library, KeychainStore &keychain)
{
    const AIProfileRepository repository(library.pool(), std::make_shared<AIProfileAPIKeyStore>(keychain));
    // Deliberately not in name order, and the default comes first here. Read back by name the list
    // is Coder, Local, Writer, so index 0 is not the default and index 2 is; the index checks in
    // the profile tests rest on this.
    const QList<std::tuple<QString, AIBackend, QString, bool>> specs{
        {QStringLiteral("Writer"), AIBackend::claudeCLI, QStringLiteral("sonnet"), true},
        {QStringLiteral("Coder"), AIBackend::codexCLI, QStringLiteral("gpt-5"), false},
        {QStringLiteral("Local"), AIBackend::openAICompatibleAPI, QStringLiteral("llama"), false}};
    for (const auto &[name, backend, model, isDefault] : specs) {
        AIProfile profile;
        profile.id = UuidText::generate();
        profile.name = name;
        profile.backend = backend;
        profile.model = model;
        profile.isDefault = isDefault;
        profile.createdAt = profile.updatedAt = QDateTime::currentDateTimeUtc();
        // QVERIFY returns without a value, which a function with a result cannot do, so a failed
        // setup step ends the whole run with qFatal.
        if (!repository.saveProfile(profile))
            qFatal("the profile was not stored");
    }
    auto all = repository.fetchAllAIProfiles();
    if (!all)
        qFatal("the profiles were not read");
    return *all;
}

// A stored prompt with four custom variables.
Prompt storeVariablePrompt(const SeededLibrary &library)
{
    Prompt prompt;
    prompt.id = UuidText::generate();
    prompt.projectID = library.research.id;
    prompt.name = QStringLiteral("Meeting brief");
    prompt.chainCode = QStringLiteral("meeting-brief");
    // Five placeholders, of which the dialog test expects four to be asked for. Adding or removing
    // one changes that count, the content height of 576 and the field indexes used there. "due
    // date" contains a space, so names of more than one word are covered too.
    prompt.promptText = QStringLiteral("Brief {{VAR:Audience}} in a {{VAR:tone}} tone about {{VAR:Topic}}, "
                                       "due {{VAR:due date}}. Today is {{VAR:date}}.");
    prompt.createdAt = prompt.updatedAt = QDateTime::currentDateTimeUtc();
    if (!library.promptRepository().createPrompt(prompt))
        qFatal("the prompt was not stored");
    return prompt;
}

// Runs `act` on the modal dialog as soon as the nested loop shows it. A dialog that `act` left
// open (a failed check) is closed, so a failure never hangs the test.
template <class Dialog> void whenShown(std::function<void(Dialog *)> act, int attempts = 100)
{
    // The first try runs as soon as the event loop turns, each later one 10 ms after the last.
    // With 100 retries the wait is about a second before the check below fails. Passing 100
    // explicitly would count as a first try.
    QTimer::singleShot(attempts == 100 ? 0 : 10, qApp, [act, attempts] {
        // The caller is blocked inside the dialog's own loop, so the dialog can only be found from
        // outside, as the application's active modal widget. The cast gives null for a modal
        // widget of another type, which counts as not shown yet.
        auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
        if (!dialog && attempts > 0)
            return whenShown<Dialog>(act, attempts - 1);
        // Within this lambda a failed check records the failure and leaves the lambda only; the
        // test function itself goes on.
        QVERIFY(dialog);
        // `act` usually closes the dialog, which may also destroy it. The guarded pointer turns
        // null in that case, so the check after `act` never touches a deleted object.
        const QPointer<Dialog> guard(dialog);
        act(dialog);
        if (guard && guard->isVisible())
            guard->reject();
    });
}

// Asks the accessibility interface, as a screen reader does, rather than reading the widget's
// property, so a name that Qt derives from elsewhere counts as well. Without an interface the
// result is an empty string and the comparison fails.
QString accessibleName(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

// The counterpart for the longer description, used to check that a tool tip's text also reaches
// users who cannot hover.
QString accessibleDescription(QWidget *widget)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible ? accessible->text(QAccessible::Description) : QString();
}

} // namespace

// Qt Test runs the private slots in the order they are declared; a slot ending in `_data` supplies
// the rows for the test of the same name and is not run as a test itself.
class tst_RunDialogs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so the dialogs are rendered from a known starting scheme.
    void initTestCase() { m_theme.setScheme(ColorScheme::light); }

    // --- Without widgets ------------------------------------------------------------------

    void variablesGeometry_data()
    {
        // A block is 18 + 6 + 108 = 132 pixels high and the next one starts 16 pixels below it, so
        // the content is 132 + (count - 1) * 148. Three blocks make 428 and still fit the limit of
        // 430; four make 576, so the visible height stops at 430 and the scroll bar appears.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("content");
        QTest::addColumn<int>("visible");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("one") << 1 << 132 << 132 << false;
        QTest::newRow("three") << 3 << 428 << 428 << false;
        QTest::newRow("four") << 4 << 576 << 430 << true;
        QTest::newRow("twelve") << 12 << 1760 << 430 << true;
    }

    void variablesGeometry()
    {
        // The names matter only by their number here; the geometry does not depend on their text.
        QFETCH(int, count);
        QFETCH(int, content);
        QFETCH(int, visible);
        QFETCH(bool, scrolls);
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.append(QStringLiteral("v%1").arg(i));
        const PromptVariablesForm form(names, QStringLiteral("P"));
        QCOMPARE(form.contentHeight(), content);
        QCOMPARE(form.visibleHeight(), visible);
        QCOMPARE(form.showsScrollBar(), scrolls);
        // Label, 6 pixels, field; 16 pixels to the next block; the last field ends the content.
        QCOMPARE(form.labelGeometry(0), QRect(0, 0, 420, 18));
        QCOMPARE(form.fieldGeometry(0), QRect(0, 24, 420, 108));
        QCOMPARE(form.labelGeometry(count - 1).top(), (count - 1) * 148);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. With three fields
        // the last one starts at 2 * 148 + 24 = 320 and its bottom() is 427, so the content is 428
        // high, with no gap after the last field.
        QCOMPARE(form.fieldGeometry(count - 1).bottom() + 1, content);
    }

    void variablesTexts()
    {
        // The prompt's name itself contains quotation marks: they appear unchanged inside the
        // quotes of the sentence, neither escaped nor removed.
        const PromptVariablesForm form({QStringLiteral("Audience")}, QStringLiteral("Meeting \"brief\""));
        QCOMPARE(PromptVariablesForm::messageText(), QStringLiteral("Define Prompt Variables"));
        QCOMPARE(form.informativeText(),
                 QStringLiteral("Set values for \"Meeting \"brief\"\" before it runs."));
        QCOMPARE(PromptVariablesForm::placeholder(QStringLiteral("due date")),
                 QStringLiteral("Add due date"));
        QCOMPARE(PromptVariablesForm::checkboxTitle(), QStringLiteral("Open run history after running"));
        QCOMPARE(PromptVariablesForm::checkboxToolTip(),
                 QStringLiteral("When enabled, opens this run in Run History as soon as it starts."));
    }

    void runIsEnabledWhenEveryFieldHasText_data()
    {
        // A field counts as filled when it holds at least one character that is not white space,
        // with Unicode spaces such as U+3000 counted as white space. With no fields there is
        // nothing left to fill, so running is allowed.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no fields") << QStringList() << true;
        QTest::newRow("all filled") << QStringList{"a", " b "} << true;
        QTest::newRow("one empty") << QStringList{"a", ""} << false;
        QTest::newRow("spaces and line breaks") << QStringList{" \n\t\r ", "b"} << false;
        QTest::newRow("ideographic space") << QStringList{QStringLiteral("\u3000")} << false;
        QTest::newRow("one visible character") << QStringList{"\n.\n"} << true;
    }

    void runIsEnabledWhenEveryFieldHasText()
    {
        QFETCH(QStringList, texts);
        QFETCH(bool, enabled);
        QCOMPARE(PromptVariablesForm::allowsRun(texts), enabled);
    }

    void variablesAnswerAndPreference()
    {
        InMemorySettingsStore defaults;
        const PromptVariablesForm form({QStringLiteral("Audience"), QStringLiteral("tone")},
                                       QStringLiteral("P"));
        // Surrounding spaces and a line break are part of the input on purpose: the answer must
        // return them as typed, since trimming serves only to decide whether Run is enabled.
        const QStringList typed{QStringLiteral("  the team \n"), QStringLiteral("warm")};

        // A cancelled form gives no values and leaves the preference alone, even though the box is
        // passed as checked.
        QCOMPARE(form.answer(false, typed, true, defaults), std::nullopt);
        QCOMPARE(defaults.writeCount(openKey), 0);

        const auto values = form.answer(true, typed, true, defaults);
        const PromptVariablesForm::Values expected{{QStringLiteral("Audience"), typed[0]},
                                                   {QStringLiteral("tone"), typed[1]}};
        QCOMPARE(values, std::optional<PromptVariablesForm::Values>(expected));
        QVERIFY(ExecutionService::openRunHistoryAfterRun(defaults));
        // Unchecking is stored just like checking, so each accepted answer makes one write: true,
        // then false, two in all.
        QVERIFY(form.answer(true, typed, false, defaults));
        QVERIFY(!ExecutionService::openRunHistoryAfterRun(defaults));
        QCOMPARE(defaults.writeCount(openKey), 2);
    }

    void profileItemsAndPick()
    {
        SeededLibrary library;
        InMemoryKeychainStore keychain;
        const QList<AIProfile> profiles = storeProfiles(library, keychain);
        const ProfileChoice choice(profiles, QStringLiteral("Meeting brief"));
        QCOMPARE(ProfileChoice::messageText(), QStringLiteral("Choose AI Profile"));
        QCOMPARE(choice.informativeText(),
                 QStringLiteral("Select the AI profile to use for \"Meeting brief\"."));

        QCOMPARE(choice.items().size(), 3);
        QStringList titles;
        // Items stand in the same order as the profiles passed in, so an index in the list is also
        // an index into `profiles`. The id travels as text and is what the answer is looked up by.
        for (qsizetype i = 0; i < profiles.size(); ++i) {
            titles.append(choice.items()[i].title);
            QCOMPARE(choice.items()[i].idText, UuidText::format(profiles[i].id));
            QCOMPARE(choice.items()[i].title, profiles[i].choiceLabel());
        }
        // In the order given (by name), the default marked.
        QVERIFY(titles[0].endsWith(u"Coder"));
        QVERIFY(titles[1].endsWith(u"Local"));
        QVERIFY(titles[2].startsWith(QStringLiteral("(default) ")) && titles[2].endsWith(u"Writer"));
        // The first item is preselected, not the one marked as default: here that is Coder, while
        // Writer at index 2 is the default. An empty list gives -1, the index Qt uses for no
        // selection.
        QCOMPARE(choice.initialIndex(), 0);
        QCOMPARE(ProfileChoice({}, QString()).initialIndex(), -1);

        // A profile comes back only when the dialog was accepted and the id belongs to one of the
        // choices. Cancelling, no selection and an unknown id all give nullopt.
        QCOMPARE(choice.answer(true, choice.items()[1].idText), std::optional<AIProfile>(profiles[1]));
        QCOMPARE(choice.answer(false, choice.items()[1].idText), std::nullopt);
        QCOMPARE(choice.answer(true, std::nullopt), std::nullopt);
        QCOMPARE(choice.answer(true, UuidText::format(UuidText::generate())), std::nullopt);
        // The same id twice: the first profile that carries it.
        AIProfile twin = profiles[0];
        // Only the name differs from the first profile, so the name shows which of the two entries
        // was returned.
        twin.name = QStringLiteral("Twin");
        const ProfileChoice twins({profiles[0], twin}, QString());
        QCOMPARE(twins.answer(true, UuidText::format(twin.id))->name, profiles[0].name);
    }

    // --- Widgets, offscreen ---------------------------------------------------------------

    void variablesDialog()
    {
        SeededLibrary library;
        const Prompt prompt = storeVariablePrompt(library);
        const QStringList names = PromptVariableResolver::userVariableNames(prompt);
        QCOMPARE(names.size(), 4);
        PromptVariablesDialog dialog(PromptVariablesForm(names, prompt.name), true);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.fields().size(), 4);
        // focusWidget() names the child that has or would get the focus within this window, so the
        // check does not need the window to be the active one.
        QCOMPARE(dialog.focusWidget(), dialog.fields().first());
        QCOMPARE(dialog.scrollArea()->height(), 430);
        // The viewport keeps the full 420 pixels although the scroll bar is visible, so the bar
        // takes its room beside the fields and does not narrow them.
        QCOMPARE(dialog.scrollArea()->viewport()->width(), 420);
        QCOMPARE(dialog.scrollArea()->widget()->height(), 576);
        QVERIFY(dialog.scrollArea()->verticalScrollBar()->isVisible());
        QVERIFY(dialog.openRunHistoryBox()->isChecked());
        QCOMPARE(dialog.openRunHistoryBox()->toolTip(), PromptVariablesForm::checkboxToolTip());
        // bottom() is the last row inside the area, so the gap needs the extra - 1: with the
        // area's last row at 429 and the box at 442, the gap is 442 - 429 - 1 = 12.
        QCOMPARE(dialog.openRunHistoryBox()->geometry().top() - dialog.scrollArea()->geometry().bottom() - 1,
                 12);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("messageText"))->text(),
                 QStringLiteral("Define Prompt Variables"));
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("informativeText"))->text(),
                 QStringLiteral("Set values for \"Meeting brief\" before it runs."));
        for (int i = 0; i < names.size(); ++i) {
            QPlainTextEdit *field = dialog.fields()[i];
            QCOMPARE(field->size(), QSize(420, 108));
            QCOMPARE(field->placeholderText(), QStringLiteral("Add ") + names[i]);
            // pixelSize() is -1 for a font sized in points, so this also requires the size to be
            // set in pixels.
            QCOMPARE(field->font().pixelSize(), 14);
            // Without this setting a plain text edit inserts a tab character instead of moving on.
            QVERIFY(field->tabChangesFocus());
            QCOMPARE(accessibleName(field), names[i]);
            QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("variableLabel_%1").arg(i))->text(), names[i]);
        }
        QCOMPARE(accessibleDescription(dialog.openRunHistoryBox()), PromptVariablesForm::checkboxToolTip());

        // Run follows the fields; Tab goes from field to field.
        QVERIFY(!dialog.runButton()->isEnabled());
        QTest::keyClicks(dialog.fields()[0], QStringLiteral(" the team "));
        QTest::keyClick(dialog.fields()[0], Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.fields()[1]);
        dialog.fields()[1]->setPlainText(QStringLiteral("warm"));
        dialog.fields()[2]->setPlainText(QStringLiteral("the budget\nand the plan"));
        // Three fields now hold text and the last only white space, so Run has to stay disabled
        // until that one is filled too.
        dialog.fields()[3]->setPlainText(QStringLiteral(" \n "));
        QVERIFY(!dialog.runButton()->isEnabled());
        dialog.fields()[3]->setPlainText(QStringLiteral(" \nFriday "));
        QVERIFY(dialog.runButton()->isEnabled());
        QCOMPARE(dialog.texts(),
                 (QStringList{" the team ", "warm", "the budget\nand the plan", " \nFriday "}));

        // Brings the first field back into view, so that the pictures do not depend on where the
        // earlier focus changes left the scroll position.
        dialog.scrollArea()->ensureWidgetVisible(dialog.fields().first());
        ScreenshotRenderer::Shots shots =
            ScreenshotRenderer::renderShown(dialog, QStringLiteral("prompt-variables"), m_theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        // The last field checked: the tab order leads on to the checkbox and the buttons.
        dialog.fields()[3]->setFocus();
        QTest::keyClick(dialog.fields()[3], Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.openRunHistoryBox());
        // Then Cancel and Run, in the order they stand, Run on the right.
        QTest::keyClick(dialog.openRunHistoryBox(), Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.cancelButton());
        QTest::keyClick(dialog.cancelButton(), Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.runButton());
        QVERIFY(dialog.cancelButton()->geometry().right() < dialog.runButton()->geometry().left());

        // Return writes a line in a field; Ctrl+Return runs from it, only while Run is enabled.
        dialog.fields()[2]->setFocus();
        // The cursor goes to the end first, so that Return adds a line break after the text rather
        // than at its start, as the expected string requires.
        dialog.fields()[2]->moveCursor(QTextCursor::End);
        QTest::keyClick(dialog.fields()[2], Qt::Key_Return);
        QCOMPARE(dialog.texts().at(2), QStringLiteral("the budget\nand the plan\n"));
        QVERIFY(dialog.isVisible());
        // Emptying another field disables Run. Ctrl+Return must then neither close the dialog nor
        // fall through to the editor as a line break, so the text is compared as well.
        dialog.fields()[0]->setPlainText(QString());
        QTest::keyClick(dialog.fields()[2], Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.texts().at(2), QStringLiteral("the budget\nand the plan\n"));
        dialog.fields()[0]->setPlainText(QStringLiteral("the team"));
        // The keypad's Enter is a different key code and carries its own modifier; it has to run
        // the prompt just as Ctrl+Return does.
        QTest::keyClick(dialog.fields()[2], Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());

        // One variable: no scroll bar, the area as tall as its block.
        PromptVariablesDialog single(PromptVariablesForm({QStringLiteral("Audience")}, prompt.name), false);
        single.show();
        QVERIFY(QTest::qWaitForWindowExposed(&single));
        // With a single variable the area shrinks to the one block of 132 pixels instead of
        // keeping the maximum of 430.
        QCOMPARE(single.scrollArea()->size(), QSize(420, 132));
        QVERIFY(!single.scrollArea()->verticalScrollBar()->isVisible());
        QVERIFY(!single.openRunHistoryBox()->isChecked());
        ScreenshotRenderer::renderShown(single, QStringLiteral("prompt-variables-one"), m_theme);
        QTest::keyClick(&single, Qt::Key_Escape);
        QCOMPARE(single.result(), int(QDialog::Rejected));
    }

    void variablesThroughThePrompter()
    {
        // This store outlives both accepted and cancelled dialogs below, so the write count
        // accumulates and shows which of them saved the preference.
        InMemorySettingsStore defaults;
        DialogRunPrompter prompter(defaults);
        const QStringList names{QStringLiteral("Audience"), QStringLiteral("tone")};

        // Queued before variableValues(), which does not return until the dialog closes; queued
        // afterwards, the action would never get its turn.
        whenShown<PromptVariablesDialog>([](PromptVariablesDialog *dialog) {
            QCOMPARE(dialog->focusWidget(), dialog->fields().first());
            QTest::keyClicks(dialog->fields()[0], QStringLiteral("  all of us"));
            dialog->fields()[1]->setPlainText(QStringLiteral("dry\n"));
            dialog->openRunHistoryBox()->setChecked(true);
            QTest::mouseClick(dialog->runButton(), Qt::LeftButton);
        });
        const auto values = prompter.variableValues(names, QStringLiteral("Brief"));
        QVERIFY(values);
        QCOMPARE(values->value(QStringLiteral("Audience")), QStringLiteral("  all of us"));
        QCOMPARE(values->value(QStringLiteral("tone")), QStringLiteral("dry\n"));
        // Compares the whole log rather than one key, so the typed values are also shown not to be
        // written to the settings.
        QCOMPARE(defaults.writes(), (QList<QPair<QString, QByteArray>>{{openKey, "true"}}));

        // Cancelled after toggling the box: nothing comes back and nothing is written.
        whenShown<PromptVariablesDialog>([](PromptVariablesDialog *dialog) {
            // The box starts checked because the previous run stored true: the prompter reads the
            // preference again for each dialog.
            QVERIFY(dialog->openRunHistoryBox()->isChecked());
            dialog->fields()[0]->setPlainText(QStringLiteral("x"));
            // Both fields are filled, so the answer is missing because of Cancel and not because
            // the form was incomplete.
            dialog->fields()[1]->setPlainText(QStringLiteral("y"));
            dialog->openRunHistoryBox()->setChecked(false);
            QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
        });
        QCOMPARE(prompter.variableValues(names, QStringLiteral("Brief")), std::nullopt);
        // Still the single write of the first run, and the stored value is still true although the
        // box was unchecked before cancelling.
        QCOMPARE(defaults.writeCount(openKey), 1);
        QVERIFY(ExecutionService::openRunHistoryAfterRun(defaults));

        whenShown<PromptVariablesDialog>(
            [](PromptVariablesDialog *dialog) { QTest::keyClick(dialog, Qt::Key_Escape); });
        QCOMPARE(prompter.variableValues(names, QStringLiteral("Brief")), std::nullopt);
        QCOMPARE(defaults.writeCount(openKey), 1);
    }

    void profileChoiceDialog()
    {
        SeededLibrary library;
        InMemoryKeychainStore keychain;
        const QList<AIProfile> profiles = storeProfiles(library, keychain);
        const ProfileChoice choice(profiles, QStringLiteral("Meeting brief"));
        ProfileChoiceDialog dialog(choice);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.list()->count(), 3);
        QCOMPARE(dialog.list()->currentIndex(), 0);
        QCOMPARE(dialog.list()->size(), QSize(360, 26));
        QCOMPARE(dialog.list()->itemText(2), profiles[2].choiceLabel());
        // The selection is available before the user touches the list, so pressing Run at once
        // uses the first profile.
        QCOMPARE(dialog.selectedIdText(), std::optional<QString>(UuidText::format(profiles[0].id)));
        QVERIFY(dialog.runButton()->isDefault());
        QCOMPARE(dialog.runButton()->text(), QStringLiteral("Run"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Cancel"));
        // The one button row: Cancel, then Run on the right, in tab order too.
        QVERIFY(dialog.cancelButton()->geometry().right() < dialog.runButton()->geometry().left());
        // In a QDialog an auto-default button takes over as the default while it has the focus;
        // with that turned off here, Run remains the button that Enter presses.
        QVERIFY(!dialog.cancelButton()->autoDefault());
        QCOMPARE(dialog.cancelButton()->nextInFocusChain(), dialog.runButton());
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("informativeText"))->text(),
                 QStringLiteral("Select the AI profile to use for \"Meeting brief\"."));
        QCOMPARE(accessibleName(&dialog), QStringLiteral("Choose AI Profile"));
        const auto shots = ScreenshotRenderer::renderShown(dialog, QStringLiteral("profile-choice"), m_theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        // Through the prompter: Enter runs with the selected profile; Escape gives none.
        InMemorySettingsStore defaults;
        DialogRunPrompter prompter(defaults);
        whenShown<ProfileChoiceDialog>([](ProfileChoiceDialog *shown) {
            QCOMPARE(shown->focusWidget(), shown->list());
            // Index 1 is neither the preselected item nor the default profile, so the result below
            // can come only from this selection.
            shown->list()->setCurrentIndex(1);
            QTest::keyClick(shown->list(), Qt::Key_Return);
        });
        QCOMPARE(prompter.chooseProfile(profiles, QStringLiteral("Meeting brief")),
                 std::optional<AIProfile>(profiles[1]));
        whenShown<ProfileChoiceDialog>(
            [](ProfileChoiceDialog *shown) { QTest::keyClick(shown, Qt::Key_Escape); });
        QCOMPARE(prompter.chooseProfile(profiles, QStringLiteral("Meeting brief")), std::nullopt);
        whenShown<ProfileChoiceDialog>(
            [](ProfileChoiceDialog *shown) { QTest::mouseClick(shown->cancelButton(), Qt::LeftButton); });
        QCOMPARE(prompter.chooseProfile(profiles, QStringLiteral("Meeting brief")), std::nullopt);
        // Choosing a profile, unlike answering the variables, stores nothing, whether accepted or
        // cancelled.
        QCOMPARE(defaults.writes().size(), 0);
    }

    void batchConfirmation()
    {
        // The box comes back as a raw pointer with no parent given, so the caller takes ownership;
        // the smart pointer deletes it when the test ends.
        std::unique_ptr<QMessageBox> box(BatchConfirmationBox::create(100));
        QCOMPARE(box->text(), QStringLiteral("This will create 100 prompt runs."));
        QCOMPARE(box->informativeText(), QStringLiteral("Continue?"));
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->buttons().size(), 2);
        // Return presses Continue and Escape presses Cancel; the prompter checks further down
        // depend on this assignment.
        QCOMPARE(box->defaultButton(), BatchConfirmationBox::continueButton(*box));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Continue"));
        QCOMPARE(box->buttonRole(box->defaultButton()), QMessageBox::AcceptRole);
        QCOMPARE(box->escapeButton()->text(), QStringLiteral("Cancel"));
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        // Wide enough for its title (the message) beside a frame's buttons; it sized itself to its
        // texts alone before, which cut the title.
        QVERIFY2(box->width() >= box->fontMetrics().horizontalAdvance(box->windowTitle()) + 160,
                 qPrintable(QString::number(box->width())));
        // A lower bound that holds whatever the title's width: for a short title the formula above
        // could give less than 420.
        QVERIFY(box->width() >= 420);
        const auto shots =
            ScreenshotRenderer::renderShown(*box, QStringLiteral("batch-confirmation"), m_theme);
        QVERIFY(!shots.light.isNull() && !shots.dark.isNull());

        InMemorySettingsStore defaults;
        DialogRunPrompter prompter(defaults);
        // No button is clicked here: the key goes to the message box itself, which passes it to
        // its default button.
        whenShown<QMessageBox>([](QMessageBox *shown) { QTest::keyClick(shown, Qt::Key_Return); });
        QVERIFY(prompter.confirmBatch(120));
        whenShown<QMessageBox>([](QMessageBox *shown) { QTest::keyClick(shown, Qt::Key_Escape); });
        QVERIFY(!prompter.confirmBatch(120));
        // A different count from the 120 used before, to show that the number in the text comes
        // from the argument.
        whenShown<QMessageBox>([](QMessageBox *shown) {
            QCOMPARE(shown->text(), QStringLiteral("This will create 250 prompt runs."));
            QTest::mouseClick(shown->escapeButton(), Qt::LeftButton);
        });
        QVERIFY(!prompter.confirmBatch(250));
    }

private:
    // Passed to every screenshot call in this class, so a scheme left set by one test would carry
    // over to the next.
    Theme m_theme;
};

QTEST_MAIN(tst_RunDialogs)
#include "tst_RunDialogs.moc"
