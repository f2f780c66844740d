// FileSyncSqliteDbWrapper: the handle on filesync.db that the local store holds. It contains one
// SqliteDBWrapper and adds formatted execution, flat queries and the commit of the transaction
// that writes open. Not thread-safe: FileSyncDataManager serialises every use under its lock.
#pragma once

#include <string>

#include "store/sqlite_db_wrapper.h"

namespace filespanel {

// The comparison the local store uses in every built condition.
inline constexpr const char* kSqlEquals = " = ";

class FileSyncSqliteDbWrapper {
 public:
  bool insertOrReplaceRow(const ValueList& values, const std::string& table) {
    return database_.insertOrReplaceRow(values, table);
  }
  bool insertOrReplaceRowWithMap(const ColumnMap& row, const std::string& table) {
    return database_.insertOrReplaceRowWithMap(row, table);
  }
  bool insertRow(const ValueList& values, const std::string& table) {
    return database_.insertRow(values, table);
  }
  bool insertRowWithMap(const ColumnMap& row, const std::string& table) {
    return database_.insertRowWithMap(row, table);
  }
  bool selectValueList(const std::string& columns, const ColumnMap& conditions,
                       const std::string& table, ValueList& output,
                       const std::string& comparison = kSqlEquals) {
    return database_.selectValueList(columns, conditions, table, output, comparison);
  }
  bool selectValues(const std::string& columns, const ColumnMap& conditions,
                    const std::string& table, ValueList& output,
                    const std::string& comparison = kSqlEquals) {
    return database_.selectValues(columns, conditions, table, output, comparison);
  }
  bool deleteRows(const ColumnMap& conditions, const std::string& table,
                  const std::string& comparison = kSqlEquals) {
    return database_.deleteRows(conditions, table, comparison);
  }
  bool updateRows(const ColumnMap& values, const ColumnMap& conditions, const std::string& table,
                  const std::string& comparison = kSqlEquals) {
    return database_.updateRows(values, conditions, table, comparison);
  }

  int openDatabase(const std::u16string& path) { return database_.openDatabase(path); }
  void closeConnection() { database_.closeConnection(); }
  bool isOpen() const { return database_.isOpen(); }
  bool inTransaction() const { return database_.inTransaction(); }
  unsigned transactionsLost() const { return database_.transactionsLost(); }
  int64_t totalChanges() const { return database_.totalChanges(); }
  int64_t lastChanges() const { return database_.lastChanges(); }
  unsigned opens() const { return database_.opens(); }

  template <typename... Args>
  int execute(const char* format, const Args&... args) {
    return database_.execute(format, args...);
  }
  // 0 when at least one value was read, -1 when the statement produced none, else the code.
  template <typename... Args>
  int queryValues(ValueList& output, const char* format, const Args&... args) {
    return database_.queryValues(output, format, args...);
  }
  int queryBound(ValueList& output, std::string_view statement,
                 std::initializer_list<std::string_view> values) {
    return database_.queryBound(output, statement, values);
  }
  int executeBound(std::string_view statement, std::initializer_list<std::string_view> values) {
    return database_.executeBound(statement, values);
  }
  // "COMMIT" when a transaction is open: its code; -1 (nothing run) without one, 1 when closed.
  int commit();

  int lastResultCode() const { return database_.lastResultCode(); }
  const std::string& lastErrorText() const { return database_.lastErrorText(); }
  std::string errorCodeName(int code) const { return database_.errorCodeName(code); }

 private:
  SqliteDBWrapper database_;
};

}  // namespace filespanel
