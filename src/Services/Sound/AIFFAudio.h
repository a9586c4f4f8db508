#pragma once

#include "Utilities/Expected.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Why an AIFF file could not be read.
struct AIFFError {
    enum class Kind {
        unreadableFile,    // the file could not be opened or read, or is too large
        notAIFF,           // no FORM container of type AIFF or AIFC
        missingChunk,      // no COMM or no SSND chunk
        unsupportedFormat, // compressed, or channels, sample size or rate out of range
        truncated,         // a chunk or the sample data runs past the end of the file
    };

    Kind kind;
    QString message;
};

// Uncompressed PCM audio read from an AIFF (or uncompressed AIFF-C) file: FORM container, COMM
// chunk with its 80-bit sample rate, SSND chunk with big-endian samples (little-endian for
// AIFF-C "sowt"). Samples are kept as floats in -1…1, frames interleaved.
struct AIFFAudio {
    // Larger files are refused rather than read whole.
    static constexpr qint64 maximumFileSize = 32 * 1024 * 1024;

    int channelCount = 0;
    double sampleRate = 0;
    int bitsPerSample = 0;
    std::vector<float> samples;

    qint64 frameCount() const { return channelCount > 0 ? qint64(samples.size()) / channelCount : 0; }
    double durationSeconds() const { return sampleRate > 0 ? double(frameCount()) / sampleRate : 0; }

    static Expected<AIFFAudio, AIFFError> decode(const QByteArray &bytes);
    static Expected<AIFFAudio, AIFFError> read(const QString &filePath);
};
