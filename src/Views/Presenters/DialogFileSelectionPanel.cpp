#include "Views/Presenters/DialogFileSelectionPanel.h"

#include "Utilities/UserAccount.h"
#include "Views/Presenters/FocusReturn.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>

#include <memory>
#include <utility>

namespace {

// The window the dialog belongs to: the active one, unless that is itself a file dialog (a
// chooser over a chooser would be modal to something about to close).
QWidget *parentWindow()
{
    QWidget *active = QApplication::activeWindow();
    if (!active || qobject_cast<QFileDialog *>(active))
        return nullptr;
    return active;
}

// WORKAROUND: Qt 6.4's file dialog (its private slots by name; where a later Qt names them
// otherwise, the disconnect fails and this does nothing). It selects in its list what the name
// field names as it is typed, and writes the list's selection back into the field whenever the
// field does not have the application's focus (the user picked in the list, it reasons). But keys typed with
// the completion list open reach the field through that list even while the dialog's window has lost the
// focus for a moment (a busy X server, a window manager's shuffle): each key then adds a selection that is
// not taken away, and the field is rewritten with the names selected ("a" "b") under the user's fingers.
// Typed text selects in the list only while the field has the focus, so a selection the user did
// not make never overwrites what they typed.
void keepTypedName(QFileDialog *dialog)
{
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!name)
        return;
    // Qt's own connections, in their order: selecting, then the confirm button's state.
    if (!QObject::disconnect(name, SIGNAL(textChanged(QString)), dialog,
                             SLOT(_q_autoCompleteFileName(QString))))
        return;
    QObject::disconnect(name, SIGNAL(textChanged(QString)), dialog, SLOT(_q_updateOkButton()));
    QObject::connect(name, &QLineEdit::textChanged, dialog, [dialog, name](const QString &text) {
        if (QApplication::focusWidget() == name)
            QMetaObject::invokeMethod(dialog, "_q_autoCompleteFileName", Q_ARG(QString, text));
        QMetaObject::invokeMethod(dialog, "_q_updateOkButton");
    });
}

} // namespace

QFileDialog *DialogFileSelectionPanel::makeDialog(const OpenConfiguration &configuration)
{
    auto *dialog = new QFileDialog(parentWindow());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (configuration.canChooseDirectories) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog->setFileMode(configuration.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                                  : QFileDialog::ExistingFile);
    }
    dialog->setOption(QFileDialog::ReadOnly, !configuration.canCreateDirectories);
    const QStringList filters = nameFilters(configuration.allowedContentTypes);
    if (!filters.isEmpty())
        dialog->setNameFilter(filters.join(QLatin1Char(' ')));
    if (configuration.title)
        dialog->setWindowTitle(*configuration.title);
    if (configuration.prompt)
        dialog->setLabelText(QFileDialog::Accept, *configuration.prompt);
    dialog->setDirectory(startingFolder(configuration.startingDirectory));
    keepTypedName(dialog);
    return dialog;
}

QStringList DialogFileSelectionPanel::chosenPaths(const QFileDialog &dialog)
{
    if (dialog.fileMode() != QFileDialog::Directory || dialog.acceptMode() != QFileDialog::AcceptOpen)
        return dialog.selectedFiles();
    // Qt's dialog answers with the folder it shows when its completer took the Return that
    // confirmed a typed folder: the folder named in the name field is the one the user chose.
    const auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QString typed = name ? name->text().trimmed() : QString();
    if (typed.size() > 1 && typed.startsWith(u'"') && typed.endsWith(u'"'))
        typed = typed.mid(1, typed.size() - 2);
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = UserAccount::homeFolder() + typed.mid(1);
    if (!typed.isEmpty()) {
        const QFileInfo folder(QDir(dialog.directory()).absoluteFilePath(typed));
        if (folder.isDir())
            return {QDir::cleanPath(folder.absoluteFilePath())};
    }
    return dialog.selectedFiles();
}

QFileDialog *DialogFileSelectionPanel::makeSaveDialog(const SaveConfiguration &configuration)
{
    auto *dialog = new QFileDialog(parentWindow());
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's dialog asks before it replaces a file unless told not to; keep it so.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    if (!configuration.nameFilter.isEmpty())
        dialog->setNameFilter(configuration.nameFilter);
    dialog->setDefaultSuffix(configuration.defaultSuffix);
    if (!configuration.title.isEmpty())
        dialog->setWindowTitle(configuration.title);
    dialog->setDirectory(startingFolder(std::nullopt));
    dialog->selectFile(configuration.suggestedName);
    keepTypedName(dialog);
    return dialog;
}

namespace {

// Opens `dialog` window-modally and answers `completion` once: with the selection when accepted,
// with an empty list otherwise (also when the dialog is destroyed without finishing, its window
// gone), never into a context that is gone.
void openAndAnswer(QFileDialog *dialog, const QObject *context, FileSelectionPanel::Completion completion)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    struct Call {
        QPointer<const QObject> context;
        bool hadContext = false;
        FileSelectionPanel::Completion completion;
        bool answered = false;

        void answer(const QStringList &paths)
        {
            if (std::exchange(answered, true) || (hadContext && !context) || !completion)
                return;
            completion(paths);
        }
    };
    auto call = std::make_shared<Call>(Call{context, context != nullptr, std::move(completion)});
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, call](int result) {
        call->answer(result == QDialog::Accepted ? DialogFileSelectionPanel::chosenPaths(*dialog)
                                                 : QStringList());
    });
    QObject::connect(dialog, &QObject::destroyed, qApp, [call] {
        if (call->answered)
            return;
        // Not from inside the destruction of the dialog's window.
        QMetaObject::invokeMethod(
            qApp, [call] { call->answer({}); }, Qt::QueuedConnection);
    });
    // Window-modal over its parent; a dialog without one blocks nothing.
    FocusReturn::whenClosed(dialog);
    dialog->open();
}

} // namespace

void DialogFileSelectionPanel::chooseURLs(const OpenConfiguration &configuration, const QObject *context,
                                          Completion completion)
{
    openAndAnswer(makeDialog(configuration), context, std::move(completion));
}

void DialogFileSelectionPanel::chooseSaveURL(const SaveConfiguration &configuration, const QObject *context,
                                             SaveCompletion completion)
{
    openAndAnswer(makeSaveDialog(configuration), context,
                  [completion = std::move(completion)](const QStringList &paths) {
                      if (completion)
                          completion(paths.value(0));
                  });
}
