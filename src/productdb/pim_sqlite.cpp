#include "productdb/pim_sqlite.h"

#include "foundation/file_utils.h"
#include "foundation/text_utils.h"
#include "productdb/pim_log.h"
#include "productdb/pim_schema.h"

namespace filespanel {
namespace {

constexpr const char16_t* kTag = u"PIMSqlite";
// Counts the first try too. With the 1000 ms busy timeout, a statement on a locked database can
// wait about six seconds before it fails.
constexpr int kAttempts = 6;

// The communicator keeps its path in UTF-8; the check goes through the platform's own paths.
bool fileExists(const std::string& path) {
  std::u16string native;
  return UTF8ToNative(path, native, nullptr) && PathExists(native);
}

// Values are quoted by literal, but column names go in as they are and so must be fixed names from
// the code. No conditions give an empty clause, which selects every row.
std::string conditionClause(const PIMRow& conditions) {
  std::string clause;
  for (const auto& [column, value] : conditions) {
    clause += clause.empty() ? " WHERE " : " AND ";
    clause += column + " == " + PIMSqlite::literal(value);
  }
  return clause;
}

}  // namespace

PIMSqlite::~PIMSqlite() { closeDB(); }

// A quote inside the value is doubled, as SQL requires: it's becomes 'it''s'.
std::string PIMSqlite::literal(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

bool PIMSqlite::initWithDBPath(const std::string& path, bool writable) {
  // Has to come before path_ and createdByOpen_ change, because closing the previous connection
  // still reads both.
  closeDB();
  path_ = path;
  // Asked before the open, which may itself create the file.
  createdByOpen_ = !fileExists(path);
  int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  lastCode_ = sqlite3_open_v2(path.c_str(), &connection_, flags, nullptr);
  if (lastCode_ != SQLITE_OK) {
    logPIM(kLogError, kTag, u"Error unable to open Sqlite Data base from the path: %s",
           UTF8ToNative(path));
    // SQLite usually hands out a handle even when the open fails, and it has to be closed. The
    // null pointer set next makes a later closeDB return at once.
    sqlite3_close(connection_);
    connection_ = nullptr;
    createdByOpen_ = false;
    return false;
  }
  logPIM(kLogInfo, kTag, u"Success sqlite3_open from the path: %s", UTF8ToNative(path));
  sqlite3_busy_timeout(connection_, 1000);
  // A read-only connection passes when the version is already 2, since that path only reads; a
  // version-1 database opened this way fails at the upgrade's first write. After a failure the
  // connection stays open until closeDB.
  if (!createOrUpdatePIMDbSchema()) {
    logPIM(kLogError, kTag, u"Could not createOrUpdatePIMDbSchema.");
    return false;
  }
  logPIM(kLogInfo, kTag, u"PIM Database is Up To Date");
  return true;
}

void PIMSqlite::closeDB() {
  if (connection_ == nullptr) return;
  int code = SQLITE_BUSY;
  // sqlite3_close answers SQLITE_BUSY while statements of the connection are unfinished, so only
  // that answer is tried again.
  for (int attempt = 0; attempt < kAttempts && code == SQLITE_BUSY; ++attempt) {
    code = sqlite3_close(connection_);
  }
  logPIM(kLogInfo, kTag, u"PIMSqlite closeDB status %d", code);
  if (code != SQLITE_OK) {
    logPIM(kLogError, kTag, u"Failed to close PIMSqlite DB");
    sqlite3_close_v2(connection_);  // let SQLite finish the close when it can
  }
  connection_ = nullptr;
  if (createdByOpen_ && !DeleteFilePath(UTF8ToNative(path_), false)) {
    logPIM(kLogError, kTag, u"Failed to delete empty file Path '%s'", UTF8ToNative(path_));
  }
  createdByOpen_ = false;
}

bool PIMSqlite::executeQuery(const std::string& sql,
                             const std::function<void(const PIMRow&)>& onRow) {
  if (connection_ == nullptr) {
    logPIM(kLogError, kTag, u"PIMSqlite not initialized. Not executing the SQL Query");
    return false;
  }
  // sqlite3_exec takes a plain function pointer, so the lambda captures nothing and gets onRow
  // through the context pointer.
  auto callback = [](void* context, int count, char** values, char** names) -> int {
    const auto* handler = static_cast<const std::function<void(const PIMRow&)>*>(context);
    PIMRow row;
    // NULL becomes an empty string, so callers cannot tell the two apart.
    for (int i = 0; i < count; ++i) row[names[i]] = values[i] ? values[i] : "";
    (*handler)(row);
    return 0;
  };
  char* error = nullptr;
  lastCode_ = SQLITE_BUSY;
  for (int attempt = 0; attempt < kAttempts && lastCode_ == SQLITE_BUSY; ++attempt) {
    sqlite3_free(error);
    error = nullptr;
    // The cast only fits the void pointer parameter: the callback reads it back as const. An empty
    // onRow passes no callback, and result rows are dropped.
    lastCode_ = sqlite3_exec(connection_, sql.c_str(), onRow ? +callback : nullptr,
                             const_cast<std::function<void(const PIMRow&)>*>(&onRow), &error);
  }
  if (error != nullptr) {
    logPIM(kLogError, kTag, u"error : %s", UTF8ToNative(error));
    sqlite3_free(error);
  }
  return lastCode_ == SQLITE_OK;
}

// Column Value of pim_meta with Key schema_version gives SELECT Value FROM pim_meta WHERE Key ==
// 'schema_version'. An empty column list selects all columns.
std::string PIMSqlite::selectStatement(const std::vector<std::string>& columns,
                                       const PIMRow& conditions, const std::string& table) {
  std::string list;
  for (const std::string& column : columns) list += (list.empty() ? "" : ", ") + column;
  return "SELECT " + (list.empty() ? std::string(" * ") : list) + " FROM " + table +
         conditionClause(conditions);
}

bool PIMSqlite::getMapValuesWithMapInTable(const std::vector<std::string>& columns,
                                           const PIMRow& conditions, const std::string& table,
                                           std::vector<PIMRow>& rows) {
  if (table.empty()) {
    logPIM(kLogError, kTag, u"ERROR getMapValuesWithMapInTable : could not construct whereQuery");
    return false;
  }
  const std::string sql = selectStatement(columns, conditions, table);
  // Collected aside so that rows is replaced only when the query has worked. No match is a success
  // with an empty list.
  std::vector<PIMRow> found;
  if (!executeQuery(sql, [&found](const PIMRow& row) { found.push_back(row); })) {
    logPIM(kLogError, kTag, u"ERROR Failed to execute insert query : %s", UTF8ToNative(sql));
    return false;
  }
  rows = std::move(found);
  return true;
}

bool PIMSqlite::insertWithMap(const char* prefix, const PIMRow& record, const std::string& table) {
  if (record.empty() || table.empty()) {
    logPIM(kLogError, kTag,
           record.empty() ? u"ERROR insertRecordWithMapIntoTable invalid params: map size is less "
                            u"than zero"
                          : u"ERROR insertOrReplaceRecordWithMapIntoTable invalid params: map or "
                            u"table name is null");
    return false;
  }
  std::string columns;
  std::string values;
  // Both lists grow in the same pass, which keeps each value at its column's position, as in (
  // Key, Value ) VALUES ( 'schema_version', '2' ).
  for (const auto& [column, value] : record) {
    columns += (columns.empty() ? "" : ", ") + column;
    values += (values.empty() ? "" : ", ") + literal(value);
  }
  const std::string sql =
      std::string(prefix) + table + " ( " + columns + " ) VALUES ( " + values + " )";
  if (!executeQuery(sql)) {
    logPIM(kLogError, kTag, u"ERROR Failed to execute insert query <%s>", UTF8ToNative(sql));
    return false;
  }
  return true;
}

bool PIMSqlite::insertRecordWithMapIntoTable(const PIMRow& record, const std::string& table) {
  return insertWithMap("INSERT INTO ", record, table);
}

bool PIMSqlite::insertOrReplaceRecordWithMapIntoTable(const PIMRow& record,
                                                      const std::string& table) {
  return insertWithMap("INSERT OR REPLACE INTO ", record, table);
}

// The replace works through pim_meta's primary key, so the upgrade overwrites version "1" with "2"
// instead of adding a row.
bool PIMSqlite::writeMetaRows(const char* version) {
  return insertOrReplaceRecordWithMapIntoTable({{"Key", "schema_version"}, {"Value", version}},
                                               "pim_meta") &&
         insertOrReplaceRecordWithMapIntoTable(
             {{"Key", "schema_compatibility_version"}, {"Value", kPIMSchemaCompatibilityVersion}},
             "pim_meta");
}

void PIMSqlite::rollBack(const std::string& name) {
  // The failure's code is what the caller reports, not the rollback's.
  const int failure = lastCode_;
  executeQuery("ROLLBACK TRANSACTION " + name);
  lastCode_ = failure;
}

// Runs the statements in order, then writes the meta rows, which need pim_meta to exist by then. A
// failing step undoes the earlier ones. SQLite accepts the name after TRANSACTION but gives it no
// meaning, so it may be empty.
bool PIMSqlite::runInTransaction(const std::string& name,
                                 const std::vector<std::string>& statements,
                                 const char* metaVersion) {
  if (!executeQuery("BEGIN TRANSACTION " + name)) return false;
  for (const std::string& statement : statements) {
    if (!executeQuery(statement)) {
      logPIM(kLogError, kTag, u"ERROR Faild to execute %s", UTF8ToNative(statement));
      rollBack(name);
      return false;
    }
  }
  if (!writeMetaRows(metaVersion)) {
    logPIM(kLogError, kTag, u"ERROR Faild to update current version");
    rollBack(name);
    return false;
  }
  return executeQuery("END TRANSACTION " + name);
}

bool PIMSqlite::createNewSchema() {
  if (!runInTransaction("\"CREATE DB\"", pimCreateTableStatements(), kPIMSchemaVersion)) {
    return false;
  }
  logPIM(kLogInfo, kTag, u"successfully created the PIM table schemas");
  return true;
}

// False for a missing pim_meta table as well as for a missing row; value is then unchanged.
bool PIMSqlite::readMetaValue(const char* key, std::string& value) {
  std::vector<PIMRow> rows;
  if (!getMapValuesWithMapInTable({"Value"}, {{"Key", key}}, "pim_meta", rows) || rows.empty()) {
    return false;
  }
  value = rows.front()["Value"];
  return true;
}

// Picks the step by what the file holds: an empty database gets the full version-2 schema, version
// 2 is left alone, version 1 is upgraded, and tables without a version are treated as version 1. A
// higher version such as 3 matches no step and is accepted unchanged.
bool PIMSqlite::createOrUpdatePIMDbSchema() {
  int tables = -1;
  // sqlite_master lists indexes as well as tables, so 0 means an entirely empty database.
  if (!executeQuery("select count(*) from sqlite_master", [&tables](const PIMRow& row) {
        tables = static_cast<int>(StringToInt64(UTF8ToNative(row.begin()->second)));
      })) {
    return false;
  }
  if (tables == 0) return createNewSchema();

  std::string version;
  std::string compatibility;
  int current = 0;
  const bool hasVersion = readMetaValue("schema_version", version);
  if (!hasVersion) logPIM(kLogError, kTag, u"Error get schema_version  from the pim_meta table");
  // Read for the log alone; a missing value does not change the outcome.
  if (!readMetaValue("schema_compatibility_version", compatibility)) {
    logPIM(kLogError, kTag, u"Error get schema_compatibility_version  from the pim_meta table");
  }
  if (hasVersion) {
    current = static_cast<int>(StringToInt64(UTF8ToNative(version)));
  } else {
    logPIM(kLogError, kTag,
           u"Could not get PIMDb SchemaVersion from current pim db, so tring to update the schema");
  }
  if (current == 2) {
    logPIM(kLogInfo, kTag, u"PIM DB Schema is up to date. Current schema version is %d", current);
    return true;
  }
  if (current == 0) {
    // The meta table records version 1 until the upgrade step below has really run, so a failed
    // step is tried again on the next open instead of being taken for done.
    if (!runInTransaction("\"CREATE DB\"", {pimCreateMetaTableStatement()}, "1")) return false;
    current = 1;
  }
  if (current == 1 &&
      !runInTransaction("", pimUpgradeToVersionTwoStatements(), kPIMSchemaVersion)) {
    return false;
  }
  logPIM(kLogInfo, kTag, u"SUCCESS Created Tables");
  return true;
}

}  // namespace filespanel
