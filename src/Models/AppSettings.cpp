/*
 * Converts the application preferences to and from JSON and keeps numbers and the search text
 * within what the settings window can show. One table ties each ranged number to its range, and
 * both range() and limited() read it. fromJson() reads key by key through a single reader that
 * remembers a failure, then returns either a complete record or an error. Of the numbers it
 * corrects only the chain depth, so a decoded record can still hold others out of range until
 * limited() is applied. toJson() writes the fields exactly as they stand.
 */
#include "Models/AppSettings.h"

#include "Models/JsonRecordReader.h"
#include "Utilities/JsonReader.h"
#include "Utilities/JsonWriter.h"

#include <QJsonObject>

#include <algorithm>
#include <limits>

namespace {

// The pointer to member lets one loop read and write the field in whichever AppSettings it is
// applied to. A number without an entry in the table below is left alone by limited() and trips
// the assertion in range().
struct RangedField {
    qint64 AppSettings::*field;
    AppSettingsRange range;
};

// Every number the settings window edits, with the range of its control.
const RangedField rangedFields[] = {
    {&AppSettings::globalConcurrency, {1, 8}},
    {&AppSettings::maxRunsPerMinute, {1, 600}},
    // 1 minute to 12 hours, edited in whole minutes.
    {&AppSettings::defaultTimeoutSeconds, {1, 720, 60}},
    {&AppSettings::maximumChainDepth, {1, 8}},
    {&AppSettings::historyRetentionDays, {1, 365}},
};

// At most `length` UTF-16 units, never ending inside a surrogate pair.
QString cutToLength(const QString &text, qsizetype length)
{
    if (text.size() <= length)
        return text;
    // With a length of 3, "ab" followed by an emoji (4 units) would end on the emoji's first half,
    // so 2 units are kept. Testing `end > 0` first keeps a length of 0 from reading index -1.
    qsizetype end = length;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

// Lays the stored entries over a full set of defaults, so an id the record lacks keeps its
// default: a record naming only showCommandBar still yields an entry for togglePromptSidebar.
Expected<QMap<QString, AppKeyboardShortcut>, DecodingError> decodeShortcuts(const QJsonObject &object)
{
    const QString key = QStringLiteral("keyboardShortcuts");
    const JsonField<QJsonObject> field = JsonReader::object(object, key);
    QMap<QString, AppKeyboardShortcut> shortcuts = AppSettings::defaultKeyboardShortcuts();
    if (field.isAbsent())
        return shortcuts;
    if (field.isWrongType())
        return unexpected(DecodingError::typeMismatch(key));
    // Every entry must be a valid shortcut, but only those of known ids are kept.
    for (auto it = field.value.constBegin(); it != field.value.constEnd(); ++it) {
        // The nested key makes the error name the entry at fault and not just the whole map.
        const auto shortcut = AppKeyboardShortcut::fromJson(it.value(), nestedKey(key, it.key()));
        if (!shortcut)
            return unexpected(shortcut.error());
        // The id is looked up only after the entry has decoded, so a malformed shortcut fails the
        // record even under an unknown id. The insert replaces the default already there.
        if (fromRawValue<AppShortcutID>(it.key()))
            shortcuts.insert(it.key(), *shortcut);
    }
    return shortcuts;
}

} // namespace

// The division comes first because the limits count units, not stored values. For the time-out,
// 5400 seconds gives 90, while 59 seconds gives 0 and is raised to 1.
qint64 AppSettingsRange::shown(qint64 stored) const
{
    return std::clamp<qint64>(stored / unit, minimum, maximum);
}

// Limiting before multiplying keeps the product small however large the input: 100000 minutes
// becomes 720, then 43200 seconds.
qint64 AppSettingsRange::stored(qint64 shown) const
{
    return std::clamp<qint64>(shown, minimum, maximum) * unit;
}

// The returned reference points to static data, so callers may keep it.
const AppSettingsRange &AppSettings::range(qint64 AppSettings::*field)
{
    for (const RangedField &ranged : rangedFields) {
        if (ranged.field == field)
            return ranged.range;
    }
    // Qt compiles the assertion out of release builds. The fallback then applies, and its unit of
    // 1 and widest limits let shown() and stored() pass a value through unchanged.
    Q_ASSERT_X(false, "AppSettings::range", "the field has no range");
    static const AppSettingsRange unbounded{std::numeric_limits<qint64>::min(),
                                            std::numeric_limits<qint64>::max()};
    return unbounded;
}

AppSettings AppSettings::limited() const
{
    AppSettings s = *this;
    // Going through the shown value also drops a partial unit: 100 seconds shows as 1 minute and
    // comes back as 60. A second pass changes nothing.
    for (const RangedField &ranged : rangedFields)
        s.*ranged.field = ranged.range.stored(ranged.range.shown(s.*ranged.field));
    s.promptSidebarSearchQuery = cutToLength(s.promptSidebarSearchQuery, maximumSearchQueryLength);
    return s;
}

// The fallback matters for maps assigned directly, since fromJson() fills in every known id.
AppKeyboardShortcut AppSettings::shortcut(AppShortcutID id) const
{
    const auto it = keyboardShortcuts.constFind(rawValue(id));
    if (it == keyboardShortcuts.constEnd())
        return defaultShortcut(id);
    return it.value();
}

QMap<QString, AppKeyboardShortcut> AppSettings::defaultKeyboardShortcuts()
{
    QMap<QString, AppKeyboardShortcut> shortcuts;
    // Walking the enumeration's cases gives a newly listed id its entry here without further
    // changes. New records and decodeShortcuts() both start from this map.
    for (const AppShortcutID id : allCases<AppShortcutID>())
        shortcuts.insert(rawValue(id), defaultShortcut(id));
    return shortcuts;
}

QByteArray AppSettings::toJson() const
{
    JsonWriter w;
    w.beginObject();
    w.key(u"globalConcurrency").value(globalConcurrency);
    w.key(u"maxRunsPerMinute").value(maxRunsPerMinute);
    w.key(u"defaultTimeoutSeconds").value(defaultTimeoutSeconds);
    w.key(u"chainedPromptExecutionEnabled").value(chainedPromptExecutionEnabled);
    w.key(u"maximumChainDepth").value(maximumChainDepth);
    w.key(u"launchAtLogin").value(launchAtLogin);
    w.key(u"notifyOnAutonomousWorkflowFailures").value(notifyOnAutonomousWorkflowFailures);
    w.key(u"triggerStartSoundEnabled").value(triggerStartSoundEnabled);
    w.key(u"triggerCompleteSoundEnabled").value(triggerCompleteSoundEnabled);
    w.key(u"triggerErrorSoundEnabled").value(triggerErrorSoundEnabled);
    w.key(u"historyRetentionDays").value(historyRetentionDays);
    // The missing key is read back by fromJson() as no directory, which keeps it distinct from an
    // empty path.
    if (defaultOutputDirectory)
        w.key(u"defaultOutputDirectory").value(*defaultOutputDirectory);
    w.key(u"automationEnabled").value(automationEnabled);
    w.key(u"globalHotkeyKeyCode").value(globalHotkeyKeyCode);
    w.key(u"globalHotkeyModifiers").value(globalHotkeyModifiers);
    w.key(u"keyboardShortcuts").beginObject();
    // QMap iterates in key order, so equal maps give the same text whatever order they were filled
    // in.
    for (auto it = keyboardShortcuts.constBegin(); it != keyboardShortcuts.constEnd(); ++it) {
        w.key(it.key());
        it.value().writeJson(w);
    }
    w.endObject();
    w.key(u"isPromptSidebarOpen").value(isPromptSidebarOpen);
    w.key(u"promptSidebarEdge").value(rawValue(promptSidebarEdge));
    // The key must come directly before writeJson(), which supplies its value.
    w.key(u"promptSidebarSelection");
    promptSidebarSelection.writeJson(w);
    w.key(u"promptSidebarSearchQuery").value(promptSidebarSearchQuery);
    w.endObject();
    return w.take();
}

Expected<AppSettings, DecodingError> AppSettings::fromJson(const QJsonValue &json)
{
    // No single key is at fault here, so the key is empty and the detail serves as the whole
    // message.
    if (!json.isObject())
        return unexpected(DecodingError::typeMismatch(
            QString(), QStringLiteral("The settings record is not a JSON object.")));
    const QJsonObject object = json.toObject();
    // Kept apart from the record being filled, so every fallback comes from an untouched default.
    const AppSettings defaults;
    AppSettings s;
    // The record holds no dates; the form is never used.
    JsonRecordReader in(object, JsonDateForm::iso8601);

    // These are taken as stored: a concurrency of 50 decodes as 50, and limited() brings it down
    // to 8.
    s.globalConcurrency = in.integer(u"globalConcurrency", defaults.globalConcurrency);
    s.maxRunsPerMinute = in.integer(u"maxRunsPerMinute", defaults.maxRunsPerMinute);
    s.defaultTimeoutSeconds = in.integer(u"defaultTimeoutSeconds", defaults.defaultTimeoutSeconds);
    s.chainedPromptExecutionEnabled =
        in.boolean(u"chainedPromptExecutionEnabled", defaults.chainedPromptExecutionEnabled);
    // Only a stored value is corrected; the default lies inside the range anyway.
    s.maximumChainDepth = range(&AppSettings::maximumChainDepth)
                              .shown(in.integer(u"maximumChainDepth", defaults.maximumChainDepth));
    s.launchAtLogin = in.boolean(u"launchAtLogin", defaults.launchAtLogin);
    // Records from before the rename only have the old switch, which is read only then.
    if (const std::optional<bool> notify = in.optionalBoolean(u"notifyOnAutonomousWorkflowFailures"))
        s.notifyOnAutonomousWorkflowFailures = *notify;
    else
        s.notifyOnAutonomousWorkflowFailures = in.boolean(u"notificationsEnabled", true);
    s.triggerStartSoundEnabled = in.boolean(u"triggerStartSoundEnabled", defaults.triggerStartSoundEnabled);
    s.triggerCompleteSoundEnabled =
        in.boolean(u"triggerCompleteSoundEnabled", defaults.triggerCompleteSoundEnabled);
    s.triggerErrorSoundEnabled = in.boolean(u"triggerErrorSoundEnabled", defaults.triggerErrorSoundEnabled);
    s.historyRetentionDays = in.integer(u"historyRetentionDays", defaults.historyRetentionDays);
    s.defaultOutputDirectory = in.optionalString(u"defaultOutputDirectory");
    s.automationEnabled = in.boolean(u"automationEnabled", defaults.automationEnabled);
    s.globalHotkeyKeyCode = in.integer(u"globalHotkeyKeyCode", defaults.globalHotkeyKeyCode);
    {
        // This field is read past the record reader, so a wrong type has to be reported to it by
        // hand or the decode would succeed with the default.
        const QString key = QStringLiteral("globalHotkeyModifiers");
        const JsonField<quint64> field = JsonReader::unsignedInteger(object, key);
        if (field.isWrongType())
            in.fail(DecodingError::typeMismatch(key));
        s.globalHotkeyModifiers = field.valueOr(defaults.globalHotkeyModifiers);
    }
    // Skipped after an earlier failure, since the result would be discarded anyway.
    if (!in.failed()) {
        auto shortcuts = decodeShortcuts(object);
        if (shortcuts)
            s.keyboardShortcuts = std::move(*shortcuts);
        else
            in.fail(shortcuts.error());
    }
    s.isPromptSidebarOpen = in.boolean(u"isPromptSidebarOpen", defaults.isPromptSidebarOpen);
    s.promptSidebarEdge = in.enumeration<PromptSidebarEdge>(u"promptSidebarEdge", defaults.promptSidebarEdge);
    const QString selectionKey = QStringLiteral("promptSidebarSelection");
    // A missing or null selection keeps the default one; anything else must decode or the whole
    // record fails.
    const QJsonValue selection = object.value(selectionKey);
    if (!in.failed() && !selection.isUndefined() && !selection.isNull()) {
        auto decoded = PromptSidebarPromptSelection::fromJson(selection, selectionKey);
        if (decoded)
            s.promptSidebarSelection = *decoded;
        else
            in.fail(decoded.error());
    }
    s.promptSidebarSearchQuery = in.string(u"promptSidebarSearchQuery", defaults.promptSidebarSearchQuery);

    // The one place where failure is checked for the result. Reads above carry on after an error,
    // so values in the record mean nothing until this test has passed.
    if (in.failed())
        return unexpected(in.error());
    return s;
}
