#pragma once

class QMimeData;

// Where "Paste and run" reads what the user copied: the desktop's clipboard in the application,
// contents of the test's own in tests. GUI thread only.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;

    // What the clipboard holds now; null when it holds nothing or cannot be read. Valid until the
    // clipboard changes.
    virtual const QMimeData *contents() const = 0;

    // The desktop's clipboard (needs a QGuiApplication).
    static ClipboardReader &system();
};
