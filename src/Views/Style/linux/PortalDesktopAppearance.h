#pragma once

#include "Views/Style/DesktopAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

// The desktop's look as the Settings portal (org.freedesktop.portal.Settings) reports it:
// "org.freedesktop.appearance" "color-scheme" (0 no preference, 1 dark, 2 light) and
// "org.gnome.desktop.interface" "enable-animations" (false means reduce motion), and increased
// contrast from "org.freedesktop.appearance" "contrast" (1 asks for more) or GNOME's
// "org.gnome.desktop.a11y.interface" "high-contrast". All are read asynchronously at creation and
// followed through SettingChanged; without a portal nothing is known and the defaults stand.
class PortalDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT

public:
    static constexpr const char *serviceName = "org.freedesktop.portal.Desktop";
    static constexpr const char *objectPath = "/org/freedesktop/portal/desktop";
    static constexpr const char *interfaceName = "org.freedesktop.portal.Settings";

    explicit PortalDesktopAppearance(QDBusConnection connection, QObject *parent = nullptr);

    std::optional<ColorScheme> preferredColorScheme() const override { return m_scheme; }
    bool reduceMotion() const override { return m_reduceMotion; }
    bool increasedContrast() const override { return m_contrastRequested || m_highContrastTheme; }

    // The portal's color-scheme number as a preference.
    static std::optional<ColorScheme> schemeFromPortalValue(const QVariant &value);
    // Older portals wrap the value of Read in a second variant; this takes off every layer.
    static QVariant unwrapped(const QVariant &value);

private Q_SLOTS:
    // QtDBus delivers bus signals only to slots named by signature.
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &nameSpace, const QString &key);
    void apply(const QString &nameSpace, const QString &key, const QVariant &value);

    QDBusConnection m_connection;
    std::optional<ColorScheme> m_scheme;
    void setContrast(bool &source, bool value);

    bool m_reduceMotion = false;
    bool m_contrastRequested = false;
    bool m_highContrastTheme = false;
};
