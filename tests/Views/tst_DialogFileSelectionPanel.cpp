// The file chooser as a QFileDialog: how a configuration becomes the dialog, and how the answer
// comes back (once, after the dialog closed, never into a caller that is gone).
#include "Utilities/UserAccount.h"
#include "Views/Presenters/DialogFileSelectionPanel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Registers the struct with Qt's meta-type system for the "given" column of the configuration
// table. The macro specialises a Qt template, so it stands at global scope, outside the anonymous
// namespace below.
Q_DECLARE_METATYPE(FileSelectionPanel::OpenConfiguration)

namespace {

using Configuration = FileSelectionPanel::OpenConfiguration;

// The call sites pass bare booleans, so their order matters: (false, true, false, false) is one
// existing file with no folder making. Leaving `types` out gives nullopt, a different input from
// an empty list; the table covers both. Title, prompt and starting folder keep the struct's
// defaults until a test sets them.
Configuration configuration(bool multiple, bool files, bool folders, bool create,
                            std::optional<QStringList> types = std::nullopt)
{
    Configuration value;
    value.allowsMultipleSelection = multiple;
    value.canChooseFiles = files;
    value.canChooseDirectories = folders;
    value.canCreateDirectories = create;
    value.allowedContentTypes = std::move(types);
    return value;
}

// Finds the dialog by scanning the top-level widgets instead of asking the panel. It returns the
// first visible one, so a test may have only one open at a time; a dialog that is closed but not
// yet deleted is hidden and therefore skipped. Gives null when none is showing.
QFileDialog *openDialog()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

class tst_DialogFileSelectionPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theConfigurationShapesTheDialog_data()
    {
        QTest::addColumn<Configuration>("given");
        QTest::addColumn<int>("fileMode");
        // The opposite of the configuration's create flag: a dialog that may not make folders is
        // expected to be read-only, and the one row with create set expects false.
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QStringList>("filters");
        QTest::newRow("one file") << configuration(false, true, false, false)
                                  << int(QFileDialog::ExistingFile) << true
                                  << QStringList{QStringLiteral("All Files (*)")};
        QTest::newRow("several files")
            << configuration(true, true, false, false) << int(QFileDialog::ExistingFiles) << true
            << QStringList{QStringLiteral("All Files (*)")};
        QTest::newRow("a folder that may be made")
            << configuration(false, false, true, true) << int(QFileDialog::Directory) << false
            << QStringList{QStringLiteral("All Files (*)")};
        // The content type identifier has to come out as a file name pattern, here
        // public.zip-archive as *.zip, and it replaces the All Files filter instead of joining it.
        QTest::newRow("a project package")
            << configuration(false, true, false, false, QStringList{QStringLiteral("public.zip-archive")})
            << int(QFileDialog::ExistingFile) << true << QStringList{QStringLiteral("*.zip")};
        QTest::newRow("an empty type list allows everything")
            << configuration(false, true, false, false, QStringList{}) << int(QFileDialog::ExistingFile)
            << true << QStringList{QStringLiteral("All Files (*)")};
    }

    void theConfigurationShapesTheDialog()
    {
        QFETCH(Configuration, given);
        QFETCH(int, fileMode);
        QFETCH(bool, readOnly);
        QFETCH(QStringList, filters);
        // makeDialog returns a raw pointer that the caller owns. The unique_ptr matters because a
        // failing QCOMPARE returns from the function at once, which would otherwise leak the
        // dialog.
        std::unique_ptr<QFileDialog> dialog(DialogFileSelectionPanel::makeDialog(given));
        // The tests below type into child widgets such as fileNameEdit, which belong to Qt's own
        // dialog and not to a platform one, so they depend on this option.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(int(dialog->fileMode()), fileMode);
        QCOMPARE(dialog->testOption(QFileDialog::ReadOnly), readOnly);
        QCOMPARE(dialog->nameFilters(), filters);
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    }

