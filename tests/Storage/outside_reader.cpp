// Another program reading a library, as a SQLite shell or a backup tool would: the SQLCipher engine
// alone, none of the application's code.
//
//   outside_reader <library path> [--table <name>] [--hold]
//       Reads the passphrase from the first line of its standard input (an empty one: a plaintext
//       file), opens the file read-write (as the shell does), runs one "select count(*)" from the
//       table (prompts unless named) and prints "count <n>" or "failed <reason>". With --hold it
//       keeps the file open until its standard input ends; then it closes the file.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include <sqlite3.h>

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::puts("failed usage: outside_reader <library path> [--table <name>] [--hold]");
        return 2;
    }
    std::string table = "prompts";
    bool hold = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--hold") == 0)
            hold = true;
        else if (std::strcmp(argv[i], "--table") == 0 && i + 1 < argc)
            table = argv[++i];
    }
    std::string passphrase;
    std::getline(std::cin, passphrase);

    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK && !passphrase.empty())
        rc = sqlite3_key(db, passphrase.data(), int(passphrase.size()));
    sqlite3_stmt *statement = nullptr;
    const std::string sql = "select count(*) from " + table;
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    long long count = -1;
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement);
        if (rc == SQLITE_ROW) {
            count = sqlite3_column_int64(statement, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_OK)
        std::printf("failed %s\n", sqlite3_errmsg(db));
    else
        std::printf("count %lld\n", count);
    std::fflush(stdout);
    if (hold) {
        std::string line;
        while (std::getline(std::cin, line)) {
        }
    }
    const int closed = sqlite3_close(db);
    if (rc != SQLITE_OK)
        return 1;
    if (closed != SQLITE_OK) {
        std::printf("failed to close: %d\n", closed);
        return 1;
    }
    return 0;
}
