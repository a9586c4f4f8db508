#pragma once

#include "Services/Shell/WindowSystem.h"

#include <QList>
#include <QSet>

#include <functional>

// A desktop in memory: whether a main window exists, which window of another application is active,
// which of them still exist, and every request made. Header-only: tests that include it link
// vc_services anyway.
class FakeWindowSystem final : public WindowSystem {
public:
    bool mainWindowExists = true;
    bool mainWindowMinimized = false;
    ForeignWindow activeForeign = 0;
    QSet<ForeignWindow> existingForeignWindows;
    bool fileChooserActive = false;
    bool modalDialogActive = false;

    // Called by raiseMainWindow before it looks, so a test can make the window appear late.
    std::function<void()> beforeLookingForMainWindow;

    int raiseAttempts = 0;
    int raisedMainWindow = 0;
    QList<ForeignWindow> activatedForeignWindows;

    bool raiseMainWindow() override
    {
        ++raiseAttempts;
        if (beforeLookingForMainWindow)
            beforeLookingForMainWindow();
        if (!mainWindowExists)
            return false;
        mainWindowMinimized = false;
        ++raisedMainWindow;
        return true;
    }

    ForeignWindow activeForeignWindow() override { return activeForeign; }
    bool foreignWindowExists(ForeignWindow window) override
    {
        return existingForeignWindows.contains(window);
    }
    void activateForeignWindow(ForeignWindow window) override { activatedForeignWindows.append(window); }
    bool isFileChooserActive() override { return fileChooserActive; }
    bool isModalDialogActive() override { return modalDialogActive; }
};
