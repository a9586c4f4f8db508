#pragma once

#include "Utilities/Expected.h"
#include "Utilities/FileError.h"

// Whether the desktop starts the application on its own when the user signs in.
// GUI thread only; every call looks at the desktop afresh and keeps nothing.
class LoginItem {
public:
    virtual ~LoginItem() = default;

    // Registers the application (true) or removes its registration (false). Removing a
    // registration that does not exist succeeds. A failure leaves the previous registration as it
    // was and says what could not be done.
    virtual Expected<void, FileError> setEnabled(bool enabled) = 0;
    // Whether the application is registered now.
    virtual bool isEnabled() const = 0;

    // The desktop's registration for the running program.
    static LoginItem &system();
};
