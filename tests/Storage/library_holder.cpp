// Holds a library open in a process of its own as the application does: the whole opening sequence
// of AppDatabase, a reader of its pool and a separate writer like the run writer's.
//
//   library_holder <library path>
//       Reads the passphrase from the first line of its standard input, opens the library and prints
//       "open". Then, per line "write <key> <value>" on its standard input, stores the pair in
//       app_metadata through the pool's writer and prints "written" or "failed <reason>". Runs until
//       its input ends or it is killed.
#include "Storage/AppDatabase.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QString &line)
{
    QTextStream out(stdout);
    out << line << '\n';
    out.flush();
}

QString readLine()
{
    std::string line;
    if (!std::getline(std::cin, line))
        return {};
    return QString::fromStdString(line);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString path = app.arguments().value(1);
    const QString passphrase = readLine();
    auto database = AppDatabase::openWithPassphrase(path, passphrase);
    if (!database) {
        say(QStringLiteral("failed %1").arg(database.error().description()));
        return 1;
    }
    const auto &pool = (*database)->pool();
    auto prompts = pool->read([](DatabaseConnection &db) {
        return db.fetchInteger(QStringLiteral("SELECT COUNT(*) FROM prompts"));
    });
    auto separateWriter = pool->openSeparateWriter();
    if (!prompts || !separateWriter) {
        say(QStringLiteral("failed %1")
                .arg(!prompts ? prompts.error().description() : separateWriter.error().description()));
        return 1;
    }
    say(QStringLiteral("open"));

    for (QString line = readLine(); !line.isNull(); line = readLine()) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.value(0) != QLatin1String("write") || words.size() != 3)
            continue;
        auto written = pool->write([&](DatabaseConnection &db) {
            return db.execute(
                QStringLiteral("INSERT OR REPLACE INTO app_metadata (key, value) VALUES (?, ?)"),
                {words.at(1), words.at(2)});
        });
        say(written ? QStringLiteral("written")
                    : QStringLiteral("failed %1").arg(written.error().description()));
    }
    return 0;
}
