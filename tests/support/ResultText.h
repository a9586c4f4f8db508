#pragma once

#include <QByteArray>
#include <QLatin1String>

// The failure text of an Expected holding a DatabaseError, for QVERIFY2; empty on success, so the
// error is only looked at when there is one.
template <class R> QByteArray whyText(const R &result)
{
    return result
               ? QByteArray()
               : (result.error().description() + QLatin1String(" [") + result.error().sql + QLatin1Char(']'))
                     .toUtf8();
}
#define why(result) whyText(result).constData()
