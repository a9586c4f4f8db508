/*
 * Turns AIFF bytes into interleaved float samples. read loads the file under the size limit and
 * hands the bytes to decode, which walks the chunks to find the first COMM and the first SSND,
 * checks the format fields, then converts the samples. The order matters: lengths taken from the
 * file are checked against the data present before samples are read or memory is reserved by them.
 * A failure returns an error and no partial audio.
 */
#include "Services/Sound/AIFFAudio.h"

#include <QFile>

#include <cmath>
#include <cstring>
#include <optional>

namespace {

constexpr int maximumChannels = 32;
constexpr double maximumSampleRate = 1'000'000;

AIFFError failure(AIFFError::Kind kind, const QString &message)
{
    return AIFFError{kind, message};
}

// Assembling the value by shifts makes it independent of the host's byte order and of the
// pointer's alignment.
quint32 bigEndian32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint16 bigEndian16(const uchar *p)
{
    return quint16((quint16(p[0]) << 8) | quint16(p[1]));
}

// The 80-bit IEEE 754 extended number of the COMM chunk: sign and 15-bit exponent, then a 64-bit
// mantissa with an explicit integer bit.
double extended80(const uchar *p)
{
    const int sign = (p[0] & 0x80) ? -1 : 1;
    const int exponent = ((p[0] & 0x7F) << 8) | p[1];
    quint64 mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = (mantissa << 8) | p[i];
    if (exponent == 0 && mantissa == 0)
        return 0;
    // This exponent marks infinity and NaN alike. The NaN returned fails the finite check in
    // decode, so either is refused as an unsupported rate.
    if (exponent == 0x7FFF)
        return std::nan("");
    // The mantissa is taken as a 64-bit integer whose top bit is worth 2^63, hence the extra 63.
    // For 44100 the exponent is 16398 and the mantissa 44100 × 2^48, so the power is 16398 - 16383
    // - 63 = -48.
    return sign * std::ldexp(double(mantissa), exponent - 16383 - 63);
}

// A view of a chunk's contents after its 8-byte header. It owns nothing and is valid only while
// the bytes given to decode live.
struct Chunk {
    const uchar *data;
    qint64 size;
};

} // namespace

