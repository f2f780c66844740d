// The rows that still read from a filesync.db that was found damaged and set aside: the users,
// the mapping of clouds to buckets, the folders, the custom folder locations and the active user.
// A fresh store takes them in, so a damaged page costs the rows on it, not the user's records.
#pragma once

#include <string>
#include <vector>

#include "store/sqlite_db_wrapper.h"

namespace filespanel {

struct SalvagedRows {
  // One map per row, column name to value; a NULL column is left out, so the fresh table's
  // default applies.
  std::vector<ColumnMap> users;
  std::vector<ColumnMap> mappings;
  std::vector<ColumnMap> folders;
  std::vector<ColumnMap> customLocations;
  bool hasActiveUser = false;
  std::string activeUserId;
};

// Reads each table of the file at `path` up to its first unreadable row. Opens the file on a
// connection of its own, read-write so that SQLite can replay a journal kept beside it. A table
// that is missing or has other columns gives no rows.
SalvagedRows salvageDamagedStore(const std::u16string& path);

// Whether "out of memory" from the file at `path` is the file's doing: read on a connection of its
// own it answers so again, while a private in-memory database does the same work before and after.
// A damaged schema can make SQLite answer so on every read however much memory there is; memory
// that really runs short fails the in-memory work too, and then the file is not blamed.
bool fileReadsOutOfMemory(const std::u16string& path);

}  // namespace filespanel
