#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line and the environment decide before the application object exists.
namespace LaunchArguments {

// The application's URL scheme, as a prefix: "vellumcraft:".
QString linkPrefix();
// Whether `text` begins with the scheme (letter case ignored, as in any URL scheme).
bool isAppLink(QStringView text);
// The command line as the process got it, before the application object takes out its own options.
QStringList commandLine(int argc, char **argv);
// The first argument after the program's name that is a "vellumcraft:" link; the rest are ignored.
std::optional<QString> link(const QStringList &arguments);

// Whether to ask Qt for its X11 platform: in a Wayland session that also offers X11 (global hot keys
// exist only there), unless the user chose a platform through QT_QPA_PLATFORM or "-platform".
bool prefersX11(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay, const QByteArray &x11Display,
                const QStringList &arguments);
// Applies prefersX11() to this process's environment and arguments; call before the application
// object is made.
void choosePlatform(int argc, char **argv);

} // namespace LaunchArguments
