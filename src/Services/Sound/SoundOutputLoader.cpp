/*
 * Finds the output, decodes the file and builds the player, in that order, and gives up with
 * nullptr at the first step that fails. Only the output is remembered, so each load that has one
 * decodes its file again. The default constructor supplies the Qt-backed steps and the change
 * signal that clears the remembered output.
 */
#include "Services/Sound/SoundOutputLoader.h"

#include "Services/Sound/AudioSinkSoundPlayer.h"

#include <QMediaDevices>

#include <cmath>

namespace {

std::optional<QAudioDevice> defaultOutput()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    return device.isNull() ? std::nullopt : std::optional<QAudioDevice>(device);
}

std::unique_ptr<TriggerSoundPlayer> makeSinkPlayer(const QAudioDevice &output, const AIFFAudio &audio,
                                                   double volume)
{
    // Tries the file's own rate and channel count first, which spares convert most of its work;
    // otherwise the device's preferred format is used.
    QAudioFormat format;
    format.setSampleRate(int(std::lround(audio.sampleRate)));
    format.setChannelCount(audio.channelCount);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!output.isFormatSupported(format))
        format = output.preferredFormat();
    if (!format.isValid())
        return nullptr;
    return std::make_unique<AudioSinkSoundPlayer>(output, format,
                                                  AudioSinkSoundPlayer::convert(audio, format), volume);
}

} // namespace

SoundOutputLoader::SoundOutputLoader() : SoundOutputLoader(defaultOutput, &AIFFAudio::read, makeSinkPlayer)
{
    m_devices = std::make_unique<QMediaDevices>();
    connect(m_devices.get(), &QMediaDevices::audioOutputsChanged, this, &SoundOutputLoader::outputsChanged);
}

SoundOutputLoader::SoundOutputLoader(FindOutput findOutput, Decode decode, MakePlayer makePlayer)
    : m_findOutput(std::move(findOutput)), m_decode(std::move(decode)), m_makePlayer(std::move(makePlayer))
{
}

SoundOutputLoader::~SoundOutputLoader() = default;

std::unique_ptr<TriggerSoundPlayer> SoundOutputLoader::load(const QString &filePath, double volume)
{
    // The outer optional tells whether a lookup was made, the inner what it found, so a remembered
    // absence is not searched again.
    if (!m_output)
        m_output = m_findOutput();
    if (!*m_output)
        return nullptr;
    const auto audio = m_decode(filePath);
    if (!audio)
        return nullptr;
    return m_makePlayer(**m_output, *audio, volume);
}

void SoundOutputLoader::outputsChanged()
{
    // Clears the outer level; an empty inner one would mean no output.
    m_output.reset();
}

SoundOutputLoader &SoundOutputLoader::shared()
{
    // Never destroyed, as the module is never unloaded: the media backend under it may be gone at exit.
    static auto *loader = new SoundOutputLoader;
    return *loader;
}
