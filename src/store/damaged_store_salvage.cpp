/*
 * Reads what it can from a damaged database and tells whether an out-of-memory answer comes from
 * the file or from the machine. Each function opens its own connection and closes it before
 * returning. Tables are read independently, so one that fails costs the others nothing, and
 * failures show up as fewer rows, not as an error.
 */
#include "store/damaged_store_salvage.h"

#include "foundation/text_utils.h"

namespace filespanel {
namespace {

// Rows of `table` with `columns` until the end or the first step that fails; a row without its
// first (key) column is skipped.
std::vector<ColumnMap> readRows(sqlite3* db, const std::string& table,
                                const std::vector<std::string>& columns) {
  std::string statement = "SELECT ";
  // SQLite cannot bind table or column names as parameters, so they are joined into the text;
  // callers pass only fixed literals.
  for (size_t i = 0; i < columns.size(); ++i) statement += (i == 0 ? "" : ", ") + columns[i];
  statement += " FROM " + table;
  std::vector<ColumnMap> rows;
  sqlite3_stmt* prepared = nullptr;
  if (sqlite3_prepare_v2(db, statement.c_str(), -1, &prepared, nullptr) != SQLITE_OK) {
    sqlite3_finalize(prepared);
    return rows;
  }
  while (sqlite3_step(prepared) == SQLITE_ROW) {
    ColumnMap row;
    for (size_t i = 0; i < columns.size(); ++i) {
      const int column = static_cast<int>(i);
      if (sqlite3_column_type(prepared, column) == SQLITE_NULL) continue;
      // The order matters: the type is checked before any conversion, and the text is fetched
      // before its byte count so that the count is that of the UTF-8 form. Using the count keeps
      // embedded zero bytes.
      const unsigned char* text = sqlite3_column_text(prepared, column);
      if (text == nullptr) continue;
      row[columns[i]].assign(reinterpret_cast<const char*>(text),
                             static_cast<size_t>(sqlite3_column_bytes(prepared, column)));
    }
    // In folders, a row with a NULL path is kept with bucket_id alone, while one with a NULL
    // bucket_id is dropped.
    if (row.count(columns.front()) > 0) rows.push_back(std::move(row));
  }
  sqlite3_finalize(prepared);
  return rows;
}

// Loads a schema and reads every page of a small database that lives in memory only.
bool memoryServesASmallDatabase() {
  sqlite3* db = nullptr;
  bool served = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                nullptr) == SQLITE_OK &&
                sqlite3_exec(db,
                             "CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT);"
                             "INSERT INTO t VALUES ('k', hex(randomblob(65536)));"
                             "SELECT count(*) FROM sqlite_master; PRAGMA quick_check",
                             nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return served;
}

}  // namespace

bool fileReadsOutOfMemory(const std::u16string& path) {
  std::string utf8Path;
  if (!NativeToUTF8(path, utf8Path) || !memoryServesASmallDatabase()) return false;
  sqlite3* db = nullptr;
  // Read-only: the question is what reading answers, and a journal beside the file stays as it is.
  int code = sqlite3_open_v2(utf8Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_busy_timeout(db, 2000);
    // quick_check reports damage as result rows, which are discarded here; only the result code
    // counts.
    code = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA quick_check", nullptr,
                        nullptr, nullptr);
  }
  sqlite3_close(db);
  // The mask reduces an extended result code to its primary one. The second memory check runs only
  // after the file answered out of memory, and catches a shortage that began meanwhile.
  return (code & 0xff) == SQLITE_NOMEM && memoryServesASmallDatabase();
}

SalvagedRows salvageDamagedStore(const std::u16string& path) {
  SalvagedRows salvaged;
  std::string utf8Path;
  if (!NativeToUTF8(path, utf8Path)) return salvaged;
  sqlite3* db = nullptr;
  // Without the create flag a missing file fails to open instead of leaving a new empty one. The
  // handle is closed on failure too, since SQLite usually allocates one even then.
  if (sqlite3_open_v2(utf8Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return salvaged;
  }
  sqlite3_busy_timeout(db, 2000);
  salvaged.users = readRows(db, "users", {"user_id", "user_email", "user_account_type"});
  salvaged.mappings =
      readRows(db, "user_bucket_mapping",
               {"cloud_id", "user_id", "bucket_id", "cloud_name", "sync_status", "favorite"});
  salvaged.folders = readRows(db, "folders", {"bucket_id", "path"});
  salvaged.customLocations =
      readRows(db, "custom_folder_locations", {"cloud_id", "user_id", "path"});
  for (const ColumnMap& row : readRows(db, "global_data", {"key", "value"})) {
    const auto value = row.find("value");
    // The key is always present because readRows() drops rows without it, but a NULL value is left
    // out of the map and must be looked up; such a row leaves hasActiveUser false.
    if (row.at("key") == "active_userID" && value != row.end()) {
      salvaged.hasActiveUser = true;
      salvaged.activeUserId = value->second;
    }
  }
  sqlite3_close(db);
  return salvaged;
}

}  // namespace filespanel
