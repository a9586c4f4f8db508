#pragma once

#include "Utilities/FileSelectionPanel.h"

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
};
