#include "Views/Style/Motion.h"
#include "Views/Style/Theme.h"
#include "Views/Style/linux/PortalDesktopAppearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

namespace {

// The Settings portal as xdg-desktop-portal serves it, on a bus connection of its own so every
// call really crosses the session bus. Older portals wrap the value of Read twice.
// Until every read the appearance asked of the portal has been answered and handled: each
// call's watcher is the appearance's child until then.
bool readsAnswered(const PortalDesktopAppearance &desktop)
{
    return desktop.findChildren<QDBusPendingCallWatcher *>().isEmpty();
}

class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    QHash<QString, QVariant> values;
    bool wrapTwice = true;

    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        values.insert(nameSpace + QLatin1Char('/') + key, value);
        Q_EMIT SettingChanged(nameSpace, key, QDBusVariant(value));
    }

public Q_SLOTS:
    // D-Bus exports only slots.
    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        const auto it = values.constFind(nameSpace + QLatin1Char('/') + key);
        if (it == values.constEnd()) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("no such key"));
            return {};
        }
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(*it))) : QDBusVariant(*it);
    }

Q_SIGNALS:
    void SettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);
};

const QString appearance = QStringLiteral("org.freedesktop.appearance");
const QString interface = QStringLiteral("org.gnome.desktop.interface");

} // namespace