    void titlePromptAndStartFolder()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("notes.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        Configuration given = configuration(false, true, false, false);
        given.title = QStringLiteral("Choose Input Files");
        given.prompt = QStringLiteral("Run");
        // The starting place given here is a file, not a folder; the dialog is expected to open in
        // the folder that holds it.
        given.startingDirectory = file.fileName();
        std::unique_ptr<QFileDialog> dialog(DialogFileSelectionPanel::makeDialog(given));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose Input Files"));
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("Run"));
        // Both sides are made canonical because the temporary folder may be reached through a
        // symbolic link, and then the two texts could differ for the same folder.
        QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(folder.path()).canonicalPath());

        // Unset fields keep the dialog's own; a missing folder opens at home.
        Configuration plain = configuration(false, true, false, false);
        // Neither "gone" nor "away" exists, while the folder above them does. The check below
        // therefore also shows that the fallback is the home folder and not the nearest parent
        // that exists.
        plain.startingDirectory = folder.filePath(QStringLiteral("gone/away"));
        std::unique_ptr<QFileDialog> other(DialogFileSelectionPanel::makeDialog(plain));
        // Compared with a fresh QFileDialog rather than a fixed word, so the test holds whatever
        // text or translation Qt uses for the button.
        QCOMPARE(other->labelText(QFileDialog::Accept), QFileDialog().labelText(QFileDialog::Accept));
        QCOMPARE(QDir(other->directory()).canonicalPath(), QDir(UserAccount::homeFolder()).canonicalPath());
    }

    void confirmedPathsComeBackInOrderAfterTheCallReturned()
    {
        QTemporaryDir folder;
        // Deliberately not in alphabetical order: an answer sorted by name would fail the
        // comparison with `expected`.
        QStringList names{QStringLiteral("b.txt"), QStringLiteral("a.txt"), QStringLiteral("c.txt")};
        // The files must really exist, because a dialog in ExistingFiles mode refuses a missing
        // name and shows a warning box instead of accepting.
        for (const QString &name : names) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        Configuration given = configuration(true, true, false, false);
        given.startingDirectory = folder.path();
        DialogFileSelectionPanel panel;
        QList<QStringList> answers;
        QObject caller;
        panel.chooseURLs(given, &caller, [&](const QStringList &paths) { answers << paths; });
        QVERIFY(answers.isEmpty());
        // QPointer turns null when the dialog is destroyed, which is how the end of this test sees
        // that the panel cleaned up after the answer.
        QPointer<QFileDialog> dialog = openDialog();
        QVERIFY(dialog);
        // No window was active: a window of its own, blocking nothing.
        QVERIFY(!dialog->parentWidget());

        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        // Several quoted names separated by spaces is how QFileDialog reads a multiple selection
        // from its name field; each is taken relative to the folder shown.
        name->setText(QStringLiteral("\"b.txt\" \"a.txt\" \"c.txt\""));
        // QFileDialog makes accept() protected while QDialog has it public, hence the cast. The
        // call is virtual and still runs QFileDialog's own version, which checks the names.
        static_cast<QDialog *>(dialog.data())->accept();
        QCOMPARE(answers.size(), 1);
        QStringList expected;
        for (const QString &file : names)
            expected << QDir(folder.path()).absoluteFilePath(file);
        QCOMPARE(answers.at(0), expected);
        // The dialog goes away on a later turn of the event loop. The count is checked again
        // afterwards, because its destruction must not produce a second answer.
        QTRY_VERIFY(!dialog);
        QCOMPARE(answers.size(), 1);
    }

    // A folder typed into the folder chooser, whole or relative to the folder shown, and confirmed
    // with Return is the folder chosen: with the completion list open (Return goes to the list)
    // and with it closed, never the folder the dialog shows.
    void aTypedFolderConfirmedWithReturnIsTheOneChosen_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<bool>("withCompletions");
        QTest::addColumn<bool>("trailingSlash");
        QTest::newRow("whole path, list open") << false << true << false;
        QTest::newRow("whole path, list closed") << false << false << false;
        QTest::newRow("whole path ending in a slash, list closed") << false << false << true;
        QTest::newRow("name in the folder shown, list open") << true << true << false;
        QTest::newRow("name in the folder shown, list closed") << true << false << false;
    }

    void aTypedFolderConfirmedWithReturnIsTheOneChosen()
    {
        QFETCH(bool, relative);
        QFETCH(bool, withCompletions);
        QFETCH(bool, trailingSlash);
        QTemporaryDir root;
        // A sibling with the same start, so that the list has more than the one folder to offer.
        for (const char *name : {"reports/weekly", "reports/weekly-old", "reports/monthly"})
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(name)));
        const QString shown = QDir(root.path()).filePath(QStringLiteral("reports"));
        const QString wanted = QDir(shown).filePath(QStringLiteral("weekly"));

        Configuration given = configuration(false, false, true, true);
        given.startingDirectory = shown;
        DialogFileSelectionPanel panel;
        QList<QStringList> answers;
        // With no caller object there is nothing whose lifetime could silence the answer, so the
        // callback is still expected to run.
        panel.chooseURLs(given, nullptr, [&](const QStringList &paths) { answers << paths; });
        QPointer<QFileDialog> dialog = openDialog();
        QVERIFY(dialog);
        // Key focus and the completion list need an active window, so the test waits for that
        // before it gives the name field the focus.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setFocus();
        QTRY_VERIFY(name->hasFocus());

        QString typed = relative ? QStringLiteral("weekly") : wanted;
        if (trailingSlash)
            typed += QLatin1Char('/');
        // Typed key by key because a completer reacts to user edits; setText would not open the
        // list. The text is compared afterwards to show that completion added nothing to what was
        // typed.
        QTest::keyClicks(name, typed);
        QCOMPARE(name->text(), typed);
        QCompleter *completer = name->completer();
        QVERIFY(completer);
        if (withCompletions) {
            // The entries come from a file system model that loads in the background, so the list
            // may appear some time after the last key.
            QTRY_VERIFY(completer->popup()->isVisible());
            QTest::keyClick(completer->popup(), Qt::Key_Return);
        } else {
            // The list may or may not have opened by now. Escape is sent only when it is showing,
            // since in the name field itself the key would go on to the dialog and cancel it.
            if (completer->popup()->isVisible())
                QTest::keyClick(completer->popup(), Qt::Key_Escape);
            QVERIFY(!completer->popup()->isVisible());
            QTest::keyClick(name, Qt::Key_Return);
        }
        // Chosen at once, or entered with the dialog still open: then the chooser's own button
        // confirms the folder the user is in.
        if (dialog && dialog->isVisible() && answers.isEmpty()) {
            // If Return only entered a folder, it must be the wanted one: with "weekly" typed
            // while "reports" is shown, the dialog now has to show reports/weekly.
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(wanted).canonicalPath());
            QTest::keyClick(name, Qt::Key_Return);
        }
        QTRY_COMPARE(answers.size(), 1);
        QCOMPARE(answers.at(0).size(), 1);
        // The canonical path has no trailing slash, so the row that types one compares equal to
        // the others.
        QCOMPARE(QDir(answers.at(0).at(0)).canonicalPath(), QDir(wanted).canonicalPath());
    }

    void theSaveDialogSuggestsANameAsksBeforeReplacingAndAddsTheSuffix()
    {
        const FileSelectionPanel::SaveConfiguration given{
            QStringLiteral("Export Project Package"), QStringLiteral("My-Project-2nd.zip"),
            QStringLiteral("zip"), QStringLiteral("ZIP archives (*.zip)")};
        std::unique_ptr<QFileDialog> made(DialogFileSelectionPanel::makeSaveDialog(given));
        QCOMPARE(made->acceptMode(), QFileDialog::AcceptSave);
        QVERIFY(made->testOption(QFileDialog::DontUseNativeDialog));
        // With this option off, QFileDialog itself asks before an existing file is replaced.
        QVERIFY(!made->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(made->defaultSuffix(), QStringLiteral("zip"));
        QCOMPARE(made->nameFilters(), QStringList{QStringLiteral("ZIP archives (*.zip)")});
        QCOMPARE(made->windowTitle(), QStringLiteral("Export Project Package"));
        auto *suggested = made->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QVERIFY(suggested);
        QCOMPARE(suggested->text(), QStringLiteral("My-Project-2nd.zip"));

        // A name typed without its extension gets it; the answer is one absolute path, after the
        // call returned.
        QTemporaryDir folder;
        DialogFileSelectionPanel panel;
        QStringList answers;
        panel.chooseSaveURL(given, nullptr, [&](const QString &path) { answers << path; });
        QVERIFY(answers.isEmpty());
        QPointer<QFileDialog> dialog = openDialog();
        QVERIFY(dialog);
        dialog->setDirectory(folder.path());
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        name->setText(QStringLiteral("notes"));
        // The new folder holds no notes.zip, so no question about replacing opens here to block
        // the test. The default suffix turns "notes" into "notes.zip".
        static_cast<QDialog *>(dialog.data())->accept();
        QCOMPARE(answers, QStringList{QDir(folder.path()).absoluteFilePath(QStringLiteral("notes.zip"))});
        QTRY_VERIFY(!dialog);

        // Cancelled: an empty path, once.
        answers.clear();
        panel.chooseSaveURL(given, nullptr, [&](const QString &path) { answers << path; });
        QPointer<QFileDialog> cancelled = openDialog();
        QVERIFY(cancelled);
        cancelled->reject();
        // A list of one empty string: no call at all or a second call would both give a list of
        // another length.
        QCOMPARE(answers, QStringList{QString()});
    }

    void everyOtherEndGivesAnEmptyListOnce()
    {
        DialogFileSelectionPanel panel;
        const Configuration given = configuration(false, true, false, false);

        QList<QStringList> cancelled;
        panel.chooseURLs(given, nullptr, [&](const QStringList &paths) { cancelled << paths; });
        QPointer<QFileDialog> first = openDialog();
        QVERIFY(first);
        first->reject();
        QCOMPARE(cancelled, QList<QStringList>{QStringList()});

        // Destroyed without an answer (its window went away): empty, once, on a later turn.
        QList<QStringList> destroyed;
        panel.chooseURLs(given, nullptr, [&](const QStringList &paths) { destroyed << paths; });
        // A plain pointer, since the test deletes this dialog itself, as the loss of its window
        // would.
        QFileDialog *second = openDialog();
        QVERIFY(second);
        delete second;
        // Nothing may arrive from inside the destructor; the answer has to wait for the event
        // loop, which the next line runs.
        QVERIFY(destroyed.isEmpty());
        QTRY_COMPARE(destroyed, QList<QStringList>{QStringList()});

        // A caller that is gone hears nothing.
        int heard = 0;
        auto caller = std::make_unique<QObject>();
        panel.chooseURLs(given, caller.get(), [&](const QStringList &) { ++heard; });
        QPointer<QFileDialog> third = openDialog();
        caller.reset();
        third->reject();
        // Gives a queued answer its chance to be delivered, so that a late call would be counted
        // before the check.
        QCoreApplication::processEvents();
        QCOMPARE(heard, 0);
    }
};

// QTEST_MAIN creates the QApplication that widgets need. The moc include follows because the
// Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(tst_DialogFileSelectionPanel)
#include "tst_DialogFileSelectionPanel.moc"
