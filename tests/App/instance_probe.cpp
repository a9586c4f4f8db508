// A small program for the single-instance tests: it plays a launch of the application in its own
// process, so locks, hand-overs and signals cross real process boundaries.
//
//   instance_probe lock <lock file> [--hold]
//       Prints "acquired <pid>", "held" (exit 2) or "failed <text>" (exit 1); with --hold keeps the
//       lock until killed.
//   instance_probe claim <library folder> <runtime folder> [<link>] [--delay-listen <ms>] [--busy]
//                        [--silence <ms>] [--say-waiting]
//       Prints "primary" and then "listening", then "activate <link or ->" per hand-over, until
//       SIGTERM; or "handed-over" (exit 0); or "stopped" (exit 0, a quit signal while waiting); or
//       "failed <text>" (exit 1). --delay-listen holds it
//       between the lock and listening, --busy holds its GUI thread after listening until a line
//       arrives on its standard input (then "idle"), --silence bounds its wait for a silent holder,
//       --say-waiting prints "waiting" just before it claims.
//   instance_probe signals
//       Prints "ready", then "quit-requested <signal>" and "about-to-quit" when a quit signal ends it.
//   instance_probe early
//       Catches quit signals before any application object, sends itself SIGTERM, then makes one
//       and its handler: prints "caught", then as "signals" does once its loop runs.
//   instance_probe dialog before|during
//       Opens a modal dialog before the main loop or from it; prints "dialog-open" once its loop
//       runs, "dialog-closed <result>" when its loop ends and "about-to-quit" at the ordinary end.
#include "App/AppInstanceLock.h"
#include "App/HandOverServer.h"
#include "App/QuitSignalHandler.h"
#include "App/SingleInstance.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

} // namespace

// A modal alert as the launch alerts are: a message box with one button.
void runDialog()
{
    QMessageBox box(QMessageBox::Critical, QString(), QStringLiteral("Probe alert"));
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QTimer::singleShot(0, &box, [] { say(QStringLiteral("dialog-open")); });
    const int result = box.exec();
    say(QStringLiteral("dialog-closed %1").arg(result));
}

int dialogMode(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QuitSignalHandler quitSignals;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say(QStringLiteral("about-to-quit")); });
    if (app.arguments().value(2) == QLatin1String("before"))
        runDialog();
    else
        QTimer::singleShot(0, &app, [] { runDialog(); });
    return quitSignals.exec();
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "dialog") == 0)
        return dialogMode(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "early") == 0) {
        QuitSignalHandler::catchEarly();
        ::raise(SIGTERM);
        say(QStringLiteral("caught"));
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);

    if (mode == QLatin1String("lock")) {
        auto lock = AppInstanceLock::acquire(args.value(2));
        if (!lock) {
            const bool held = lock.error().kind == AppInstanceLock::Error::Kind::heldByAnotherProcess;
            say(held ? QStringLiteral("held") : QStringLiteral("failed ") + lock.error().description());
            return held ? 2 : 1;
        }
        say(QStringLiteral("acquired %1").arg(::getpid()));
        if (args.value(3) == QLatin1String("--hold"))
            return app.exec();
        return 0;
    }

    if (mode == QLatin1String("claim")) {
        QuitSignalHandler quitSignals;
        const SingleInstance::Paths paths = SingleInstance::pathsFor(args.value(2), args.value(3));
        HandOverRequest request;
        int delayListen = 0;
        bool busy = false;
        bool sayWaiting = false;
        std::chrono::milliseconds silence = SingleInstance::holderSilenceLimit;
        for (qsizetype i = 4; i < args.size(); ++i) {
            if (args.at(i) == QLatin1String("--delay-listen"))
                delayListen = args.value(++i).toInt();
            else if (args.at(i) == QLatin1String("--busy"))
                busy = true;
            else if (args.at(i) == QLatin1String("--say-waiting"))
                sayWaiting = true;
            else if (args.at(i) == QLatin1String("--silence"))
                silence = std::chrono::milliseconds(args.value(++i).toInt());
            else
                request.url = args.at(i);
        }
        if (sayWaiting)
            say(QStringLiteral("waiting"));
        auto claim = SingleInstance::claim(paths, request, silence);
        if (claim.outcome == SingleInstance::Claim::Outcome::handedOver) {
            say(QStringLiteral("handed-over"));
            return 0;
        }
        if (claim.outcome == SingleInstance::Claim::Outcome::stopped) {
            say(QStringLiteral("stopped"));
            return 0;
        }
        if (claim.outcome == SingleInstance::Claim::Outcome::failed) {
            say(QStringLiteral("failed ") + claim.failure);
            return 1;
        }
        say(QStringLiteral("primary"));
        // A copy slow to start (a test's stand-in for a slow machine), before it listens.
        QThread::msleep(static_cast<unsigned long>(delayListen));
        HandOverServer server;
        QObject::connect(&server, &HandOverServer::activationRequested,
                         [](const std::optional<QString> &url) {
                             say(QStringLiteral("activate ") + url.value_or(QStringLiteral("-")));
                         });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &server, &HandOverServer::close);
        if (!server.listen(paths.socket)) {
            say(QStringLiteral("failed ") + server.errorString());
            return 1;
        }
        say(QStringLiteral("listening"));
        if (busy) {
            // The GUI thread held up, as by opening the library or writing run records, for as long
            // as the test wants it held.
            QTextStream(stdin).readLine();
            say(QStringLiteral("idle"));
        }
        return app.exec();
    }

    if (mode == QLatin1String("signals") || mode == QLatin1String("early")) {
        QuitSignalHandler quitSignals;
        QObject::connect(&quitSignals, &QuitSignalHandler::quitRequested,
                         [](int signal) { say(QStringLiteral("quit-requested %1").arg(signal)); });
        QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { say(QStringLiteral("about-to-quit")); });
        say(QStringLiteral("ready"));
        return app.exec();
    }

    say(QStringLiteral("unknown mode"));
    return 64;
}
