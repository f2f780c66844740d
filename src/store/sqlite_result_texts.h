// The fixed texts the SQLite layer reports for a result code: the error message that becomes a
// wrapper's last error text, and the symbolic name used in logs and analytics events.
#pragma once

#include <string>

namespace filespanel {

// -1 is the layer's own code for "the statement produced no value".
inline constexpr int kSqliteNoValue = -1;

// The message for `code`; empty for success and for codes without a message.
std::string sqliteResultMessage(int code);
// The symbolic name ("SQLITE_BUSY", "DB_EMPTY" for -1); empty for codes without a name.
std::string sqliteResultName(int code);

}  // namespace filespanel
