/*
 * Checks which file a trigger's sound is loaded from, which steps its player is sent, and what
 * happens when a file, an audio output or the sound module is absent. Three cases place files in a
 * scratch folder and give the service a loader that records its requests and returns recording
 * players, so they compare two lists and need no audio. The last three use the real module loader
 * with the resources of the source tree; two of those look at whether the machine has an audio
 * output.
 */
#include "Services/Sound/SoundPlayerModule.h"
#include "Services/Sound/TriggerSoundService.h"
#include "support/RecordingTriggerSounds.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The service over a scratch resource folder. It loads each sound as a recording player named for
// its file, so `log` holds "<file> <step>" lines in order; files in `unloadable` do not load.
struct Fixture {
    // Declared before `service`, whose initializer reads its path. The lists the loader writes to
    // also come first, so they outlive the service and its players.
    QTemporaryDir resources;
    QStringList log;
    // Path relative to the resource folder, and volume, of each load asked for. A load that fails
    // is listed too, because the entry is appended before `unloadable` is looked at.
    QList<QPair<QString, double>> loads;
    // Matched by bare file name, so an entry applies in "Sounds" and at the top alike.
    QStringList unloadable;
    // The loader reads `unloadable` when a sound is asked for, so a test can change it between two
    // calls.
    TriggerSoundService service{resources.path(), [this](const QString &path, double volume) {
                                    loads.append({QDir(resources.path()).relativeFilePath(path), volume});
                                    std::unique_ptr<TriggerSoundPlayer> player;
                                    const QFileInfo file(path);
                                    if (!unloadable.contains(file.fileName()))
                                        player = std::make_unique<RecordingTriggerSounds::Player>(
                                            log, file.baseName());
                                    // A null player is how the loader says that the file did not
                                    // load.
                                    return player;
                                }};

    // Creates an empty file. Its presence is enough, since the recording player is given a name
    // and no content.
    void place(const QString &relative) const
    {
        QDir().mkpath(QFileInfo(resources.filePath(relative)).path());
        QFile file(resources.filePath(relative));
        if (!file.open(QIODevice::WriteOnly))
            qWarning("cannot write %s", qPrintable(relative));
    }
};

} // namespace

