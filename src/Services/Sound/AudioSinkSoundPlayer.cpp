/*
 * Plays PCM that was converted in full beforehand: convert resamples and remixes the decoded
 * audio, the constructor wraps the result in m_buffer, and play lets the sink pull from it.
 * setPosition only records a byte offset that play applies, so a position set during playback
 * waits for the next play and stays in force for later ones.
 */
#include "Services/Sound/AudioSinkSoundPlayer.h"

#include "Services/Sound/SoundOutputLoader.h"

#include <QAudioDevice>
#include <QAudioSink>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

void writeSample(char *out, QAudioFormat::SampleFormat format, float value)
{
    const float v = std::clamp(value, -1.0f, 1.0f);
    switch (format) {
    case QAudioFormat::UInt8: {
        const auto sample = quint8(std::lround(v * 127.0f) + 128);
        std::memcpy(out, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Int16: {
        const auto sample = qint16(std::lround(v * 32767.0f));
        std::memcpy(out, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Int32: {
        // As a float, 2147483647 rounds up to 2147483648, which is out of range at full scale; a
        // double holds it exactly.
        const auto sample = qint32(std::llround(double(v) * 2147483647.0));
        std::memcpy(out, &sample, sizeof sample);
        break;
    }
    case QAudioFormat::Float:
        std::memcpy(out, &v, sizeof v);
        break;
    default:
        break;
    }
}

} // namespace

std::unique_ptr<TriggerSoundPlayer> AudioSinkSoundPlayer::load(const QString &filePath, double volume)
{
    return SoundOutputLoader::shared().load(filePath, volume);
}

AudioSinkSoundPlayer::AudioSinkSoundPlayer(const QAudioDevice &device, const QAudioFormat &format,
                                           const QByteArray &pcm, double volume)
    : m_format(format), m_pcm(pcm), m_sink(std::make_unique<QAudioSink>(device, format))
{
    m_buffer.setData(m_pcm);
    m_buffer.open(QIODevice::ReadOnly);
    m_sink->setVolume(volume);
}

AudioSinkSoundPlayer::~AudioSinkSoundPlayer()
{
    // Ends the pulling from m_buffer first; the sink, declared after the buffer, is then also
    // destroyed before it.
    m_sink->stop();
}

bool AudioSinkSoundPlayer::isPlaying() const
{
    // A sink that runs out of data goes idle, not stopped, so a finished sound counts as not
    // playing.
    return m_sink->state() == QAudio::ActiveState;
}

void AudioSinkSoundPlayer::stop()
{
    m_sink->stop();
}

void AudioSinkSoundPlayer::setPosition(double seconds)
{
    const qint64 frame = qint64(std::max(0.0, seconds) * m_format.sampleRate());
    // Counting whole frames keeps the channels aligned: 0.5 s of stereo Int16 at 44100 Hz is 22050
    // frames of 4 bytes, offset 88200. Times past the end give the end.
    m_position = std::min<qint64>(frame * m_format.bytesPerFrame(), m_pcm.size());
}

void AudioSinkSoundPlayer::play()
{
    if (m_sink->state() != QAudio::StoppedState)
        m_sink->stop();
    m_buffer.seek(m_position);
    m_sink->start(&m_buffer);
}

QByteArray AudioSinkSoundPlayer::convert(const AIFFAudio &audio, const QAudioFormat &format)
{
    const int inChannels = audio.channelCount;
    const int outChannels = format.channelCount();
    const qint64 inFrames = audio.frameCount();
    const int bytesPerSample = format.bytesPerSample();
    if (inChannels < 1 || outChannels < 1 || inFrames < 1 || audio.sampleRate <= 0 ||
        format.sampleRate() <= 0 || bytesPerSample < 1)
        return QByteArray();

    const double step = audio.sampleRate / format.sampleRate();
    // Counts the output positions up to the last input frame: 5 frames at step 2 give 4 / 2 + 1 =
    // 3, at positions 0, 2 and 4.
    const qint64 outFrames = qint64(std::floor(double(inFrames - 1) / step)) + 1;
    QByteArray pcm(outFrames * outChannels * bytesPerSample, Qt::Uninitialized);
    char *out = pcm.data();
    const float *in = audio.samples.data();
    // Averages only for mono output. Otherwise the input channels are reused in turn, so mono
    // feeds both sides of a stereo output.
    auto at = [&](qint64 frame, int channel) {
        if (outChannels == 1 && inChannels > 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += in[frame * inChannels + c];
            return sum / float(inChannels);
        }
        return in[frame * inChannels + channel % inChannels];
    };
    for (qint64 frame = 0; frame < outFrames; ++frame) {
        const double position = double(frame) * step;
        const qint64 first = std::min<qint64>(qint64(position), inFrames - 1);
        // The last frame has no successor and is blended with itself.
        const qint64 second = std::min<qint64>(first + 1, inFrames - 1);
        const auto weight = float(position - double(first));
        for (int channel = 0; channel < outChannels; ++channel) {
            const float value = at(first, channel) * (1.0f - weight) + at(second, channel) * weight;
            writeSample(out, format.sampleFormat(), value);
            out += bytesPerSample;
        }
    }
    return pcm;
}
