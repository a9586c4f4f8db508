#pragma once

#include "Models/AIProfile.h"

#include <QStringList>

// What the profile editor tells before a run: the settings whose values the command-line tool
// would read as options, one sentence each, as the run would refuse them. Reads only the profile;
// callable on the GUI thread.
namespace CLISettingCheck {

QStringList refusedSettings(const AIProfile &profile);

} // namespace CLISettingCheck
