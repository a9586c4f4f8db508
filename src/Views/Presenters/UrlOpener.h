#pragma once

#include <QUrl>

// Hands an address (a file, a folder, a web link) to the desktop's handler for it. Screens open
// things through this, so tests see what would have been opened.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    virtual void openUrl(const QUrl &url) = 0;
};

// QDesktopServices: files in their default application, folders in the file manager, links in the
// browser. The outcome is not reported.
class DesktopUrlOpener final : public UrlOpener {
public:
    void openUrl(const QUrl &url) override;
};
