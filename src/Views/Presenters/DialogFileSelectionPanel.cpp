#include "Views/Presenters/DialogFileSelectionPanel.h"

#include <QApplication>
#include <QFileDialog>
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

void DialogFileSelectionPanel::chooseURLs(const OpenConfiguration &configuration, const QObject *context,
                                          Completion completion)
{
    QFileDialog *dialog = makeDialog(configuration);
    dialog->setAttribute(Qt::WA_DeleteOnClose);

    // Answered once: on finished (done() has set the result and the selection by then), or with
    // an empty list when the dialog is destroyed without finishing (its window went away).
    struct Call {
        QPointer<const QObject> context;
        bool hadContext = false;
        Completion completion;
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
        call->answer(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    QObject::connect(dialog, &QObject::destroyed, qApp, [call] {
        if (call->answered)
            return;
        // Not from inside the destruction of the dialog's window.
        QMetaObject::invokeMethod(
            qApp, [call] { call->answer({}); }, Qt::QueuedConnection);
    });
    // Window-modal over its parent; a dialog without one blocks nothing.
    dialog->open();
}
