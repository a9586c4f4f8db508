/*
 * Inspects arguments and environment variables for an application link and for the choice of Qt
 * platform. The platform decision is a function of its parameters alone; choosePlatform() feeds it
 * the real environment and writes a positive answer back to QT_QPA_PLATFORM, which Qt reads when
 * the application object is created.
 */
#include "App/LaunchArguments.h"

#include <QByteArray>

namespace LaunchArguments {

QString linkPrefix()
{
    return QStringLiteral("vellumcraft:");
}

bool isAppLink(QStringView text)
{
    return text.startsWith(linkPrefix(), Qt::CaseInsensitive);
}

QStringList commandLine(int argc, char **argv)
{
    QStringList arguments;
    arguments.reserve(argc);
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

std::optional<QString> link(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (isAppLink(arguments.at(i)))
            return arguments.at(i);
    }
    return std::nullopt;
}

bool prefersX11(const QByteArray &qpaPlatform, const QByteArray &waylandDisplay, const QByteArray &x11Display,
                const QStringList &arguments)
{
    // An unset variable counts as an empty one. With WAYLAND_DISPLAY=wayland-0, DISPLAY=:0, no
    // QT_QPA_PLATFORM and no platform argument, the result is true.
    if (!qpaPlatform.isEmpty() || waylandDisplay.isEmpty() || x11Display.isEmpty())
        return false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        // Qt reads "-platform <name>" and "--platform <name>".
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("-platform") || argument == QLatin1String("--platform"))
            return false;
    }
    return true;
}

void choosePlatform(int argc, char **argv)
{
    if (prefersX11(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"),
                   commandLine(argc, argv)))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

} // namespace LaunchArguments
