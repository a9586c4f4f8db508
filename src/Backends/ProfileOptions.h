#pragma once

#include "Models/AIProfile.h"

#include <QString>
#include <QStringList>

#include <optional>

// Readers of a profile's free-text tool options.
namespace ProfileOptions {

// The profile's setting; none when the key is missing.
std::optional<QString> setting(const AIProfile &profile, const QString &key);

// Appends `flag` and the trimmed value as two arguments, or nothing when the trimmed value is
// empty.
void appendFlagValue(const QString &flag, const std::optional<QString> &value, QStringList &arguments);

// Puts the values of a profile's settings on a tool's command line, each after its flag. A value,
// or an item of a list, that begins with "-" would be read by the tool as an option the profile did
// not choose: it is left out, and `refusals` gets a sentence naming the setting. Only the settings
// meant for extra flags ("*.additionalFlags") may add options.
class SettingArguments {
public:
    SettingArguments(const AIProfile &profile, QStringList &arguments, QStringList &refusals)
        : m_profile(profile), m_arguments(arguments), m_refusals(refusals)
    {
    }

    // `flag` and the setting's trimmed value; nothing for a blank or missing value.
    void value(const QString &flag, const QString &key);
    // The profile's model, as typed; nothing when it is empty.
    void model(const QString &flag);
    // `flag` once, then each item of the list as its own argument.
    void list(const QString &flag, const QString &key);
    // `flag` and the items joined with ",", as one argument.
    void joinedList(const QString &flag, const QString &key);
    // `flag` and a value computed from the setting `key` (which the refusal names).
    void computedValue(const QString &flag, const QString &key, const QString &value);

private:
    bool accepted(const QString &key, const QStringList &values);

    const AIProfile &m_profile;
    QStringList &m_arguments;
    QStringList &m_refusals;
};

// The sentence a refused value gets: the setting and the value that would read as an option.
QString optionValueRefusal(const QString &key, const QString &value);

// Items of a list option: split at white space and commas, with shell-like quoting.
QStringList parseListOption(const std::optional<QString> &text);
// Extra command-line flags: split at white space only, with shell-like quoting.
QStringList splitShellFlags(const std::optional<QString> &text);

} // namespace ProfileOptions
