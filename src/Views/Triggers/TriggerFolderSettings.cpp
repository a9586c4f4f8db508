/*
 * Reads and writes the folder configuration inside the trigger that an editor is working on. No
 * value is cached here: reads ask the editor for its edited trigger, and writes go through edit(),
 * which changes a copy of the configuration and puts it back. Pointers to members let one getter
 * and one setter serve all fields of a type. Commits of number text parse first and write only
 * when that succeeds.
 */
#include "Views/Triggers/TriggerFolderSettings.h"

#include "Utilities/UnicodeText.h"
#include "Views/Triggers/TriggerEditorModel.h"
#include "Views/Triggers/TriggerViewModel.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// `list` with `member` in or out, every member once and in declaration order.
template <class E> QList<E> withMember(const QList<E> &list, E member, bool in)
{
    // Walks the declared cases instead of `list`, which is what fixes the order and drops repeats.
    // With cases A, B, C, adding B to [C, A, A] gives [A, B, C], and taking A out of the same list
    // gives [C].
    QList<E> result;
    for (E each : allCases<E>())
        if (each == member ? in : list.contains(each))
            result.append(each);
    return result;
}

// A size bound as stored: a negative or non-number one is 0.
double storedBound(double value)
{
    // The NaN test is needed on its own, because NaN < 0 is false and the second test would let it
    // through.
    return std::isnan(value) || value < 0 ? 0 : value;
}

// What a size bound field's text stores: a number in the user's locale; nothing for other text.
std::optional<double> typedBound(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(UnicodeText::trimmed(text), &ok);
    // A negative number is still a number: "-3" gives 0, not nothing. commitSizeBoundText and
    // sizeBoundTextStandsFor both read text through here, so they agree on what it means.
    return ok ? std::optional<double>(storedBound(value)) : std::nullopt;
}

} // namespace

WatchedFolderConfig TriggerFolderSettings::folderConfig() const
{
    // This is a copy; changing it leaves the trigger as it was.
    return m_editor.edited().watchedFolder.value_or(TriggerViewModel::defaultFolderConfig());
}

// The one way to write. `change` gets the stored configuration, or the default one when there is
// none, and the result is assigned back even if nothing differs, so after any call the trigger has
// a configuration. Callers pass lambdas that capture locals by reference, so the editor must run
// the change before it returns.
void TriggerFolderSettings::edit(const std::function<void(WatchedFolderConfig &)> &change)
{
    m_editor.edit([&change](Trigger &trigger) {
        WatchedFolderConfig config = trigger.watchedFolder.value_or(TriggerViewModel::defaultFolderConfig());
        change(config);
        trigger.watchedFolder = config;
    });
}

bool TriggerFolderSettings::boolField(bool WatchedFolderConfig::*field) const
{
    return folderConfig().*field;
}

void TriggerFolderSettings::setBoolField(bool WatchedFolderConfig::*field, bool value)
{
    edit([&](WatchedFolderConfig &config) { config.*field = value; });
}

QString TriggerFolderSettings::stringField(QString WatchedFolderConfig::*field) const
{
    return folderConfig().*field;
}

void TriggerFolderSettings::setStringField(QString WatchedFolderConfig::*field, const QString &text)
{
    edit([&](WatchedFolderConfig &config) { config.*field = text; });
}

QString TriggerFolderSettings::listFieldText(QStringList WatchedFolderConfig::*field) const
{
    return (folderConfig().*field).join(QStringLiteral(", "));
}

