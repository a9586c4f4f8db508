/*
 * Checks the AIFF decoder against small files built in memory, the shipped sounds, and the
 * player's conversion to an output format. `Sound` holds the parts of one file, and its `bytes()`
 * joins them with the big-endian and chunk helpers. A test row starts from the valid default,
 * changes the few fields it is about, and states the samples or the error kind that must come out.
 */
#include "Services/Sound/AIFFAudio.h"
#include "Services/Sound/AudioSinkSoundPlayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

namespace {

// AIFF stores its numbers with the high byte first, whatever the byte order of the test machine.
QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray be16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The 80-bit extended form of a positive whole rate.
QByteArray extended(double rate)
{
    // Zero has no leading 1 bit to normalise. Its form is ten zero bytes, whereas the steps below
    // would give it a non-zero exponent field.
    if (rate == 0)
        return QByteArray(10, '\0');
    int exponent = 0;
    const double fraction = std::frexp(rate, &exponent); // rate = fraction * 2^exponent, fraction in [0.5, 1)
    // This format stores the leading 1 bit, so scaling a fraction of at least 0.5 by 2^64 puts
    // that bit on top. For 8000 the fraction is 0.9765625 and the mantissa begins with the byte
    // FA.
    const auto mantissa = quint64(std::ldexp(fraction, 64));
    // The format counts from a mantissa in [1, 2), twice the fraction from frexp, hence the -1;
    // 16383 is the bias. For 8000 the exponent is 13, giving 16395, or 400B in hex.
    QByteArray bytes = be16(quint16(exponent - 1 + 16383));
    QByteArray m(8, '\0');
    qToBigEndian(mantissa, m.data());
    return bytes + m;
}

// The size field leaves out the pad byte, which keeps the next chunk at an even offset. Three
// bytes of data give a size of 3 but take 12 bytes in all. `id` must have at least four
// characters.
QByteArray chunk(const char *id, const QByteArray &data)
{
    QByteArray bytes = QByteArray(id, 4) + be32(quint32(data.size())) + data;
    if (data.size() % 2)
        bytes += '\0';
    return bytes;
}

// The default is a valid mono file of two 16-bit frames at 8000 Hz, with the samples -1.0 and 0.5.
// No field is worked out from another, so a test can make the header contradict the data.
struct Sound {
    int channels = 1;
    quint32 frames = 2;
    int bits = 16;
    QByteArray rate = extended(8000);
    QByteArray samples = QByteArray::fromHex("80004000");
    QByteArray form = "AIFF";
    QByteArray compression = "NONE";
    QByteArray before; // chunks placed ahead of COMM
    bool withCommon = true;
    bool withSoundData = true;

    QByteArray bytes() const
    {
        // These fields take 2 + 4 + 2 + 10 = 18 bytes. AIFF-C adds the four-byte compression type
        // and an empty name's length byte, making 23, which `chunk` then pads.
        QByteArray common = be16(quint16(channels)) + be32(frames) + be16(quint16(bits)) + rate;
        if (form == "AIFC")
            common += compression + QByteArray("\x00", 1);
        QByteArray body = form + before;
        if (withCommon)
            body += chunk("COMM", common);
        // The two zero words are the offset and block size, so the samples start right after them.
        if (withSoundData)
            body += chunk("SSND", be32(0) + be32(0) + samples);
        // The outer size covers the form type and the chunks with their padding, but not its own
        // eight bytes. The default sound has a body of 50 bytes and a file of 58.
        return "FORM" + be32(quint32(body.size())) + body;
    }
};

} // namespace