Expected<AIFFAudio, AIFFError> AIFFAudio::read(const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return unexpected(
            failure(AIFFError::Kind::unreadableFile,
                    QStringLiteral("%1 could not be opened: %2").arg(filePath, file.errorString())));
    if (file.size() > maximumFileSize)
        return unexpected(
            failure(AIFFError::Kind::unreadableFile,
                    QStringLiteral("%1 is larger than %2 bytes").arg(filePath).arg(maximumFileSize)));
    // Asks for one byte over the limit, so a file that grew after the size check is still refused
    // by decode.
    const QByteArray bytes = file.read(maximumFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return unexpected(
            failure(AIFFError::Kind::unreadableFile,
                    QStringLiteral("%1 could not be read: %2").arg(filePath, file.errorString())));
    return decode(bytes);
}

Expected<AIFFAudio, AIFFError> AIFFAudio::decode(const QByteArray &bytes)
{
    if (bytes.size() > maximumFileSize)
        return unexpected(
            failure(AIFFError::Kind::unreadableFile, QStringLiteral("The sound is too large.")));
    const auto *begin = reinterpret_cast<const uchar *>(bytes.constData());
    const qint64 length = bytes.size();
    if (length < 12 || std::memcmp(begin, "FORM", 4) != 0)
        return unexpected(failure(AIFFError::Kind::notAIFF, QStringLiteral("No FORM container.")));
    const bool isCompressedForm = std::memcmp(begin + 8, "AIFC", 4) == 0;
    if (!isCompressedForm && std::memcmp(begin + 8, "AIFF", 4) != 0)
        return unexpected(
            failure(AIFFError::Kind::notAIFF, QStringLiteral("The FORM is not AIFF or AIFF-C.")));
    // A container that claims less than the file holds ends where it says.
    const qint64 formEnd = std::min<qint64>(length, 8 + qint64(bigEndian32(begin + 4)));

    std::optional<Chunk> common;
    std::optional<Chunk> soundData;
    // The first 12 bytes are FORM, its size and its type. A rest of fewer than 8 bytes cannot hold
    // a chunk header and is ignored. A 5-byte chunk advances the offset by 8 + 5 + 1 = 14.
    for (qint64 offset = 12; offset + 8 <= formEnd;) {
        const uchar *header = begin + offset;
        const qint64 size = bigEndian32(header + 4);
        if (offset + 8 + size > formEnd)
            return unexpected(
                failure(AIFFError::Kind::truncated,
                        QStringLiteral("The %1 chunk runs past the end of the file.")
                            .arg(QString::fromLatin1(reinterpret_cast<const char *>(header), 4))));
        const Chunk chunk{header + 8, size};
        if (std::memcmp(header, "COMM", 4) == 0 && !common)
            common = chunk;
        else if (std::memcmp(header, "SSND", 4) == 0 && !soundData)
            soundData = chunk;
        // Chunks are padded to an even length.
        offset += 8 + size + (size & 1);
    }
    if (!common || !soundData)
        return unexpected(failure(AIFFError::Kind::missingChunk, common ? QStringLiteral("No SSND chunk.")
                                                                        : QStringLiteral("No COMM chunk.")));
    // COMM needs 2 bytes for channels, 4 for frames, 2 for sample size and 10 for the rate, 18 in
    // all; AIFF-C adds a 4-byte compression code. SSND begins with a 4-byte offset and a 4-byte
    // block size.
    if (common->size < (isCompressedForm ? 22 : 18) || soundData->size < 8)
        return unexpected(
            failure(AIFFError::Kind::truncated, QStringLiteral("The COMM or SSND chunk is too short.")));

    const int channels = bigEndian16(common->data);
    const quint32 frames = bigEndian32(common->data + 2);
    // Read as signed, so 0xFFFF becomes -1 and fails the range check.
    const int bits = qint16(bigEndian16(common->data + 6));
    const double rate = extended80(common->data + 8);
    bool littleEndian = false;
    if (isCompressedForm) {
        const auto compression = QByteArray(reinterpret_cast<const char *>(common->data + 18), 4);
        if (compression == "sowt")
            littleEndian = true;
        else if (compression != "NONE")
            return unexpected(failure(
                AIFFError::Kind::unsupportedFormat,
                QStringLiteral("Compression %1 is not supported.").arg(QString::fromLatin1(compression))));
    }
    if (channels < 1 || channels > maximumChannels)
        return unexpected(failure(AIFFError::Kind::unsupportedFormat,
                                  QStringLiteral("%1 channels are not supported.").arg(channels)));
    if (bits < 1 || bits > 32)
        return unexpected(failure(AIFFError::Kind::unsupportedFormat,
                                  QStringLiteral("%1-bit samples are not supported.").arg(bits)));
    if (!std::isfinite(rate) || rate < 1 || rate > maximumSampleRate)
        return unexpected(failure(AIFFError::Kind::unsupportedFormat,
                                  QStringLiteral("A sample rate of %1 is not supported.").arg(rate)));

    const qint64 dataOffset = bigEndian32(soundData->data);
    const int bytesPerSample = (bits + 7) / 8;
    // The 64-bit products cannot overflow: fewer than 2^32 frames, at most 32 channels and at most
    // 4 bytes stay below 2^39. Comparing them with the chunk size also limits the later allocation
    // to samples really present.
    const qint64 sampleCount = qint64(frames) * channels;
    const qint64 needed = sampleCount * bytesPerSample;
    if (8 + dataOffset + needed > soundData->size)
        return unexpected(failure(AIFFError::Kind::truncated,
                                  QStringLiteral("The file holds fewer samples than its COMM chunk says.")));

    AIFFAudio audio;
    audio.channelCount = channels;
    audio.sampleRate = rate;
    audio.bitsPerSample = bits;
    audio.samples.resize(size_t(sampleCount));
    const uchar *sample = soundData->data + 8 + dataOffset;
    // Samples are left-justified in their bytes; the full width gives the scale.
    const double scale = 1.0 / double(1ull << (bytesPerSample * 8 - 1));
    for (qint64 i = 0; i < sampleCount; ++i, sample += bytesPerSample) {
        quint32 value = 0;
        for (int b = 0; b < bytesPerSample; ++b) {
            const uchar byte = littleEndian ? sample[bytesPerSample - 1 - b] : sample[b];
            value = (value << 8) | byte;
        }
        // Sign-extend from the sample's width.
        const int shift = 32 - bytesPerSample * 8;
        // Moving the sample's top bit up to bit 31 and back spreads its sign. The 16-bit bytes 80
        // 00 give 0x8000, then -32768, which the scale of 1/32768 turns into -1; 7F FF ends just
        // under 1.
        const qint32 signedValue = qint32(value << shift) >> shift;
        audio.samples[size_t(i)] = float(signedValue * scale);
    }
    return audio;
}
