#pragma once

#include "Services/Sound/TriggerSound.h"

// One loaded sound. Repeated requests restart it rather than overlapping it.
class TriggerSoundPlayer {
public:
    virtual ~TriggerSoundPlayer() = default;
    virtual bool isPlaying() const = 0;
    virtual void stop() = 0;
    virtual void setPosition(double seconds) = 0;
    virtual void play() = 0;
};

// Gives the cached player of a sound, loaded on first use, or nullptr when it cannot be loaded.
// Used on the GUI thread only.
class TriggerSoundSource {
public:
    virtual ~TriggerSoundSource() = default;
    virtual TriggerSoundPlayer *sound(TriggerSound kind) = 0;

    // Stops the sound if it plays, rewinds it and plays it; nothing when it cannot be loaded.
    void play(TriggerSound kind)
    {
        TriggerSoundPlayer *player = sound(kind);
        if (!player)
            return;
        if (player->isPlaying())
            player->stop();
        player->setPosition(0);
        player->play();
    }
};
