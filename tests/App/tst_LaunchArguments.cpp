/*
 * Checks two decisions taken from the command line and environment at launch: which argument is
 * the app link, and whether to prefer X11 over Wayland. Both functions get everything as
 * parameters, so the tables describe whole sessions without touching the real environment. Each
 * test reads its rows from the matching _data function.
 */
#include "App/LaunchArguments.h"

#include <QTest>

class tst_LaunchArguments : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theFirstAppLinkIsTheLink_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("link");
        const QString run = QStringLiteral("vellumcraft://run/6F9619FF-8B86-D011-B42D-00C04FC964FF");
        // An empty string in the link column stands for "no link"; the test turns it into
        // std::nullopt before comparing.
        QTest::newRow("none") << QStringList{QStringLiteral("vellumcraft")} << QString();
        QTest::newRow("only the link") << QStringList{QStringLiteral("vellumcraft"), run} << run;
        QTest::newRow("other arguments ignored")
            << QStringList{QStringLiteral("vellumcraft"), QStringLiteral("--verbose"), run,
                           QStringLiteral("x")}
            << run;
        QTest::newRow("first of two")
            << QStringList{QStringLiteral("vellumcraft"), run, QStringLiteral("vellumcraft:b")} << run;
        // The scheme matches in any case, but the link is returned as typed, not lowercased.
        QTest::newRow("scheme in capitals")
            << QStringList{QStringLiteral("vellumcraft"), QStringLiteral("VellumCraft:x")}
            << QStringLiteral("VellumCraft:x");
        // The first argument is the program's own name and is skipped, even when it looks like a
        // link.
        QTest::newRow("program name is not a link")
            << QStringList{QStringLiteral("vellumcraft:odd-program-name")} << QString();
        QTest::newRow("other scheme")
            << QStringList{QStringLiteral("vellumcraft"), QStringLiteral("https://x")} << QString();
        // The scheme has to open the argument; finding it further in is not enough.
        QTest::newRow("scheme not at the start")
            << QStringList{QStringLiteral("vellumcraft"), QStringLiteral("xvellumcraft://run/1")}
            << QString();
    }
    void theFirstAppLinkIsTheLink()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, link);
        // Comparing optionals tells a missing link from an empty one: returning an empty string
        // for "none" would fail.
        QCOMPARE(LaunchArguments::link(arguments), link.isEmpty() ? std::nullopt : std::optional(link));
    }

    void x11IsPreferredOnlyWhenBothSessionsExistAndNothingWasChosen_data()
    {
        QTest::addColumn<QByteArray>("platform");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("x11");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("prefersX11");
        const QStringList plain{QStringLiteral("vellumcraft")};
        // The one row that expects true: both displays are set, no platform is named and no option
        // is given. Each later row changes one of these conditions and must give false.
        QTest::newRow("Wayland with XWayland")
            << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << plain << true;
        QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray(":0") << plain << false;
        QTest::newRow("Wayland only")
            << QByteArray() << QByteArray("wayland-0") << QByteArray() << plain << false;
        QTest::newRow("platform chosen in the environment")
            << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << plain << false;
        // The choice on the command line counts although the platform value from the environment
        // is empty.
        QTest::newRow("platform chosen on the command line")
            << QByteArray() << QByteArray("wayland-0") << QByteArray(":0")
            << QStringList{QStringLiteral("vellumcraft"), QStringLiteral("-platform"),
                           QStringLiteral("wayland")}
            << false;
        // Qt accepts its options with one dash or two, so both spellings must count as a choice.
        QTest::newRow("long form") << QByteArray() << QByteArray("wayland-0") << QByteArray(":0")
                                   << QStringList{QStringLiteral("vellumcraft"), QStringLiteral("--platform"),
                                                  QStringLiteral("wayland")}
                                   << false;
    }
    void x11IsPreferredOnlyWhenBothSessionsExistAndNothingWasChosen()
    {
        QFETCH(QByteArray, platform);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, x11);
        QFETCH(QStringList, arguments);
        QFETCH(bool, prefersX11);
        QCOMPARE(LaunchArguments::prefersX11(platform, wayland, x11, arguments), prefersX11);
    }
};

QTEST_GUILESS_MAIN(tst_LaunchArguments)
#include "tst_LaunchArguments.moc"
