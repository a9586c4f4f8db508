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

    // The stored shortcut of `id`, or its default when the map has none.
    AppKeyboardShortcut shortcut(AppShortcutID id) const;
    // Every AppShortcutID with its default shortcut ("Restore Defaults" assigns it).
    static QMap<QString, AppKeyboardShortcut> defaultKeyboardShortcuts();

    // Compact JSON, keys in field order; defaultOutputDirectory left out when it holds nothing.
    QByteArray toJson() const;
    // One wrong value anywhere fails the whole decode.
    static Expected<AppSettings, DecodingError> fromJson(const QJsonValue &json);
};