class tst_AIFFAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs a slot ending in `_data` first, then the test of the same name once for each
    // row.
    void shippedSoundsDecode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("start") << "trigger-start";
        QTest::newRow("complete") << "trigger-complete";
        QTest::newRow("error") << "trigger-error";
    }
    void shippedSoundsDecode()
    {
        QFETCH(QString, name);
        const auto audio =
            AIFFAudio::read(QStringLiteral(VC_SOURCE_DIR "/resources/Sounds/%1.aiff").arg(name));
        // The conditional keeps `error()` from being called on a result that holds a sound.
        QVERIFY2(audio, audio ? "" : qPrintable(audio.error().message));
        QCOMPARE(audio->channelCount, 1);
        QCOMPARE(audio->sampleRate, 22050.0);
        QCOMPARE(audio->bitsPerSample, 16);
        QVERIFY(audio->durationSeconds() > 0.1 && audio->durationSeconds() < 0.5);
        const auto [low, high] = std::minmax_element(audio->samples.begin(), audio->samples.end());
        // The lower bound on the peak rejects a file that decodes to silence.
        QVERIFY(*low >= -1.0f && *high <= 1.0f && *high > 0.1f);
    }

    void samples_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QList<float>>("samples");

        Sound plain;
        QTest::newRow("16-bit") << plain.bytes() << 1 << QList<float>{-1.0f, 0.5f};
        Sound eight;
        eight.bits = 8;
        // Signed bytes: 80 is -128/128 and 7f is 127/128. Read as unsigned they would come out
        // near zero.
        eight.samples = QByteArray::fromHex("807f");
        QTest::newRow("8-bit signed") << eight.bytes() << 1 << QList<float>{-1.0f, 127.0f / 128};
        Sound wide;
        wide.bits = 24;
        // Full scale is 2^23, so c00000 is -4194304/8388608 = -0.5.
        wide.samples = QByteArray::fromHex("c00000400000");
        QTest::newRow("24-bit") << wide.bytes() << 1 << QList<float>{-0.5f, 0.5f};
        Sound widest;
        widest.bits = 32;
        widest.samples = QByteArray::fromHex("8000000040000000");
        QTest::newRow("32-bit") << widest.bytes() << 1 << QList<float>{-1.0f, 0.5f};
        Sound stereo;
        stereo.channels = 2;
        // A frame holds one sample for each channel, so the same four bytes are now one frame,
        // left sample first.
        stereo.frames = 1;
        QTest::newRow("stereo") << stereo.bytes() << 2 << QList<float>{-1.0f, 0.5f};
        Sound swapped;
        swapped.form = "AIFC";
        swapped.compression = "sowt";
        // `sowt` marks 16-bit samples with the low byte first; these are the default samples with
        // each pair of bytes swapped.
        swapped.samples = QByteArray::fromHex("00800040");
        QTest::newRow("AIFF-C little-endian") << swapped.bytes() << 1 << QList<float>{-1.0f, 0.5f};
        Sound padded;
        // Three bytes of data force a pad byte. A decoder that ignored it would look for COMM one
        // byte too early.
        padded.before = chunk("NAME", "odd");
        QTest::newRow("odd chunk before COMM") << padded.bytes() << 1 << QList<float>{-1.0f, 0.5f};
    }
    void samples()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, channels);
        QFETCH(QList<float>, samples);
        const auto audio = AIFFAudio::decode(file);
        QVERIFY2(audio, audio ? "" : qPrintable(audio.error().message));
        QCOMPARE(audio->channelCount, channels);
        QCOMPARE(audio->sampleRate, 8000.0);
        // The expected values are exact binary fractions, so no tolerance is needed.
        QCOMPARE(QList<float>(audio->samples.begin(), audio->samples.end()), samples);
    }

    void brokenFilesFailWithTheirReason_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<AIFFError::Kind>("kind");

        QTest::newRow("empty") << QByteArray() << AIFFError::Kind::notAIFF;
        // The length is given because the literal contains zero bytes, where a plain C string
        // would end.
        QTest::newRow("WAV") << QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16) << AIFFError::Kind::notAIFF;
        Sound other;
        other.form = "WAVE";
        QTest::newRow("other form") << other.bytes() << AIFFError::Kind::notAIFF;
        Sound noCommon;
        noCommon.withCommon = false;
        QTest::newRow("no COMM") << noCommon.bytes() << AIFFError::Kind::missingChunk;
        Sound noData;
        noData.withSoundData = false;
        QTest::newRow("no SSND") << noData.bytes() << AIFFError::Kind::missingChunk;
        Sound shortData;
        // Three frames need six bytes and the chunk holds four.
        shortData.frames = 3;
        QTest::newRow("fewer samples than said") << shortData.bytes() << AIFFError::Kind::truncated;
        // The sizes in the headers still describe the full file; only the last bytes are gone.
        QTest::newRow("cut in a chunk") << Sound().bytes().chopped(3) << AIFFError::Kind::truncated;
        Sound huge;
        // With 32 channels of two bytes this claims almost 2^38 bytes, more than a 32-bit size can
        // express.
        huge.frames = 0xFFFFFFFF;
        huge.channels = 32;
        QTest::newRow("absurd frame count") << huge.bytes() << AIFFError::Kind::truncated;
        Sound silent;
        silent.channels = 0;
        QTest::newRow("no channels") << silent.bytes() << AIFFError::Kind::unsupportedFormat;
        Sound noRate;
        noRate.rate = extended(0);
        QTest::newRow("rate 0") << noRate.bytes() << AIFFError::Kind::unsupportedFormat;
        Sound infinite;
        // An exponent of all ones with only the top mantissa bit set is infinity. It is spelled
        // out because `extended` handles finite rates only.
        infinite.rate = QByteArray::fromHex("7fff8000000000000000");
        QTest::newRow("infinite rate") << infinite.bytes() << AIFFError::Kind::unsupportedFormat;
        Sound tooWide;
        // Two 40-bit frames would also need more bytes than there are, so this row fixes which
        // reason wins: the format, not the length.
        tooWide.bits = 40;
        QTest::newRow("40-bit") << tooWide.bytes() << AIFFError::Kind::unsupportedFormat;
        Sound compressed;
        compressed.form = "AIFC";
        compressed.compression = "ulaw";
        QTest::newRow("compressed") << compressed.bytes() << AIFFError::Kind::unsupportedFormat;
    }
    void brokenFilesFailWithTheirReason()
    {
        QFETCH(QByteArray, file);
        QFETCH(AIFFError::Kind, kind);
        const auto audio = AIFFAudio::decode(file);
        QVERIFY(!audio);
        QCOMPARE(audio.error().kind, kind);
        QVERIFY(!audio.error().message.isEmpty());
    }

    void brokenFileOnDisk()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("broken.aiff"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One missing byte cuts into the last sample, and closing the file flushes the rest before
        // it is read back.
        file.write(Sound().bytes().chopped(1));
        file.close();
        QCOMPARE(AIFFAudio::read(path).error().kind, AIFFError::Kind::truncated);
        QCOMPARE(AIFFAudio::read(dir.filePath(QStringLiteral("missing.aiff"))).error().kind,
                 AIFFError::Kind::unreadableFile);
    }

    void conversionMapsChannelsRateAndSampleType()
    {
        AIFFAudio mono;
        mono.channelCount = 1;
        mono.sampleRate = 8000;
        mono.samples = {0.0f, 1.0f, -0.5f};
        QAudioFormat stereoFloat;
        stereoFloat.setChannelCount(2);
        stereoFloat.setSampleRate(16000);
        stereoFloat.setSampleFormat(QAudioFormat::Float);
        const QByteArray spread = AudioSinkSoundPlayer::convert(mono, stereoFloat);
        const auto *values = reinterpret_cast<const float *>(spread.constData());
        // Doubling the rate puts a midpoint between neighbours, 0.5 between 0 and 1 and 0.25
        // between 1 and -0.5, and each value goes to both channels. The output ends on the last
        // source frame, so three frames become five, not six.
        QCOMPARE(QList<float>(values, values + spread.size() / 4),
                 QList<float>({0.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.25f, 0.25f, -0.5f, -0.5f}));

        AIFFAudio stereo;
        stereo.channelCount = 2;
        stereo.sampleRate = 8000;
        stereo.samples = {1.0f, 0.0f, -1.0f, -1.0f};
        QAudioFormat monoBytes;
        monoBytes.setChannelCount(1);
        monoBytes.setSampleRate(8000);
        monoBytes.setSampleFormat(QAudioFormat::UInt8);
        // The channels are averaged to 0.5 and -1. Unsigned bytes centre on 128, and the result
        // fits a scale of 127: 0.5 gives 191.5, rounded to 192 (c0), and -1 gives 1.
        QCOMPARE(AudioSinkSoundPlayer::convert(stereo, monoBytes), QByteArray::fromHex("c001"));
    }
};

// Runs without a GUI application, so the tests need no display.
QTEST_GUILESS_MAIN(tst_AIFFAudio)
#include "tst_AIFFAudio.moc"
