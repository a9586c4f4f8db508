// A keyring that cannot be reached must read as an error, never as "no such item": the library
// key is only replaced when the keyring truly answers that there is none.
#include "Utilities/KeychainStore.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

class tst_KeychainUnavailable : public QObject {
    Q_OBJECT

    // libsecret keeps its bus connection for the life of the process, so each situation is
    // probed in a fresh child of this same executable.
    static QString probe(const QProcessEnvironment &environment)
    {
        QProcess child;
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")});
        if (!child.waitForFinished(20000))
            return QStringLiteral("probe did not finish");
        return QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    }

private Q_SLOTS:
    void noSessionBus()
    {
        QTemporaryDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
        environment.remove(QStringLiteral("DISPLAY"));
        QCOMPARE(probe(environment), QStringLiteral("read -25291 save -25291"));
    }

    void busWithoutSecretService()
    {
        QProcess bus;
        bus.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=" VC_SESSION_BUS_CONFIG), QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
        QVERIFY(bus.waitForReadyRead(10000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        QVERIFY(!address.isEmpty());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        QCOMPARE(probe(environment), QStringLiteral("read -25291 save -25291"));
        bus.terminate();
        bus.waitForFinished(5000);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) {
        KeychainStore &store = KeychainStore::system();
        const auto read =
            store.read(QStringLiteral("app.vellumcraft.Vellumcraft.test"), QStringLiteral("probe"));
        const auto save = store.save(QStringLiteral("x"), QStringLiteral("app.vellumcraft.Vellumcraft.test"),
                                     QStringLiteral("probe"), false);
        std::printf("read %d save %d\n", read ? 0 : read.error().status, save ? 0 : save.error().status);
        return 0;
    }
    tst_KeychainUnavailable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeychainUnavailable.moc"
