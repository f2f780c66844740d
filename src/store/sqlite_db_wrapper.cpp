#include "store/sqlite_db_wrapper.h"

#include "foundation/text_utils.h"

namespace filespanel {
namespace {

constexpr const char* kNotInitialized = "db is not initialized";

bool opensTransaction(std::string_view statement) {
  return statement.starts_with("INSERT ") || statement.starts_with("UPDATE ") ||
         statement.starts_with("DELETE ");
}

std::span<const std::string> all(const ValueList& values) { return values; }

// " WHERE a = ? AND b = ? " for the map's keys, collecting the values to bind.
std::string conditionClause(const ColumnMap& conditions, const std::string& comparison,
                            ValueList& bindings) {
  std::string clause;
  bool first = true;
  // Each pass adds one "?" and one binding, so the two stay in step, and bindings go behind
  // whatever the caller has already collected. An empty map yields an empty clause and so no
  // restriction at all.
  for (const auto& [column, value] : conditions) {
    clause += first ? " WHERE " : " AND ";
    clause += column + comparison + "? ";
    bindings.push_back(value);
    first = false;
  }
  return clause;
}

}  // namespace

SqliteDBWrapper::~SqliteDBWrapper() { closeConnection(); }

int SqliteDBWrapper::openDatabase(const std::u16string& path) {
  closeConnection();
  std::string utf8Path;
  if (!NativeToUTF8(path, utf8Path)) {
    lastCode_ = SQLITE_CANTOPEN;
    lastError_ = "Error opening the database - the path is not valid UTF-16";
    return lastCode_;
  }
  sqlite3* connection = nullptr;
  int code = sqlite3_open_v2(utf8Path.c_str(), &connection,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code != SQLITE_OK) {
    lastCode_ = code;
    lastError_ = std::string("Error opening the database - ") +
                 (connection ? sqlite3_errmsg(connection) : sqlite3_errstr(code));
    sqlite3_close(connection);
    return code;
  }
  connection_ = connection;
  ++opens_;
  sqlite3_busy_timeout(connection_, 2000);
  setResult(SQLITE_OK);
  return SQLITE_OK;
}

void SqliteDBWrapper::finalizePrepared() {
  for (auto& [text, statement] : prepared_) sqlite3_finalize(statement);
  prepared_.clear();
}

// SQLite rolls back a transaction still open when its connection closes, so pending writes must be
// committed before this, and also before openDatabase or destruction, which both come through
// here.
void SqliteDBWrapper::closeConnection() {
  if (connection_ == nullptr) return;
  finalizePrepared();
  // Closing with statements still alive would fail; every statement is finalized where it runs,
  // so sqlite3_close_v2 only ever defers for nothing.
  sqlite3_close_v2(connection_);
  connection_ = nullptr;
}

bool SqliteDBWrapper::inTransaction() const {
  return connection_ != nullptr && sqlite3_get_autocommit(connection_) == 0;
}

void SqliteDBWrapper::setResult(int code) {
  lastCode_ = code;
  lastError_ = sqliteResultMessage(code);
}

void SqliteDBWrapper::setNotInitialized() {
  lastCode_ = SQLITE_ERROR;
  lastError_ = kNotInitialized;
}

int SqliteDBWrapper::runFormatted(char* statement, ValueList* output) {
  if (statement == nullptr) {
    setResult(SQLITE_NOMEM);
    return SQLITE_NOMEM;
  }
  std::string text(statement);
  sqlite3_free(statement);
  return run(text, std::span<const std::string>(), output);
}

template <typename Text>
int SqliteDBWrapper::run(std::string_view statement, std::span<const Text> bindings,
                         ValueList* output) {
  if (connection_ == nullptr) {
    setNotInitialized();
    return SQLITE_ERROR;
  }
  const bool wasInTransaction = inTransaction();
  const int code = runOnConnection(statement, bindings, output);
  if (code != SQLITE_OK && code != kSqliteNoValue && wasInTransaction && !inTransaction()) {
    ++transactionsLost_;
  }
  return code;
}

template <typename Text>
int SqliteDBWrapper::runOnConnection(std::string_view statement, std::span<const Text> bindings,
                                     ValueList* output) {
  if (sqlite3_get_autocommit(connection_) != 0 && opensTransaction(statement)) {
    sqlite3_exec(connection_, "BEGIN", nullptr, nullptr, nullptr);
  }
  // A statement with parameters has the same text for every value, so it is prepared once and
  // kept; a formatted one carries its values and is prepared for its one run.
  const bool keep = !bindings.empty();
  sqlite3_stmt* prepared = nullptr;
  int code = SQLITE_OK;
  if (keep) {
    auto kept = prepared_.find(statement);
    if (kept != prepared_.end()) prepared = kept->second;
  }
  if (prepared == nullptr) {
    code = sqlite3_prepare_v2(connection_, statement.data(), static_cast<int>(statement.size()),
                              &prepared, nullptr);
    if (code != SQLITE_OK) {
      setResult(code);
      return code;
    }
    if (keep && prepared != nullptr) {
      if (prepared_.size() >= kPreparedKept) finalizePrepared();
      prepared_.emplace(std::string(statement), prepared);
    }
  }
  // Ends a run: a kept statement is reset for its next one (which reports the step's error as
  // finalizing would), any other is finalized.
  const auto finish = [keep](sqlite3_stmt* done) {
    if (!keep) return sqlite3_finalize(done);
    const int result = sqlite3_reset(done);
    sqlite3_clear_bindings(done);
    return result;
  };
  if (prepared == nullptr) {  // only blanks or a comment: nothing ran, nothing was read
    int result = output ? kSqliteNoValue : SQLITE_OK;
    setResult(result);
    return result;
  }
  // The values are bound in place, not copied: every path below ends in `finish`, which clears
  // the bindings (or finalizes) before `bindings` can go.
  for (size_t i = 0; i < bindings.size(); ++i) {
    code = sqlite3_bind_text(prepared, static_cast<int>(i + 1), bindings[i].data(),
                             static_cast<int>(bindings[i].size()), SQLITE_STATIC);
    if (code != SQLITE_OK) {
      finish(prepared);
      setResult(code);
      return code;
    }
  }
  ValueList values;
  bool listEnded = false;
  int stepCode;
  while ((stepCode = sqlite3_step(prepared)) == SQLITE_ROW) {
    if (output == nullptr || listEnded) continue;
    int columns = sqlite3_column_count(prepared);
    for (int column = 0; column < columns; ++column) {
      const unsigned char* text = sqlite3_column_text(prepared, column);
      if (text == nullptr) {  // a NULL value ends the list
        listEnded = true;
        break;
      }
      values.emplace_back(reinterpret_cast<const char*>(text),
                          static_cast<size_t>(sqlite3_column_bytes(prepared, column)));
    }
  }
  int finalizeCode = finish(prepared);
  if (output != nullptr && stepCode == SQLITE_DONE && values.empty()) {
    setResult(kSqliteNoValue);
    return kSqliteNoValue;
  }
  setResult(finalizeCode);
  if (output != nullptr && finalizeCode == SQLITE_OK) *output = std::move(values);
  return finalizeCode;
}

bool SqliteDBWrapper::insert(const char* prefix, const ValueList& values,
                             const std::string& table) {
  if (connection_ == nullptr) {
    setNotInitialized();
    return false;
  }
  std::string statement = std::string(prefix) + " " + table + " VALUES(";
  for (size_t i = 0; i < values.size(); ++i) statement += i == 0 ? "?" : " , ?";
  statement += ")";
  return run(statement, all(values), nullptr) == SQLITE_OK;
}

bool SqliteDBWrapper::insertWithMap(const char* prefix, const ColumnMap& row,
                                    const std::string& table) {
  if (connection_ == nullptr) {
    setNotInitialized();
    return false;
  }
  std::string columns;
  std::string placeholders;
  ValueList values;
  for (const auto& [column, value] : row) {
    if (!values.empty()) {
      columns += " , ";
      placeholders += " , ";
    }
    columns += "`" + column + "`";
    placeholders += "?";
    values.push_back(value);
  }
  std::string statement =
      std::string(prefix) + " " + table + "(" + columns + ") VALUES(" + placeholders + ")";
  return run(statement, all(values), nullptr) == SQLITE_OK;
}

// A row that collides on a primary or unique key is deleted and replaced; insertRow fails on such
// a collision instead and returns false.
bool SqliteDBWrapper::insertOrReplaceRow(const ValueList& values, const std::string& table) {
  return insert("INSERT OR REPLACE INTO", values, table);
}

bool SqliteDBWrapper::insertOrReplaceRowWithMap(const ColumnMap& row, const std::string& table) {
  return insertWithMap("INSERT OR REPLACE INTO", row, table);
}

bool SqliteDBWrapper::insertRow(const ValueList& values, const std::string& table) {
  return insert("INSERT INTO", values, table);
}

bool SqliteDBWrapper::insertRowWithMap(const ColumnMap& row, const std::string& table) {
  return insertWithMap("INSERT INTO", row, table);
}

bool SqliteDBWrapper::selectValues(const std::string& columns, const ColumnMap& conditions,
                                   const std::string& table, ValueList& output,
                                   const std::string& comparison) {
  if (connection_ == nullptr) {
    setNotInitialized();
    return false;
  }
  ValueList bindings;
  std::string statement =
      "SELECT " + columns + " FROM " + table + conditionClause(conditions, comparison, bindings);
  return run(statement, all(bindings), &output) == SQLITE_OK;
}

bool SqliteDBWrapper::selectValueList(const std::string& columns, const ColumnMap& conditions,
                                      const std::string& table, ValueList& output,
                                      const std::string& comparison) {
  // Reading into a separate list first lets the new values be appended behind those already in
  // output, as selectValues would replace them.
  ValueList values;
  if (!selectValues(columns, conditions, table, values, comparison)) return false;
  output.insert(output.end(), values.begin(), values.end());
  return true;
}

bool SqliteDBWrapper::deleteRows(const ColumnMap& conditions, const std::string& table,
                                 const std::string& comparison) {
  if (connection_ == nullptr) {
    setNotInitialized();
    return false;
  }
  if (conditions.empty()) {
    // "DELETE FROM t WHERE " with nothing behind it: SQLite refuses it, so nothing is deleted.
    return run("DELETE FROM " + table + " WHERE ", std::span<const std::string>(), nullptr) ==
           SQLITE_OK;
  }
  ValueList bindings;
  std::string statement =
      "DELETE FROM " + table + conditionClause(conditions, comparison, bindings);
  return run(statement, all(bindings), nullptr) == SQLITE_OK;
}

bool SqliteDBWrapper::updateRows(const ColumnMap& values, const ColumnMap& conditions,
                                 const std::string& table, const std::string& comparison) {
  std::string statement = "UPDATE " + table + " SET ";
  ValueList bindings;
  bool first = true;
  for (const auto& [column, value] : values) {
    if (!first) statement += " , ";
    statement += column + "=?";
    bindings.push_back(value);
    first = false;
  }
  if (conditions.empty()) {
    statement += " WHERE ";
  } else {
    statement += conditionClause(conditions, comparison, bindings);
  }
  return run(statement, all(bindings), nullptr) == SQLITE_OK;
}

// The two forms of values: the builders' lists, and the views of the bound statements' calls.
template int SqliteDBWrapper::run(std::string_view, std::span<const std::string>, ValueList*);
template int SqliteDBWrapper::run(std::string_view, std::span<const std::string_view>, ValueList*);

}  // namespace filespanel
