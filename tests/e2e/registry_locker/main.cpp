// registry_locker DB READY: another process that holds the registry database's write lock. It opens
// DB with SQLite, takes BEGIN EXCLUSIVE, creates the file READY and keeps the lock until it is
// killed (or for five minutes at most, so a forgotten one cannot block a machine's registry).
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: registry_locker DB READY\n");
    return 64;
  }
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return 1;
  sqlite3_busy_timeout(db, 10000);
  if (sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) return 2;
  if (std::FILE* ready = std::fopen(argv[2], "w")) {
    std::fclose(ready);
  } else {
    return 3;
  }
  for (int i = 0; i < 300; ++i) sleep(1);
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}
