#pragma once

#include "Utilities/FileSelectionPanel.h"

#include <QStringList>

class QFileDialog;

// The file chooser as Qt's own (non-native) file dialog, window-modal over the active window and
// shown with open(), so only that window is blocked and the caller returns at once. See
// FileSelectionPanel for the whole contract.
class DialogFileSelectionPanel final : public FileSelectionPanel {
public:
    void chooseURLs(const OpenConfiguration &configuration, const QObject *context,
                    Completion completion) override;
    void chooseSaveURL(const SaveConfiguration &configuration, const QObject *context,
                       SaveCompletion completion) override;

    // The dialog a call shows, configured and not yet opened; the caller owns it (tests look at it).
    static QFileDialog *makeDialog(const OpenConfiguration &configuration);
    static QFileDialog *makeSaveDialog(const SaveConfiguration &configuration);
    // What an accepted dialog chose: for a folder, the one named in its name field when that is an
    // existing folder (typed whole, from the home folder "~", or within the folder shown),
    // otherwise its selection.
    static QStringList chosenPaths(const QFileDialog &dialog);
};
