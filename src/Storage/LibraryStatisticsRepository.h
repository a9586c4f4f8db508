#pragma once

#include "Storage/LibraryStatistics.h"
#include "Storage/Sql/DatabaseError.h"
#include "Storage/Sql/DatabasePool.h"
#include "Utilities/Expected.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

// The dashboard's figures in one read of the library, computed by SQL where the data is large: the
// run totals are aggregates over ranges of `startedAt` (fixed-width UTC text, so text order is time
// order and its index serves every range), never whole rows. Profiles are counted and their
// backends listed without reading their settings, so nothing here touches the keyring or writes.
class LibraryStatisticsRepository {
public:
    explicit LibraryStatisticsRepository(std::shared_ptr<DatabasePool> pool) : m_pool(std::move(pool)) {}

    // Everything inside one read transaction. `dayBounds` holds the starts of consecutive days
    // followed by the end of the last one (n + 1 dates for n days); a day holds the runs that
    // started at or after both its start and `periodStart`, and before the next bound. Dates that
    // have no stored form are moved to the nearest one that has.
    Expected<LibraryStatistics, DatabaseError> fetchStatistics(const QDateTime &periodStart,
                                                               const QList<QDateTime> &dayBounds,
                                                               qint64 recentRunLimit) const;

    // The statements, for measuring them against the bare database. Arguments: the period start;
    // the n − 1 inner day bounds, then the lower and the upper bound; the limit.
    static const QString &periodTotalsSql();
    static QString dayTotalsSql(int dayCount);
    static const QString &recentRunsSql();

private:
    std::shared_ptr<DatabasePool> m_pool;
};
