// SqliteDBWrapper: one SQLite connection and the statements the local store runs on it.
//
// It opens a database file, runs formatted statements (SQLite's own "%q" formatting quotes every
// text argument), reads results as one flat list of UTF-8 texts, and builds INSERT, SELECT,
// DELETE and UPDATE statements from lists and maps of values. The builders bind every value as a
// statement parameter, so a value reaches the database unchanged and can never alter the
// statement; table and column names come from the system itself. A write (a statement beginning
// with "INSERT ", "UPDATE " or "DELETE ") on a connection without a transaction first opens one
// with "BEGIN"; it stays open until the owner commits. Every outcome is the returned code or
// boolean plus the last result code and its message. Not thread-safe: the owner serialises use.
#pragma once

#include <sqlite3.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "store/sqlite_result_texts.h"

namespace filespanel {

// Column name to value, walked in ascending byte order of the names.
using ColumnMap = std::map<std::string, std::string>;
using ValueList = std::vector<std::string>;

namespace sqlite_format_detail {
inline const char* arg(const std::string& text) { return text.c_str(); }
inline const char* arg(const char* text) { return text ? text : ""; }
inline int arg(int value) { return value; }
template <typename T>
void arg(const T&) = delete;  // only UTF-8 texts and ints reach sqlite3_mprintf
}  // namespace sqlite_format_detail

class SqliteDBWrapper {
 public:
  SqliteDBWrapper() = default;
  virtual ~SqliteDBWrapper();
  SqliteDBWrapper(const SqliteDBWrapper&) = delete;
  SqliteDBWrapper& operator=(const SqliteDBWrapper&) = delete;

  virtual bool insertOrReplaceRow(const ValueList& values, const std::string& table);
  virtual bool insertOrReplaceRowWithMap(const ColumnMap& row, const std::string& table);
  virtual bool insertRow(const ValueList& values, const std::string& table);
  virtual bool insertRowWithMap(const ColumnMap& row, const std::string& table);
  // Appends every column of every row to `output`; false (output untouched) when the SELECT
  // fails or finds nothing.
  virtual bool selectValueList(const std::string& columns, const ColumnMap& conditions,
                               const std::string& table, ValueList& output,
                               const std::string& comparison);
  // Replaces `output` with the values found; true only when at least one value was read.
  virtual bool selectValues(const std::string& columns, const ColumnMap& conditions,
                            const std::string& table, ValueList& output,
                            const std::string& comparison);
  // An empty condition map deletes nothing and answers false.
  virtual bool deleteRows(const ColumnMap& conditions, const std::string& table,
                          const std::string& comparison);
  virtual bool updateRows(const ColumnMap& values, const ColumnMap& conditions,
                          const std::string& table, const std::string& comparison);

  // Opens (creating when missing) read-write; 0 or the SQLite code. An open connection is closed
  // first.
  int openDatabase(const std::u16string& path);
  // Closes the connection; the wrapper may be opened again.
  void closeConnection();
  bool isOpen() const { return connection_ != nullptr; }
  // True while a transaction is open (the connection is not in autocommit mode).
  bool inTransaction() const;
  // How many times a failed statement ended the open transaction (SQLite rolls a transaction back
  // by itself after a full disk or an I/O error), so that a caller spanning several statements
  // can tell that the earlier ones are gone.
  unsigned transactionsLost() const { return transactionsLost_; }
  // The rows this connection inserted, updated or deleted since it opened, those of its last
  // statement, and how many times the wrapper opened a connection: together they tell a reader
  // whether anything was written through this wrapper since it last read.
  int64_t totalChanges() const { return connection_ ? sqlite3_total_changes64(connection_) : 0; }
  int64_t lastChanges() const { return connection_ ? sqlite3_changes64(connection_) : 0; }
  unsigned opens() const { return opens_; }

  // Formats with SQLite's formatting and runs the first statement of the text; returns the
  // result code (1 without a connection).
  template <typename... Args>
  int execute(const char* format, const Args&... args) {
    return runFormatted(sqlite3_mprintf(format, sqlite_format_detail::arg(args)...), nullptr);
  }
  // As execute, reading every column of every row, in order, into `output` (replaced). 0 when at
  // least one value was read, -1 when none, else the SQLite code. A NULL value ends the list.
  template <typename... Args>
  int queryValues(ValueList& output, const char* format, const Args&... args) {
    return runFormatted(sqlite3_mprintf(format, sqlite_format_detail::arg(args)...), &output);
  }

  // As queryValues, with `values` bound in order to the statement's parameters instead of
  // formatted into it, so that one text serves every value and is prepared only once.
  // The values are bound in place for the run, so the views may be of temporaries of the call.
  int queryBound(ValueList& output, std::string_view statement,
                 std::initializer_list<std::string_view> values) {
    return run(statement, std::span<const std::string_view>(values.begin(), values.size()),
               &output);
  }
  // As execute, with `values` bound as for queryBound.
  int executeBound(std::string_view statement, std::initializer_list<std::string_view> values) {
    return run(statement, std::span<const std::string_view>(values.begin(), values.size()),
               nullptr);
  }

  int lastResultCode() const { return lastCode_; }
  const std::string& lastErrorText() const { return lastError_; }
  std::string errorCodeName(int code) const { return sqliteResultName(code); }

 private:
  bool insert(const char* prefix, const ValueList& values, const std::string& table);
  bool insertWithMap(const char* prefix, const ColumnMap& row, const std::string& table);
  int runFormatted(char* statement, ValueList* output);
  // Runs `statement` with `bindings` for its parameters (texts or views of them); fills `output`
  // when given.
  template <typename Text>
  int run(std::string_view statement, std::span<const Text> bindings, ValueList* output);
  template <typename Text>
  int runOnConnection(std::string_view statement, std::span<const Text> bindings,
                      ValueList* output);
  void setResult(int code);
  void setNotInitialized();
  void finalizePrepared();

  // The statements with parameters prepared so far, by text; emptied when it reaches the bound.
  static constexpr size_t kPreparedKept = 64;
  std::map<std::string, sqlite3_stmt*, std::less<>> prepared_;

  sqlite3* connection_ = nullptr;
  std::string lastError_;
  int lastCode_ = 0;
  unsigned transactionsLost_ = 0;
  unsigned opens_ = 0;
};

}  // namespace filespanel
