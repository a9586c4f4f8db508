#pragma once

#include "Services/Sound/AIFFAudio.h"
#include "Services/Sound/TriggerSoundSource.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>

#include <memory>

class QAudioDevice;
class QAudioSink;

// One short sound decoded into memory and played through its own audio sink on the default
// output. Playing again while it plays restarts it. GUI thread only.
class AudioSinkSoundPlayer final : public QObject, public TriggerSoundPlayer {
public:
    // The sound of an AIFF file at `volume` (0…1), or nullptr when the file cannot be read or there
    // is no audio output (the caller then tries again next time; a missing output is remembered
    // until the outputs change, see SoundOutputLoader).
    static std::unique_ptr<TriggerSoundPlayer> load(const QString &filePath, double volume);

    AudioSinkSoundPlayer(const QAudioDevice &device, const QAudioFormat &format, const QByteArray &pcm,
                         double volume);
    ~AudioSinkSoundPlayer() override;

    bool isPlaying() const override;
    void stop() override;
    void setPosition(double seconds) override;
    void play() override;

    // The samples in `format`: channels mapped (mono spread, several mixed down), the rate changed
    // by linear interpolation, written in the format's sample type.
    static QByteArray convert(const AIFFAudio &audio, const QAudioFormat &format);

private:
    QAudioFormat m_format;
    QByteArray m_pcm;
    QBuffer m_buffer;
    std::unique_ptr<QAudioSink> m_sink;
    qint64 m_position = 0;
};
