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
