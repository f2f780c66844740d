/*
 * Translates result codes into a readable message or a symbolic name. Messages are found by
 * position and names by searching pairs, so the two tables cover different codes. Both lookups
 * test kSqliteNoValue first, because it is the wrapper's own code and in neither table, and both
 * answer an unknown code with an empty string.
 */
#include "store/sqlite_result_texts.h"

#include <array>
#include <utility>

namespace filespanel {
namespace {

// The index is the result code, so the order must not change: entry 5 is the message for
// SQLITE_BUSY. Entry 0 is empty, which makes a success clear the last error text.
constexpr std::array<const char*, 27> kMessages = {
    "",
    "Sqlite Error: SQL error or missing database",
    "Sqlite Error: Internal logic error in SQLite",
    "Sqlite Error: Access permission denied",
    "Sqlite Error: Callback routine requested an abort",
    "Sqlite Error: The database file is locked",
    "Sqlite Error: A table in the database is locked",
    "Sqlite Error: A malloc() failed",
    "Sqlite Error: Attempt to write a readonly database",
    "Sqlite Error: Operation terminated by sqlite3_interrupt()",
    "Sqlite Error: Some kind of disk I/O error occurred",
    "Sqlite Error: The database disk image is malformed",
    "Sqlite Error: Table or record not found",
    "Sqlite Error: Insertion failed because database is full",
    "Sqlite Error: Unable to open the database file",
    "Sqlite Error: Database lock protocol error",
    "Sqlite Error: Database is empty",
    "Sqlite Error: The database schema changed",
    "Sqlite Error: String or BLOB exceeds size limit",
    "Sqlite Error: Abort due to constraint violation",
    "Sqlite Error: Data type mismatch",
    "Sqlite Error: Library used incorrectly",
    "Sqlite Error: Uses OS features not supported on host",
    "Sqlite Error: Authorization denied",
    "Sqlite Error: Auxiliary database format error",
    "Sqlite Error: 2nd parameter to sqlite3_bind out of range",
    "Sqlite Error: File opened that is not a database file",
};

// Codes 6, 13 and 16 have no name on purpose; only these 27 codes are named.
constexpr std::array<std::pair<int, const char*>, 27> kNames = {{
    {0, "SQLITE_OK"},        {1, "SQLITE_ERROR"},       {2, "SQLITE_INTERNAL"},
    {3, "SQLITE_PERM"},      {4, "SQLITE_ABORT"},       {5, "SQLITE_BUSY"},
    {7, "SQLITE_NOMEM"},     {8, "SQLITE_READONLY"},    {9, "SQLITE_INTERRUPT"},
    {10, "SQLITE_IOERR"},    {11, "SQLITE_CORRUPT"},    {12, "SQLITE_NOTFOUND"},
    {14, "SQLITE_CANTOPEN"}, {15, "SQLITE_PROTOCOL"},   {17, "SQLITE_SCHEMA"},
    {18, "SQLITE_TOOBIG"},   {19, "SQLITE_CONSTRAINT"}, {20, "SQLITE_MISMATCH"},
    {21, "SQLITE_MISUSE"},   {22, "SQLITE_NOLFS"},      {23, "SQLITE_AUTH"},
    {24, "SQLITE_FORMAT"},   {25, "SQLITE_RANGE"},      {26, "SQLITE_NOTADB"},
    {27, "SQLITE_NOTICE"},   {100, "SQLITE_ROW"},       {101, "SQLITE_DONE"},
}};

}  // namespace

std::string sqliteResultMessage(int code) {
  if (code == kSqliteNoValue) return "DB entry found empty";
  // The check keeps the index within 0 to 26. Codes 27, 100 and 101 therefore have a name but no
  // message, and extended codes such as 2067 have neither.
  if (code < 0 || code >= static_cast<int>(kMessages.size())) return {};
  return kMessages[static_cast<size_t>(code)];
}

std::string sqliteResultName(int code) {
  if (code == kSqliteNoValue) return "DB_EMPTY";
  // The codes have gaps, so the value is compared rather than used as an index. Code 13 falls
  // through to the empty string although it has a message.
  for (const auto& [value, name] : kNames) {
    if (value == code) return name;
  }
  return {};
}

}  // namespace filespanel
