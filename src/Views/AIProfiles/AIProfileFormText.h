#pragma once

#include "Models/AIBackend.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The profile editor's layout measures, section titles and the help shown beside its rows.
namespace AIProfileFormText {

// Every labelled row puts its label in a right-aligned column this wide, then its control.
inline constexpr int labelColumnWidth = 132;
// Warning and caption lines start where the controls of labelled rows start.
inline constexpr int controlIndent = 140;
// A section's title line sits this far above its first row; rows are this far apart.
inline constexpr int sectionTitleSpacing = 10;
inline constexpr int rowSpacing = 8;

// Section titles as written; the editor shows them upper-cased.
inline const QString profileSection = QStringLiteral("Profile");
inline const QString apiSection = QStringLiteral("API");
inline const QString runLimitsSection = QStringLiteral("Run limits");
inline const QString cliSettingsSection = QStringLiteral("CLI settings");
inline const QString apiSettingsSection = QStringLiteral("API settings");
inline const QString systemPromptSection = QStringLiteral("System prompt");

// The text shown on screen for a section title.
QString sectionTitleOnScreen(const QString &title);

// The help of a row's label, matched exactly (case and blanks count); none for any other label. The
// same text is the label's tooltip and the row's accessibility hint.
std::optional<QString> fieldHelp(const QString &label);

// Kept with the table although no row carries this label.
inline const QString literalAPIKeyLabel = QStringLiteral("API Key (literal)");

// The provider menu's texts for a backend: the menu row's title, the closed label's title, the
// subtitle both show, and the label's badge.
QString providerMenuTitle(AIBackend backend);
QString providerLabelTitle(AIBackend backend);
QString providerSubtitle(AIBackend backend);
QString providerBadge(AIBackend backend);
inline const QString providerPlaceholderTitle = QStringLiteral("Select your provider");
inline const QString providerPlaceholderSubtitle = QStringLiteral("Choose the AI backend for this profile");

// Placeholders of the general rows.
QString modelIDPlaceholder(AIBackend backend);
QString sessionIDPlaceholder(AIBackend backend);
QString timeoutPlaceholder(AIBackend backend);
// "Blank uses the larger of the global timeout and the <backend> backend default."
QString timeoutCaption(AIBackend backend);
// "System prompt and API options" or "System prompt and CLI options".
QString advancedSubtitle(AIBackend backend);
inline const QString executablePathPlaceholder = QStringLiteral("/usr/local/bin/claude");
inline const QString changeDirectoryPlaceholder = QStringLiteral("~/code/project");
inline const QString apiKeyEnvPlaceholder = QStringLiteral("OPENAI_API_KEY");
inline const QString apiKeyPlaceholder = QStringLiteral("sk-...");
inline const QString customURLPlaceholder = QStringLiteral("https://api.example.com/v1");
inline const QString storedAPIKeyOverlay = QStringLiteral("** Stored in Keychain **");
inline const QString storedAPIKeyValue = QStringLiteral("Stored in Keychain");
inline const QString apiUserCaption =
    QStringLiteral("Sent as the Chat Completions `user` field for OpenAI-compatible API profiles.");

// One line of a command-line backend's own options, in screen order.
struct OptionLine {
    enum class Kind { toggle, text, picker, warning, caption };
    Kind kind;
    // The row's label; empty for warning and caption lines.
    QString label;
    // The settings key it edits, or for a warning line the flag that shows it.
    QString key;
    // The placeholder of a text row, the message of a warning or caption line.
    QString text;
    // A picker's values after "Default".
    QStringList values;
    // The switch's own tooltip, where it has one.
    QString toggleToolTip;
    // A switch's value when its key is missing or unreadable.
    bool fallback = false;
};
// The lines of the backend's option rows; none for the HTTP backend.
const QList<OptionLine> &backendOptionLines(AIBackend backend);

} // namespace AIProfileFormText
