/*
 * Formats an errno as "what: system text" and keeps the number.
 */
#include "Utilities/FileError.h"

FileError FileError::fromErrno(const QString &what, int code)
{
    return {QStringLiteral("%1: %2").arg(what, qt_error_string(code)), code};
}
