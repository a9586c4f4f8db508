#include "Models/AppSettings.h"

#include "Utilities/JsonReader.h"
#include "Utilities/JsonWriter.h"

#include <QJsonObject>

#include <algorithm>

namespace {

// Reads keys in order into a record that already holds the defaults. A missing or null key leaves
// the default; the first value of the wrong type stops all further reading.
struct FieldReader {
    const QJsonObject &object;
    std::optional<DecodingError> error;

    template <class T>
    void read(T &target, const QString &key, JsonField<T> (*reader)(const QJsonObject &, QStringView))
    {
        if (error)
            return;
        const JsonField<T> field = reader(object, key);
        if (field.isAbsent())
            return;
        const auto value = requireField(field, key);
        if (value)
            target = *value;
        else
            error = value.error();
    }

    template <class T>

    void take(T &target, Expected<T, DecodingError> value)
    {
        if (error)
            return;
        if (value)
            target = std::move(*value);
        else
            error = std::move(value).error();
    }
};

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
        const auto shortcut = AppKeyboardShortcut::fromJson(it.value(), nestedKey(key, it.key()));
        if (!shortcut)
            return unexpected(shortcut.error());
        if (fromRawValue<AppShortcutID>(it.key()))
            shortcuts.insert(it.key(), *shortcut);
    }
    return shortcuts;
}

} // namespace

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
    if (defaultOutputDirectory)
        w.key(u"defaultOutputDirectory").value(*defaultOutputDirectory);
    w.key(u"automationEnabled").value(automationEnabled);
    w.key(u"globalHotkeyKeyCode").value(globalHotkeyKeyCode);
    w.key(u"globalHotkeyModifiers").value(globalHotkeyModifiers);
    w.key(u"keyboardShortcuts").beginObject();
    for (auto it = keyboardShortcuts.constBegin(); it != keyboardShortcuts.constEnd(); ++it) {
        w.key(it.key());
        it.value().writeJson(w);
    }
    w.endObject();
    w.key(u"isPromptSidebarOpen").value(isPromptSidebarOpen);
    w.key(u"promptSidebarEdge").value(rawValue(promptSidebarEdge));
    w.key(u"promptSidebarSelection");
    promptSidebarSelection.writeJson(w);
    w.key(u"promptSidebarSearchQuery").value(promptSidebarSearchQuery);
    w.endObject();
    return w.take();
}

Expected<AppSettings, DecodingError> AppSettings::fromJson(const QJsonValue &json)
{
    if (!json.isObject())
        return unexpected(DecodingError::typeMismatch(
            QString(), QStringLiteral("The settings record is not a JSON object.")));
    const QJsonObject object = json.toObject();
    AppSettings s;
    FieldReader r{object, std::nullopt};

    r.read(s.globalConcurrency, QStringLiteral("globalConcurrency"), JsonReader::integer);
    r.read(s.maxRunsPerMinute, QStringLiteral("maxRunsPerMinute"), JsonReader::integer);
    r.read(s.defaultTimeoutSeconds, QStringLiteral("defaultTimeoutSeconds"), JsonReader::integer);
    r.read(s.chainedPromptExecutionEnabled, QStringLiteral("chainedPromptExecutionEnabled"),
           JsonReader::boolean);
    r.read(s.maximumChainDepth, QStringLiteral("maximumChainDepth"), JsonReader::integer);
    // Only a stored value is corrected; the default lies inside the range anyway.
    s.maximumChainDepth = std::clamp<qint64>(s.maximumChainDepth, 1, 8);
    r.read(s.launchAtLogin, QStringLiteral("launchAtLogin"), JsonReader::boolean);
    const QString notifyKey = QStringLiteral("notifyOnAutonomousWorkflowFailures");
    if (JsonReader::boolean(object, notifyKey).isAbsent()) {
        // Records from before the rename only have the old switch.
        r.read(s.notifyOnAutonomousWorkflowFailures, QStringLiteral("notificationsEnabled"),
               JsonReader::boolean);
    } else {
        r.read(s.notifyOnAutonomousWorkflowFailures, notifyKey, JsonReader::boolean);
    }
    r.read(s.triggerStartSoundEnabled, QStringLiteral("triggerStartSoundEnabled"), JsonReader::boolean);
    r.read(s.triggerCompleteSoundEnabled, QStringLiteral("triggerCompleteSoundEnabled"), JsonReader::boolean);
    r.read(s.triggerErrorSoundEnabled, QStringLiteral("triggerErrorSoundEnabled"), JsonReader::boolean);
    r.read(s.historyRetentionDays, QStringLiteral("historyRetentionDays"), JsonReader::integer);
    QString outputDirectory;
    const QString outputDirectoryKey = QStringLiteral("defaultOutputDirectory");
    if (!JsonReader::string(object, outputDirectoryKey).isAbsent()) {
        r.read(outputDirectory, outputDirectoryKey, JsonReader::string);
        s.defaultOutputDirectory = outputDirectory;
    }
    r.read(s.automationEnabled, QStringLiteral("automationEnabled"), JsonReader::boolean);
    r.read(s.globalHotkeyKeyCode, QStringLiteral("globalHotkeyKeyCode"), JsonReader::integer);
    r.read(s.globalHotkeyModifiers, QStringLiteral("globalHotkeyModifiers"), JsonReader::unsignedInteger);
    if (!r.error)
        r.take(s.keyboardShortcuts, decodeShortcuts(object));
    r.read(s.isPromptSidebarOpen, QStringLiteral("isPromptSidebarOpen"), JsonReader::boolean);
    if (!r.error) {
        r.take(s.promptSidebarEdge, decodeRawEnum<PromptSidebarEdge>(
                                        object, QStringLiteral("promptSidebarEdge"), s.promptSidebarEdge));
    }
    const QString selectionKey = QStringLiteral("promptSidebarSelection");
    const QJsonValue selection = object.value(selectionKey);
    if (!r.error && !selection.isUndefined() && !selection.isNull())
        r.take(s.promptSidebarSelection, PromptSidebarPromptSelection::fromJson(selection, selectionKey));
    r.read(s.promptSidebarSearchQuery, QStringLiteral("promptSidebarSearchQuery"), JsonReader::string);

    if (r.error)
        return unexpected(*r.error);
    return s;
}
