// PIMSqlite: the connection to the installer's product database. It opens the file read-only or
// read-write, gives a new database its schema and upgrades an old one, and runs statements built
// from maps of values, each value written as an SQL string literal with its quotes doubled.
// Not thread-safe: one session uses it at a time.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace filespanel {

using PIMRow = std::map<std::string, std::string>;  // column name to value; NULL reads as ""

class PIMSqlite {
 public:
  PIMSqlite() = default;
  ~PIMSqlite();
  PIMSqlite(const PIMSqlite&) = delete;
  PIMSqlite& operator=(const PIMSqlite&) = delete;

  // Opens `path` (UTF-8) and brings its schema to the current version; false on any failure.
  bool initWithDBPath(const std::string& path, bool writable);
  // Closes the connection; a file this object created only by opening it is deleted again.
  void closeDB();

  // Runs every statement of `sql`, retrying while SQLite answers busy (6 attempts in all).
  bool executeQuery(const std::string& sql,
                    const std::function<void(const PIMRow&)>& onRow = nullptr);
  // Rows of `columns` (all when empty) from `table` where every condition matches.
  bool getMapValuesWithMapInTable(const std::vector<std::string>& columns, const PIMRow& conditions,
                                  const std::string& table, std::vector<PIMRow>& rows);
  bool insertRecordWithMapIntoTable(const PIMRow& record, const std::string& table);
  bool insertOrReplaceRecordWithMapIntoTable(const PIMRow& record, const std::string& table);
  bool createOrUpdatePIMDbSchema();

  static std::string selectStatement(const std::vector<std::string>& columns,
                                     const PIMRow& conditions, const std::string& table);
  static std::string literal(const std::string& value);

  int lastResultCode() const { return lastCode_; }

 private:
  bool insertWithMap(const char* prefix, const PIMRow& record, const std::string& table);
  bool createNewSchema();
  bool writeMetaRows(const char* version);
  bool readMetaValue(const char* key, std::string& value);
  void rollBack(const std::string& name);
  bool runInTransaction(const std::string& name, const std::vector<std::string>& statements,
                        const char* metaVersion);

  sqlite3* connection_ = nullptr;
  int lastCode_ = SQLITE_OK;
  bool createdByOpen_ = false;
  std::string path_;
};

}  // namespace filespanel
