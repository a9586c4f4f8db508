#pragma once

#include "Services/Notifications/UserNotificationCenter.h"

#include <QString>

// What the user is told when the library stops taking writes (a full disk, an I/O error) and when
// it takes them again. One identifier, so the second notice replaces the first.
namespace LibraryWriteNotice {

QString requestIdentifier();
// `reason` is SQLite's own message ("database or disk is full"): it holds no user data.
UserNotificationRequest request(bool writable, const QString &reason);
// The same, as one sentence for a screen reader.
QString announcement(bool writable, const QString &reason);

} // namespace LibraryWriteNotice
