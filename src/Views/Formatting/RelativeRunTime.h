#pragma once

#include <QDateTime>
#include <QString>

// When a run started, as a short phrase relative to now ("5 min. ago"), in the current locale.
// Evaluated when called; nothing refreshes it.
QString relativeRunTime(const QDateTime &startedAt, const QDateTime &now = QDateTime::currentDateTimeUtc());
