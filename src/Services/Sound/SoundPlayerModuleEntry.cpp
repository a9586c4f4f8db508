#include "Services/Sound/AudioSinkSoundPlayer.h"
#include "Services/Sound/SoundPlayerModule.h"

// The one function of the vellumcraft-sound module; its type is checked against the loader's.
extern "C" Q_DECL_EXPORT TriggerSoundPlayer *vellumcraftLoadSoundPlayer(const QString &filePath,
                                                                        double volume)
{
    static_assert(std::is_same_v<decltype(vellumcraftLoadSoundPlayer), SoundPlayerModule::Entry>);
    return AudioSinkSoundPlayer::load(filePath, volume).release();
}
