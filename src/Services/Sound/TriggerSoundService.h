#pragma once

#include "Services/Sound/TriggerSoundSource.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

// Plays the start, completion and error sounds of runs. Each sound is loaded from the resource
// folder on first use and kept; a sound that cannot be found or loaded is looked for again on the
// next request. Playing a sound that still plays restarts it; different sounds may overlap.
// GUI thread only.
class TriggerSoundService final : public TriggerSoundSource {
public:
    // Loads the sound file at `filePath` at `volume`; nullptr when it cannot.
    using PlayerFactory =
        std::function<std::unique_ptr<TriggerSoundPlayer>(const QString &filePath, double volume)>;

    static constexpr double volume = 0.85;

    // Looks in `resourceFolder` (see defaultResourceFolder()) and loads with `loadPlayer` (by default
    // through the audio output, in the sound module opened on first use).
    explicit TriggerSoundService(QString resourceFolder = defaultResourceFolder(),
                                 PlayerFactory loadPlayer = defaultPlayerFactory());
    ~TriggerSoundService() override;

    // "trigger-start", "trigger-complete", "trigger-error".
    static QString resourceName(TriggerSound kind);
    // The installed data folder beside the program: <program folder>/../share/vellumcraft.
    static QString defaultResourceFolder();
    static PlayerFactory defaultPlayerFactory();

    // The file of a sound: "Sounds/<name>.aiff" in the resource folder, else "<name>.aiff" at its top;
    // empty when neither exists.
    QString resourcePath(TriggerSound kind) const;

    TriggerSoundPlayer *sound(TriggerSound kind) override;

private:
    QString m_resourceFolder;
    PlayerFactory m_loadPlayer;
    std::map<TriggerSound, std::unique_ptr<TriggerSoundPlayer>> m_sounds;
};