class tst_TriggerSoundService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resourceNames()
    {
        QCOMPARE(TriggerSoundService::resourceName(TriggerSound::started), QStringLiteral("trigger-start"));
        QCOMPARE(TriggerSoundService::resourceName(TriggerSound::completed),
                 QStringLiteral("trigger-complete"));
        QCOMPARE(TriggerSoundService::resourceName(TriggerSound::errored), QStringLiteral("trigger-error"));
        // With the test program in /x/bin, cleanPath folds the ".." and the folder lies under
        // /x/share.
        QCOMPARE(TriggerSoundService::defaultResourceFolder(),
                 QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                 QStringLiteral("/../share/vellumcraft")));
    }

    // The start sound lies in both places and the error sound only at the top. Two loads in total
    // show that the top copy of the start sound is not tried as well.
    void soundsFolderComesBeforeTheTop()
    {
        Fixture f;
        f.place(QStringLiteral("Sounds/trigger-start.aiff"));
        f.place(QStringLiteral("trigger-start.aiff"));
        f.place(QStringLiteral("trigger-error.aiff"));
        QVERIFY(f.service.sound(TriggerSound::started));
        QVERIFY(f.service.sound(TriggerSound::errored));
        QCOMPARE(f.loads, (QList<QPair<QString, double>>{{QStringLiteral("Sounds/trigger-start.aiff"), 0.85},
                                                         {QStringLiteral("trigger-error.aiff"), 0.85}}));
    }

    void missingOrBrokenSoundsAreSilentAndLookedForAgain()
    {
        Fixture f;
        f.service.play(TriggerSound::completed);
        QVERIFY(!f.service.sound(TriggerSound::completed));
        // Without a file the loader is not even called.
        QVERIFY(f.loads.isEmpty());

        f.place(QStringLiteral("Sounds/trigger-complete.aiff"));
        f.unloadable.append(QStringLiteral("trigger-complete.aiff"));
        QVERIFY(!f.service.sound(TriggerSound::completed));
        f.service.play(TriggerSound::completed);
        // sound() and play() each tried to load, so a failure is not remembered.
        QCOMPARE(f.loads.size(), 2);
        QVERIFY(f.log.isEmpty());

        f.unloadable.clear();
        f.service.play(TriggerSound::completed);
        // The same service finds the sound once it loads, and rewinds before playing.
        QCOMPARE(f.log, QStringList({"trigger-complete position 0", "trigger-complete play"}));
    }

    // A repeat stops the running player, rewinds it and plays again. The start sound has its own
    // player, so the log shows no stop for the error sound when it begins.
    void repeatRestartsAndOtherSoundsOverlap()
    {
        Fixture f;
        f.place(QStringLiteral("Sounds/trigger-error.aiff"));
        f.place(QStringLiteral("Sounds/trigger-start.aiff"));
        f.service.play(TriggerSound::errored);
        f.service.play(TriggerSound::errored);
        f.service.play(TriggerSound::started);
        QCOMPARE(f.log, QStringList({"trigger-error position 0", "trigger-error play", "trigger-error stop",
                                     "trigger-error position 0", "trigger-error play",
                                     "trigger-start position 0", "trigger-start play"}));
        // Loaded once each, and the same player every time.
        QCOMPARE(f.loads.size(), 2);
        QCOMPARE(f.service.sound(TriggerSound::errored), f.service.sound(TriggerSound::errored));
        QVERIFY(f.service.sound(TriggerSound::errored)->isPlaying());
        QVERIFY(f.service.sound(TriggerSound::started)->isPlaying());
    }

    void realPlayerWithoutAnAudioDeviceIsSilence()
    {
        // With an output the real player would load, and the null results below would not hold.
        if (!QMediaDevices::defaultAudioOutput().isNull())
            QSKIP("this machine has an audio output");
        TriggerSoundService service(QStringLiteral(VC_SOURCE_DIR "/resources"),
                                    SoundPlayerModule::playerFactory(QStringLiteral(VC_SOUND_MODULE)));
        // The file is found, so the missing player below comes from the missing device.
        QVERIFY(!service.resourcePath(TriggerSound::started).isEmpty());
        QVERIFY(!service.sound(TriggerSound::started));
        service.play(TriggerSound::started);
        QVERIFY(!service.sound(TriggerSound::started));
    }

    void theSoundModuleOpensQuietlyAndGivesPlayers()
    {
        // Set before the module is loaded, so that a warning about sound given while it opens
        // fails the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("sound")));
        // Named as the program names it, without the suffix.
        const auto load = SoundPlayerModule::playerFactory(QFileInfo(QStringLiteral(VC_SOUND_MODULE)).path() +
                                                           QStringLiteral("/vellumcraft-sound"));
        QVERIFY(!load(QStringLiteral(VC_SOURCE_DIR "/resources/Sounds/missing.aiff"), 0.85));
        const bool hasOutput = !QMediaDevices::defaultAudioOutput().isNull();
        const auto player = load(QStringLiteral(VC_SOURCE_DIR "/resources/Sounds/trigger-start.aiff"), 0.85);
        // The missing file gives no player on any machine; this existing one gives a player
        // exactly when there is an output.
        QCOMPARE(bool(player), hasOutput);
    }

    // Without the module every sound is skipped: one log line, however many sounds are asked for.
    void aMissingSoundModuleSkipsSoundsWithOneLogLine()
    {
        TriggerSoundService service(
            QStringLiteral(VC_SOURCE_DIR "/resources"),
            SoundPlayerModule::playerFactory(
                QDir(QDir::tempPath()).filePath(QStringLiteral("absent/vellumcraft-sound"))));
        // One matching warning is swallowed here. A second one meets failOnWarning below and fails
        // the test, and so does the absence of the first.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("sound module could not be loaded")));
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
        // Four kinds, asked for twice each, make eight requests for the one expected line. The
        // start sound comes twice to cover a repeated kind.
        for (const TriggerSound kind :
             {TriggerSound::started, TriggerSound::completed, TriggerSound::errored, TriggerSound::started}) {
            service.play(kind);
            QVERIFY(!service.sound(kind));
        }
    }
};

QTEST_GUILESS_MAIN(tst_TriggerSoundService)
#include "tst_TriggerSoundService.moc"
