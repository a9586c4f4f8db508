#pragma once

#include "Services/Sound/AIFFAudio.h"
#include "Services/Sound/TriggerSoundSource.h"

#include <QAudioDevice>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QMediaDevices;

// Loads the players of AIFF files on the default audio output, remembering the output between
// requests: it is looked up once, and again only after the system's outputs changed. A machine
// without an audio output then answers every later request at once, with no file read, no decoding
// and no device query; the file is read and decoded only once there is an output to play it on.
// GUI thread only.
class SoundOutputLoader final : public QObject {
public:
    // The default output, none when there is no audio output.
    using FindOutput = std::function<std::optional<QAudioDevice>()>;
    using Decode = std::function<Expected<AIFFAudio, AIFFError>(const QString &filePath)>;
    using MakePlayer = std::function<std::unique_ptr<TriggerSoundPlayer>(
        const QAudioDevice &output, const AIFFAudio &audio, double volume)>;

    // The system's default output, followed through its change notices; the AIFF reader; an
    // AudioSinkSoundPlayer.
    SoundOutputLoader();
    // With its parts given; outputsChanged() is then the caller's to call.
    SoundOutputLoader(FindOutput findOutput, Decode decode, MakePlayer makePlayer);
    ~SoundOutputLoader() override;

    // The player of the file at `filePath` at `volume`, or nullptr when there is no output or the
    // file cannot be read or played.
    std::unique_ptr<TriggerSoundPlayer> load(const QString &filePath, double volume);
    // The outputs changed: the next request looks the default output up again.
    void outputsChanged();

    // The module's loader, made at its first use.
    static SoundOutputLoader &shared();

private:
    FindOutput m_findOutput;
    Decode m_decode;
    MakePlayer m_makePlayer;
    std::unique_ptr<QMediaDevices> m_devices;
    // Looked up (and none found) or not looked up since the last change.
    std::optional<std::optional<QAudioDevice>> m_output;
};
