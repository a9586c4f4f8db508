#pragma once

#include "Services/Sound/TriggerSoundService.h"

#include <QString>

// The audio output player lives in a module of its own, vellumcraft-sound in the program's private library
// folder, opened when the first sound plays: Qt Multimedia and the audio libraries under it would otherwise
// be loaded at every launch, while many launches never play a sound.
namespace SoundPlayerModule {

// What the module exports under `entryName`: the player of the AIFF file at `filePath`, owned by
// the caller, or nullptr (see AudioSinkSoundPlayer::load).
using Entry = TriggerSoundPlayer *(const QString &filePath, double volume);
inline constexpr char entryName[] = "vellumcraftLoadSoundPlayer";

// <program folder>/../lib/vellumcraft/vellumcraft-sound, as installed and as the build tree lays it out (the
// suffix is added when it is opened).
QString defaultFilePath();

// A player factory that opens the module at `modulePath` on its first call and keeps it open. When
// the module cannot be opened, it logs why once and gives nullptr from then on, so sounds are
// skipped. GUI thread only, as the sound service.
TriggerSoundService::PlayerFactory playerFactory(QString modulePath = defaultFilePath());

} // namespace SoundPlayerModule
