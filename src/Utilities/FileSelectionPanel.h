#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// The one way the program asks the user for files or folders. A caller describes what it wants in
// an OpenConfiguration and is called back with the chosen paths once the user closed the chooser;
// a cancelled chooser gives an empty list, so callers need no cancel handling of their own.
// GUI thread only.
//
// Contract of the desktop implementation (a QFileDialog, built with the Views):
// - Every call makes its own dialog, never Qt's native one (so it behaves the same everywhere and
//   can be driven in tests), and deletes it after it closed.
// - It is window-modal over the active window, so only that window is blocked, and is shown with
//   open(), never exec(): the caller's stack unwinds and the call returns at once. When there is no
//   active window, or the active window is itself a file dialog, it is a window of its own.
// - Its folder is startingFolder(configuration.startingDirectory).
// - canChooseDirectories gives QFileDialog::Directory (only folders are shown); otherwise
//   ExistingFiles with allowsMultipleSelection, else ExistingFile. QFileDialog cannot offer files
//   and folders at once, and no caller asks for both; several folders cannot be chosen at once.
// - canCreateDirectories false sets QFileDialog::ReadOnly (no new folders, no renames).
// - nameFilters(configuration.allowedContentTypes), when not empty, become its name filter.
// - title, when set, is its window title; prompt, when set, the text of its accept button.
// - Accepted: the completion gets selectedFiles(), absolute paths in the dialog's order. Anything
//   else (Cancel, Escape, the window closed or destroyed): an empty list.
// - The completion runs exactly once, on the GUI thread, after the dialog closed, unless
//   `context` was destroyed before; then it is dropped.
class FileSelectionPanel {
public:
    // What the caller wants. Callers fill in every field.
    struct OpenConfiguration {
        std::optional<QString> title;  // none keeps the dialog's own title
        std::optional<QString> prompt; // text of the accept button; none keeps the dialog's own
        bool allowsMultipleSelection = false;
        bool canChooseFiles = false;
        bool canChooseDirectories = false;
        bool canCreateDirectories = false;
        // Uniform type identifiers (for example "public.zip-archive"); none or empty allows
        // every file.
        std::optional<QStringList> allowedContentTypes;
        // Where the chooser opens (a path, "~" allowed); see startingFolder().
        std::optional<QString> startingDirectory;
    };

    using Completion = std::function<void(const QStringList &paths)>;

    // Where to write one new file. The chooser asks before it replaces a file; a name typed
    // without an extension gets `defaultSuffix`; it opens in the user's home folder.
    struct SaveConfiguration {
        QString title;
        QString suggestedName; // "all-projects.zip"
        QString defaultSuffix; // without the dot: "zip"
        QString nameFilter;    // one filter: "ZIP archives (*.zip)"
    };
    // The chosen path, or an empty text when the user cancelled.
    using SaveCompletion = std::function<void(const QString &path)>;

    virtual ~FileSelectionPanel() = default;

    // Shows a chooser for `configuration` and returns at once; `completion` follows as described
    // above, with `context` guarding it.
    virtual void chooseURLs(const OpenConfiguration &configuration, const QObject *context,
                            Completion completion) = 0;
    // Shows a chooser for a file to write, with the same completion and context rules as
    // chooseURLs (QFileDialog::AcceptSave in the desktop implementation).
    virtual void chooseSaveURL(const SaveConfiguration &configuration, const QObject *context,
                               SaveCompletion completion) = 0;

    // The folder `startingDirectory` names: a leading "~" expanded, a relative path taken from the
    // working folder; a folder is itself, an existing file gives its folder, and anything missing
    // gives none.
    static std::optional<QString> resolveStartingDirectory(const std::optional<QString> &startingDirectory);
    // Where a chooser opens: the resolved starting directory, else the user's home folder.
    static QString startingFolder(const std::optional<QString> &startingDirectory);
    // Name patterns ("*.zip") for the extensions of the allowed types. Empty means every file:
    // when no types are given, and also when none of the given types is known here (a chooser that
    // shows no file at all would leave the user stuck).
    static QStringList nameFilters(const std::optional<QStringList> &allowedContentTypes);
};