QStringList TriggerFolderSettings::parseList(const QString &text)
{
    // " jpg, ,png,jpg" gives jpg, png, jpg. Empty text splits into one empty piece, which is
    // dropped, so it gives an empty list.
    QStringList items;
    for (const QString &piece : text.split(u',')) {
        const QString item = UnicodeText::trimmed(piece);
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

void TriggerFolderSettings::setListFieldText(QStringList WatchedFolderConfig::*field, const QString &text)
{
    const QStringList items = parseList(text);
    edit([&](WatchedFolderConfig &config) { config.*field = items; });
}

qint64 TriggerFolderSettings::integerField(qint64 WatchedFolderConfig::*field) const
{
    // Looks at the trigger itself instead of folderConfig(), so that without a configuration the
    // result is 0 whatever number the default one holds.
    return m_editor.edited().watchedFolder ? (*m_editor.edited().watchedFolder).*field : 0;
}

QString TriggerFolderSettings::integerFieldText(qint64 WatchedFolderConfig::*field) const
{
    return QLocale().toString(integerField(field));
}

bool TriggerFolderSettings::commitIntegerFieldText(qint64 WatchedFolderConfig::*field, const QString &text)
{
    bool ok = false;
    // Text that is not a whole number, or is one beyond 64 bits, leaves `ok` false; the field then
    // keeps its value and the caller learns of it from the result.
    const qint64 value = QLocale().toLongLong(text, &ok);
    if (!ok)
        return false;
    edit([&](WatchedFolderConfig &config) { config.*field = value; });
    return true;
}

WatchedFolderSizeComparison TriggerFolderSettings::sizeComparison() const
{
    return m_editor.edited().watchedFolder ? m_editor.edited().watchedFolder->sizeFilter.comparison
                                           : WatchedFolderSizeComparison::any;
}

void TriggerFolderSettings::setSizeComparison(WatchedFolderSizeComparison comparison)
{
    // The bounds and the comparison change in one edit, so the editor does not see the new
    // comparison with the old bounds. With both bounds at 0, a comparison that uses only the
    // minimum makes it 1 and leaves the maximum at 0; a minimum of 25 stays 25.
    edit([comparison](WatchedFolderConfig &config) {
        WatchedFolderSizeFilter &filter = config.sizeFilter;
        // A NaN bound fails both tests and stays as it is.
        if (usesMinimum(comparison) && filter.minimumMB <= 0)
            filter.minimumMB = 1;
        if (usesMaximum(comparison) && filter.maximumMB <= 0)
            filter.maximumMB = 10;
        filter.comparison = comparison;
    });
}

double TriggerFolderSettings::sizeBound(double WatchedFolderSizeFilter::*bound) const
{
    return m_editor.edited().watchedFolder ? m_editor.edited().watchedFolder->sizeFilter.*bound : 0;
}

void TriggerFolderSettings::setSizeBound(double WatchedFolderSizeFilter::*bound, double value)
{
    // Applied here too, for callers that pass a number and not text. A value that already came
    // through typedBound is not changed by a second pass.
    const double stored = storedBound(value);
    edit([&](WatchedFolderConfig &config) { config.sizeFilter.*bound = stored; });
}

QString TriggerFolderSettings::sizeBoundText(double WatchedFolderSizeFilter::*bound) const
{
    // The shortest form has just enough digits to read back as the same double, so committing the
    // shown text unchanged stores the same bound.
    return QLocale().toString(sizeBound(bound), 'f', QLocale::FloatingPointShortest);
}

bool TriggerFolderSettings::commitSizeBoundText(double WatchedFolderSizeFilter::*bound, const QString &text)
{
    const std::optional<double> value = typedBound(text);
    if (!value)
        return false;
    setSizeBound(bound, *value);
    return true;
}

bool TriggerFolderSettings::sizeBoundTextStandsFor(double WatchedFolderSizeFilter::*bound,
                                                   const QString &text) const
{
    const std::optional<double> value = typedBound(text);
    // The exact comparison works because sizeBoundText writes digits that parse back to the same
    // double. With 5 stored, "5" stands for it and "6" does not; "-3" stands for a stored 0, since
    // typedBound has already made it 0.
    return !value || *value == sizeBound(bound);
}

bool TriggerFolderSettings::fileTypeSelected(WatchedFolderCommonFileType type) const
{
    return m_editor.edited().watchedFolder && m_editor.edited().watchedFolder->commonFileTypes.contains(type);
}

void TriggerFolderSettings::setFileTypeSelected(WatchedFolderCommonFileType type, bool selected)
{
    edit([&](WatchedFolderConfig &config) {
        config.commonFileTypes = withMember(config.commonFileTypes, type, selected);
    });
}

void TriggerFolderSettings::toggleFileType(WatchedFolderCommonFileType type)
{
    // Without a configuration the type reads as not selected, so the first toggle switches it on,
    // and the write adds it to whatever types the default configuration lists.
    setFileTypeSelected(type, !fileTypeSelected(type));
}

bool TriggerFolderSettings::allFileTypesSelected() const
{
    // Extensions count as well: with no category but one extension set, this is false.
    return !m_editor.edited().watchedFolder || (m_editor.edited().watchedFolder->commonFileTypes.isEmpty() &&
                                                m_editor.edited().watchedFolder->fileExtensions.isEmpty());
}

void TriggerFolderSettings::selectAllFileTypes()
{
    // Both lists have to go, or allFileTypesSelected() would stay false after the click.
    edit([](WatchedFolderConfig &config) {
        config.commonFileTypes.clear();
        config.fileExtensions.clear();
    });
}

QString TriggerFolderSettings::regexErrorText() const
{
    return WatchedFolderConfig::isRegexPatternValid(stringField(&WatchedFolderConfig::regexPattern))
               ? QString()
               : QStringLiteral("Invalid regular expression.");
}

bool TriggerFolderSettings::eventSelected(WatchedFolderEvent event) const
{
    return m_editor.edited().watchedFolder && m_editor.edited().watchedFolder->allowedEvents.contains(event);
}

void TriggerFolderSettings::setEventSelected(WatchedFolderEvent event, bool selected)
{
    // Switching off the last event is not refused; it leaves an empty list.
    edit([&](WatchedFolderConfig &config) {
        config.allowedEvents = withMember(config.allowedEvents, event, selected);
    });
}
