// What filesync.db holds, as a second connection reads it: the integrity check's verdict, then
// every table's definition and its rows, sorted, so two files with the same records compare equal.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "raw_db.h"

namespace filespanel::testing {

inline std::string dump(const std::filesystem::path& file) {
  if (!std::filesystem::exists(file)) return "<no file>";
  // Read-write, as the next start opens it: a journal a failed rollback left is played back.
  RawDb raw(file, SQLITE_OPEN_READWRITE);
  std::string text = raw.value("PRAGMA integrity_check") + "\n";
  const auto tables =
      raw.query("SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY name");
  for (size_t i = 0; i + 1 < tables.size(); i += 2) {
    text += tables[i + 1] + "\n";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(raw.handle(), ("SELECT * FROM \"" + tables[i] + "\"").c_str(), -1,
                       &statement, nullptr);
    std::vector<std::string> rows;
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int c = 0; c < sqlite3_column_count(statement); ++c) {
        const unsigned char* value = sqlite3_column_text(statement, c);
        row += (value ? reinterpret_cast<const char*>(value) : "<null>") + std::string("|");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    std::sort(rows.begin(), rows.end());
    for (const std::string& row : rows) text += "  " + row + "\n";
  }
  return text;
}

}  // namespace filespanel::testing