class tst_DesktopAppearance : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePortalSettings> portal;
    QDBusConnection portalBus{QString()};

    void servePortal()
    {
        portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        QVERIFY(portalBus.isConnected());
        QVERIFY(
            portalBus.registerObject(QString::fromLatin1(PortalDesktopAppearance::objectPath), portal.get(),
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(portalBus.registerService(QString::fromLatin1(PortalDesktopAppearance::serviceName)));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDBusConnection::sessionBus().isConnected()); }

    void init() { portal = std::make_unique<FakePortalSettings>(); }

    void cleanup()
    {
        if (portalBus.isConnected()) {
            portalBus.unregisterService(QString::fromLatin1(PortalDesktopAppearance::serviceName));
            portalBus.unregisterObject(QString::fromLatin1(PortalDesktopAppearance::objectPath));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        portalBus = QDBusConnection(QString());
        portal.reset();
    }

    // First in the file, before anything in the process has used QDBusVariant: the subscription is
    // made while only the appearance itself knows the type, as at the application's start, and the
    // portal comes on the bus after it.
    void followsTheSchemeLiveBothWays()
    {
        PortalDesktopAppearance desktop(QDBusConnection::sessionBus());
        Theme theme;
        theme.setScheme(ColorScheme::light);
        theme.follow(desktop);
        servePortal();
        // The subscription learns the portal's owner from the bus a moment after it appears; until
        // then the bus's signals pass it by, so the portal says it again until it is heard.
        const auto heard = [&](uint value, ColorScheme scheme) {
            portal->change(appearance, QStringLiteral("color-scheme"), value);
            return theme.scheme() == scheme;
        };
        QTRY_VERIFY(heard(1u, ColorScheme::dark));
        QCOMPARE(Theme::schemeOf(QApplication::palette()), ColorScheme::dark);
        QTRY_VERIFY(heard(2u, ColorScheme::light));
        QCOMPARE(Theme::schemeOf(QApplication::palette()), ColorScheme::light);
    }

    void readsThePreferenceAtStart_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<bool>("wrapTwice");
        QTest::addColumn<int>("expected"); // -1 none, else ColorScheme
        QTest::newRow("prefer dark") << 1u << true << int(ColorScheme::dark);
        QTest::newRow("prefer light, newer portal") << 2u << false << int(ColorScheme::light);
        QTest::newRow("no preference") << 0u << true << -1;
        QTest::newRow("unknown number") << 7u << true << -1;
    }
    void readsThePreferenceAtStart()
    {
        QFETCH(uint, value);
        QFETCH(bool, wrapTwice);
        QFETCH(int, expected);
        portal->wrapTwice = wrapTwice;
        portal->values.insert(appearance + QStringLiteral("/color-scheme"), value);
        portal->values.insert(interface + QStringLiteral("/enable-animations"), true);
        servePortal();
        PortalDesktopAppearance desktop(QDBusConnection::sessionBus());
        QSignalSpy changed(&desktop, &DesktopAppearance::preferredColorSchemeChanged);
        if (expected < 0) {
            QTRY_VERIFY(readsAnswered(desktop));
            QVERIFY(!desktop.preferredColorScheme());
        } else {
            QTRY_COMPARE(desktop.preferredColorScheme(), std::optional(ColorScheme(expected)));
            QCOMPARE(changed.size(), 1);
        }
        QVERIFY(!desktop.reduceMotion());
    }

    void theThemeAndMotionFollowTheDesktop()
    {
        portal->values.insert(appearance + QStringLiteral("/color-scheme"), 2u);
        portal->values.insert(interface + QStringLiteral("/enable-animations"), true);
        servePortal();
        PortalDesktopAppearance desktop(QDBusConnection::sessionBus());
        Theme theme;
        theme.follow(desktop);
        Motion motion;
        motion.follow(desktop);
        QTRY_COMPARE(desktop.preferredColorScheme(), std::optional(ColorScheme::light));
        QCOMPARE(theme.scheme(), ColorScheme::light);

        portal->change(appearance, QStringLiteral("color-scheme"), 1u);
        QTRY_COMPARE(theme.scheme(), ColorScheme::dark);
        QCOMPARE(Theme::schemeOf(QApplication::palette()), ColorScheme::dark);

        QVERIFY(!motion.reduceMotion());
        portal->change(interface, QStringLiteral("enable-animations"), false);
        QTRY_VERIFY(motion.reduceMotion());
        portal->change(interface, QStringLiteral("enable-animations"), true);
        QTRY_VERIFY(!motion.reduceMotion());
    }

    // Either the portal's contrast or GNOME's high-contrast setting asks for stronger borders.
    void theThemeFollowsTheContrastSettings()
    {
        const QString accessibility = QStringLiteral("org.gnome.desktop.a11y.interface");
        portal->values.insert(appearance + QStringLiteral("/contrast"), 1u);
        servePortal();
        PortalDesktopAppearance desktop(QDBusConnection::sessionBus());
        Theme theme;
        theme.follow(desktop);
        QTRY_VERIFY(desktop.increasedContrast());
        QVERIFY(theme.increasedContrast());
        QSignalSpy changed(&theme, &Theme::increasedContrastChanged);

        // Signals of one connection arrive in order: a scheme change after the others marks that
        // they have all been handled.
        portal->change(accessibility, QStringLiteral("high-contrast"), true);
        portal->change(appearance, QStringLiteral("contrast"), 0u);
        portal->change(appearance, QStringLiteral("color-scheme"), 1u);
        QTRY_COMPARE(desktop.preferredColorScheme(), std::optional(ColorScheme::dark));
        QVERIFY(theme.increasedContrast());
        QCOMPARE(changed.size(), 0);
        portal->change(accessibility, QStringLiteral("high-contrast"), false);
        QTRY_VERIFY(!theme.increasedContrast());
        QCOMPARE(changed.size(), 1);
        // Values of the wrong type change nothing.
        portal->change(appearance, QStringLiteral("contrast"), QStringLiteral("1"));
        portal->change(accessibility, QStringLiteral("high-contrast"), 1u);
        portal->change(appearance, QStringLiteral("color-scheme"), 2u);
        QTRY_COMPARE(desktop.preferredColorScheme(), std::optional(ColorScheme::light));
        QVERIFY(!desktop.increasedContrast());
    }

    void settingsOfOtherKindsAreIgnored()
    {
        servePortal();
        PortalDesktopAppearance desktop(QDBusConnection::sessionBus());
        QTRY_VERIFY(readsAnswered(desktop));
        QSignalSpy scheme(&desktop, &DesktopAppearance::preferredColorSchemeChanged);
        QSignalSpy motion(&desktop, &DesktopAppearance::reduceMotionChanged);
        // Said until heard: the subscription learns the portal's owner a moment after it appears.
        QTRY_VERIFY((portal->change(appearance, QStringLiteral("color-scheme"), 2u),
                     desktop.preferredColorScheme() == ColorScheme::light));
        portal->change(QStringLiteral("org.example.other"), QStringLiteral("color-scheme"), 1u);
        portal->change(interface, QStringLiteral("enable-animations"), QStringLiteral("false"));
        portal->change(appearance, QStringLiteral("accent-color"), 1u);
        // Behind the others on the bus: once it is heard, they were heard too.
        portal->change(appearance, QStringLiteral("color-scheme"), 0u);
        QTRY_VERIFY(!desktop.preferredColorScheme());
        QCOMPARE(scheme.size(), 2);
        QCOMPARE(motion.size(), 0);
        QVERIFY(!desktop.reduceMotion());
    }

    // Without a portal nothing is known: no preference, full motion, and the theme keeps the
    // platform palette's lightness.
    void withoutAPortalTheDefaultsStand()
    {
        PortalDesktopAppearance desktop(QDBusConnection::sessionBus());
        QTRY_VERIFY(readsAnswered(desktop));
        QVERIFY(!desktop.preferredColorScheme());
        QVERIFY(!desktop.reduceMotion());
        QVERIFY(!desktop.increasedContrast());
        QApplication::setPalette(Theme::palette(ColorScheme::light));
        Theme theme;
        theme.setScheme(ColorScheme::dark);
        theme.follow(desktop);
        QCOMPARE(theme.scheme(), ColorScheme::light);
    }
};

QTEST_MAIN(tst_DesktopAppearance)
#include "tst_DesktopAppearance.moc"
