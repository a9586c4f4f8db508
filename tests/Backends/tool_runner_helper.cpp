// Runs one tool several times at once through the process runner, as the application's worker
// threads do, and waits until it is killed. The tests kill it to see what outlives it.
#include "Backends/ProcessRunner.h"

#include <QString>

#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    const QString tool = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    std::vector<std::thread> runs;
    for (int i = 0; i < count; ++i)
        runs.emplace_back([&tool] {
            [[maybe_unused]] const auto outcome =
                ProcessRunner::run(tool, {}, std::nullopt, QString(), 600.0, {});
        });
    for (std::thread &run : runs)
        run.join();
    return 0;
}
