#pragma once

#include "Services/Updates/UpdateErrorPresenter.h"

class QMessageBox;

// Update errors in a message box over the active window: the description as its text, the
// failure reason and the recovery suggestion as its informative text. Opened with open(), so the
// caller goes on; the acknowledgement follows once the user closed the box.
class MessageBoxUpdateErrorPresenter final : public UpdateErrorPresenter {
public:
    void present(const UpdateError &error, std::function<void()> dismissed) override;

    // The box for `error`, not yet shown; the caller owns it.
    static QMessageBox *makeBox(const UpdateError &error);
};
