// RawDb: a second, plain SQLite connection the store tests use to write fixtures (old schemas,
// damaged files) and to look at what the store wrote, independently of the code under test.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace filespanel::testing {

class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file,
                 int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
    std::filesystem::create_directories(file.parent_path());
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~RawDb() { sqlite3_close(db_); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  bool ok() const { return db_ != nullptr; }
  // Runs every statement of `sql`; the error text on failure, empty on success.
  std::string exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK) return {};
    std::string text = error ? error : "error";
    sqlite3_free(error);
    return text;
  }
  // Every column of every row, flat; NULL becomes "<null>".
  std::vector<std::string> query(const std::string& sql) {
    std::vector<std::string> values;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      values.push_back("<error: " + std::string(sqlite3_errmsg(db_)) + ">");
      return values;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        values.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
    }
    sqlite3_finalize(statement);
    return values;
  }
  std::string value(const std::string& sql) {
    auto values = query(sql);
    return values.empty() ? "<none>" : values.front();
  }
  bool hasTable(const std::string& name) {
    return value("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='" + name + "'") ==
           "1";
  }
  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace filespanel::testing
