// StoreRead: what a read of the local store found. A read that could not be made (the store is
// not ready, the file failed to read) is kFailed, never kNone, so a caller cannot take "could not
// read" for "no row" and, say, treat a stored cloud as new.
#pragma once

#include <sqlite3.h>

#include "store/sqlite_result_texts.h"

namespace filespanel {

// Kept as written: clang-format 14 takes the attribute for the start of an initializer.
// clang-format off
enum class [[nodiscard]] StoreRead {
  kFound,   // the value was read and put in the output
  kNone,    // the read ran and there is no such row (or no value in it)
  kFailed,  // the read could not be made; the output is untouched
};
// clang-format on

// The outcome of a query's result code: rows read, none, or a failure.
inline StoreRead storeReadOf(int code) {
  if (code == SQLITE_OK) return StoreRead::kFound;
  return code == kSqliteNoValue ? StoreRead::kNone : StoreRead::kFailed;
}

}  // namespace filespanel
