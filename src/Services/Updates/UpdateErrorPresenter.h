#pragma once

#include "Services/Updates/UpdateError.h"

#include <functional>

// Shows an update error to the user. The desktop implementation (with the Views) is a message
// box with the description as its text and the failure reason and recovery suggestion as its
// informative text. GUI thread only.
class UpdateErrorPresenter {
public:
    virtual ~UpdateErrorPresenter() = default;

    // Shows `error` without blocking the caller and calls `dismissed` once the user closed it.
    virtual void present(const UpdateError &error, std::function<void()> dismissed) = 0;
};
