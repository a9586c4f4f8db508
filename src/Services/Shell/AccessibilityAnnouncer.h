#pragma once

#include <QString>

// Speaks a short status text to assistive technology (a copy succeeded, a run started).
class AccessibilityAnnouncer {
public:
    virtual ~AccessibilityAnnouncer() = default;
    virtual void announce(const QString &text) = 0;
};
