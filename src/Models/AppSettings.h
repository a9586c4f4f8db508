#pragma once

#include "Models/AppKeyboardShortcut.h"
#include "Models/AppShortcutID.h"
#include "Models/DecodingError.h"
#include "Models/PromptSidebarEdge.h"
#include "Models/PromptSidebarPromptSelection.h"
#include "Utilities/Expected.h"

#include <QByteArray>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// The range the settings window offers for one number setting. Both the control and the reading of
// a stored record take it from AppSettings::range(), so the code uses exactly what the control
// shows. A value is shown in whole `unit`s: the time-out is stored in seconds, shown in minutes.
struct AppSettingsRange {
    qint64 minimum = 1;
    qint64 maximum = 1;
    qint64 unit = 1;

    // What the control shows for a stored value: whole units (rounded towards zero) in the range.
    qint64 shown(qint64 stored) const;
    // The stored value of a shown one, brought into the range first.
    qint64 stored(qint64 shown) const;
};

// The application-wide preferences, stored as one JSON value. Field order is the stored key order.
// Decoding is tolerant of older records: a missing or null key takes its default, and the old key
// "notificationsEnabled" is still understood.
struct AppSettings {
    qint64 globalConcurrency = 2;
    qint64 maxRunsPerMinute = 60;
    qint64 defaultTimeoutSeconds = 3600;
    bool chainedPromptExecutionEnabled = true;
    // Decoding keeps it within 1…8.
    qint64 maximumChainDepth = 3;
    bool launchAtLogin = false;
    bool notifyOnAutonomousWorkflowFailures = true;
    bool triggerStartSoundEnabled = true;
    bool triggerCompleteSoundEnabled = true;
    bool triggerErrorSoundEnabled = true;
    qint64 historyRetentionDays = 30;
    // Nothing: outputs go beside the input file.
    std::optional<QString> defaultOutputDirectory;
    bool automationEnabled = true;
    // A single global hot key kept for older records; hot-key registration reads keyboardShortcuts.
    qint64 globalHotkeyKeyCode = 49;
    quint64 globalHotkeyModifiers = AppKeyboardShortcut::commandBit | AppKeyboardShortcut::shiftBit;
    // Keyed by the raw value of an AppShortcutID.
    QMap<QString, AppKeyboardShortcut> keyboardShortcuts = defaultKeyboardShortcuts();
    bool isPromptSidebarOpen = false;
    PromptSidebarEdge promptSidebarEdge = PromptSidebarEdge::right;
    PromptSidebarPromptSelection promptSidebarSelection;
    QString promptSidebarSearchQuery;

    bool operator==(const AppSettings &) const = default;

    // The sidebar's search field takes no more characters than this (QLineEdit's own limit).
    static constexpr qsizetype maximumSearchQueryLength = 32767;
    // The range of one of the five ranged numbers: globalConcurrency, maxRunsPerMinute,
    // defaultTimeoutSeconds, maximumChainDepth and historyRetentionDays.
    static const AppSettingsRange &range(qint64 AppSettings::*field);
    // The record as the settings window shows it: every ranged number brought into its range and
    // each text cut to the length its field takes. Unchanged when everything is valid.
    AppSettings limited() const;

    // The stored shortcut of `id`, or its default when the map has none.
    AppKeyboardShortcut shortcut(AppShortcutID id) const;
    // Every AppShortcutID with its default shortcut ("Restore Defaults" assigns it).
    static QMap<QString, AppKeyboardShortcut> defaultKeyboardShortcuts();

    // Compact JSON, keys in field order; defaultOutputDirectory left out when it holds nothing.
    QByteArray toJson() const;
    // One wrong value anywhere fails the whole decode.
    static Expected<AppSettings, DecodingError> fromJson(const QJsonValue &json);
};
