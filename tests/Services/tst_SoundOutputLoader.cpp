// The sound loader's memory of the audio output: the output is looked up once and again only after
// the outputs change, and a file is read only once there is an output to play it on.
#include "Services/Sound/SoundOutputLoader.h"

#include "support/RecordingTriggerSounds.h"

#include <QTest>

namespace {

const QString startSound = QStringLiteral(VC_SOURCE_DIR "/resources/Sounds/trigger-start.aiff");

// A loader whose output comes and goes as the test says, counting its lookups and its decodes; its
// players write into `log`.
struct Fixture {
    bool hasOutput = false;
    int lookups = 0;
    QStringList decoded;
    QStringList log;
    SoundOutputLoader loader{
        [this]() -> std::optional<QAudioDevice> {
            ++lookups;
            return hasOutput ? std::optional<QAudioDevice>(QAudioDevice()) : std::nullopt;
        },
        [this](const QString &path) {
            decoded.append(path);
            return AIFFAudio::read(path);
        },
        [this](const QAudioDevice &, const AIFFAudio &audio, double) {
            return std::make_unique<RecordingTriggerSounds::Player>(log, QString::number(audio.frameCount()));
        }};
};

} // namespace

class tst_SoundOutputLoader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without an output, requests after the first neither look for one nor read the file, until
    // the outputs change; an output found then plays the sound, read once.
    void aMissingOutputIsRememberedUntilTheOutputsChange()
    {
        Fixture f;
        for (int request = 0; request < 5; ++request)
            QVERIFY(!f.loader.load(startSound, 0.85));
        QCOMPARE(f.lookups, 1);
        QVERIFY(f.decoded.isEmpty());

        f.loader.outputsChanged();
        QVERIFY(!f.loader.load(startSound, 0.85));
        QCOMPARE(f.lookups, 2);
        QVERIFY(f.decoded.isEmpty());

        f.hasOutput = true;
        QVERIFY(!f.loader.load(startSound, 0.85)); // not looked for again before a change
        f.loader.outputsChanged();
        const std::unique_ptr<TriggerSoundPlayer> player = f.loader.load(startSound, 0.85);
        QVERIFY(player);
        QCOMPARE(f.lookups, 3);
        QCOMPARE(f.decoded, QStringList{startSound});
        player->play();
        QCOMPARE(f.log.size(), 1);
        QVERIFY(f.log.first().endsWith(QStringLiteral(" play")));
        QVERIFY(!f.log.first().startsWith(u'0')); // the file's frames, decoded
    }

    // An output that goes away is noticed at the next change, as one that comes.
    void anOutputThatGoesIsForgottenAtTheChange()
    {
        Fixture f;
        f.hasOutput = true;
        QVERIFY(f.loader.load(startSound, 0.85));
        f.hasOutput = false;
        f.loader.outputsChanged();
        QVERIFY(!f.loader.load(startSound, 0.85));
        QVERIFY(!f.loader.load(startSound, 0.85));
        QCOMPARE(f.lookups, 2);
        QCOMPARE(f.decoded.size(), 1);
    }

    void anUnreadableFileGivesNoPlayer()
    {
        Fixture f;
        f.hasOutput = true;
        QVERIFY(!f.loader.load(QStringLiteral(VC_SOURCE_DIR "/resources/Sounds/missing.aiff"), 0.85));
        QVERIFY(f.log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_SoundOutputLoader)
#include "tst_SoundOutputLoader.moc"
