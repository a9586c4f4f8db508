/*
 * Builds the notice for either state of the library, blocked or writable again, and derives the
 * spoken announcement from that same request, so the two cannot differ in wording.
 */
#include "Services/Notifications/LibraryWriteNotice.h"

namespace LibraryWriteNotice {

QString requestIdentifier()
{
    return QStringLiteral("library-write-state");
}

UserNotificationRequest request(bool writable, const QString &reason)
{
    UserNotificationRequest request;
    request.identifier = requestIdentifier();
    // `reason` matters only when the library cannot be written; an empty one becomes "unknown
    // error", so the brackets in the body are never empty.
    if (writable) {
        request.title = QStringLiteral("Library Saved Again");
        request.body = QStringLiteral("The library can be written again; the kept run results are stored.");
    } else {
        request.title = QStringLiteral("Library Cannot Be Saved");
        request.body =
            QStringLiteral("The library cannot be written (%1). Run results are kept and stored once "
                           "it can be written again: free space on the disk that holds it.")
                .arg(reason.isEmpty() ? QStringLiteral("unknown error") : reason);
    }
    return request;
}

QString announcement(bool writable, const QString &reason)
{
    const UserNotificationRequest told = request(writable, reason);
    return told.title + QStringLiteral(". ") + told.body;
}

} // namespace LibraryWriteNotice
