#pragma once

#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>

// The window a first start after an update shows while the library is brought up to date, which
// may take a while on a large library: rather than nothing on screen, it says what is happening.
class LibraryUpdateWindow : public QWidget {
    Q_OBJECT

public:
    explicit LibraryUpdateWindow(const QString &displayName, QWidget *parent = nullptr);

    static QString titleText();
    static QString detailText(const QString &displayName);

    // Returns once `ended()` holds, asking it again every few milliseconds. When the opening is
    // still at work after `delay` and `updating()` holds, the window shows until it ends, and the
    // event loop runs meanwhile (paint and posted events only: no input, no socket notifiers, which
    // wait for the application's own loop).
    static void waitShowing(const std::function<bool(std::chrono::milliseconds)> &ended,
                            const std::function<bool()> &updating, const QString &displayName,
                            std::chrono::milliseconds delay = std::chrono::milliseconds(500));
};
