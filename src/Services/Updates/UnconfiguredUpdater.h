#pragma once

#include "Services/Updates/Updater.h"

// The updater of a build without an update feed, as on Linux, where updates come from the package
// manager: it does not start, and a check can never begin.
class UnconfiguredUpdater final : public Updater {
    Q_OBJECT

public:
    using Updater::Updater;

    Expected<void, UpdateError> start() override;
    bool canCheckForUpdates() const override { return false; }
    void checkForUpdates() override {}
};
