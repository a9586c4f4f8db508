// The bare window beside a GUI benchmark, in a process of its own: the smallest Qt widgets window
// with the same 2 ms heartbeat as the benchmark's, so that its longest gap shows what the machine's
// load alone does to an event loop in the same seconds. It prints "ready" once shown; the line
// "start" on its standard input starts the watch, and "stop" prints "<longest gap in ms> <gaps over
// 100 ms>" and quits.
#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include <unistd.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Bare window"));
    window.resize(1000, 700);
    window.show();

    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> last;
    double worst = 0;
    int over100 = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(2);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        if (last) {
            const double gap = std::chrono::duration<double, std::milli>(now - *last).count() - 2;
            worst = std::max(worst, gap);
            if (gap > 100)
                ++over100;
        }
        last = now;
    });

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "start") {
                worst = 0;
                over100 = 0;
                last = Clock::now();
                heartbeat.start();
            } else if (line == "stop") {
                std::printf("%.1f %d\n", worst, over100);
                std::fflush(stdout);
                app.quit();
            }
        }
    });
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
