#pragma once

#include "Services/Shell/AccessibilityAnnouncer.h"

#include <QStringList>

// Keeps every announcement, in order, for tests to read.
class RecordingAnnouncer : public AccessibilityAnnouncer {
public:
    void announce(const QString &text) override { announcements.append(text); }
    QStringList announcements;
};
