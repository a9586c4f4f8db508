/*
 * Carries a size filter to and from JSON and hashes it; toJson wraps writeJson, and fromJson reads
 * back the same three keys.
 */
#include "Models/WatchedFolderSizeFilter.h"

#include "Models/JsonRecordReader.h"

bool WatchedFolderSizeFilter::isActive() const
{
    return comparison != WatchedFolderSizeComparison::any;
}

void WatchedFolderSizeFilter::writeJson(JsonWriter &writer) const
{
    // Both bounds are written whatever the comparison is, so a bound that is not in use survives a
    // save and a load, and fromJson finds the keys it requires.
    writer.beginObject();
    writer.key(u"comparison").value(rawValue(comparison));
    writer.key(u"minimumMB").value(minimumMB);
    writer.key(u"maximumMB").value(maximumMB);
    writer.endObject();
}

QByteArray WatchedFolderSizeFilter::toJson(JsonWriteOptions options) const
{
    JsonWriter writer(options);
    writeJson(writer);
    return writer.take();
}

Expected<WatchedFolderSizeFilter, DecodingError> WatchedFolderSizeFilter::fromJson(const QJsonObject &object)
{
    // No dates here; the reader's date form is never consulted.
    JsonRecordReader in(object, JsonDateForm::iso8601);
    WatchedFolderSizeFilter filter;
    filter.comparison = in.enumeration<WatchedFolderSizeComparison>(u"comparison");
    filter.minimumMB = in.number(u"minimumMB");
    filter.maximumMB = in.number(u"maximumMB");
    // One check covers the three reads above, so a partly filled filter is never returned.
    if (in.failed())
        return unexpected(in.error());
    return filter;
}

size_t qHash(const WatchedFolderSizeFilter &filter, size_t seed)
{
    return qHashMulti(seed, filter.comparison, filter.minimumMB, filter.maximumMB);
}
