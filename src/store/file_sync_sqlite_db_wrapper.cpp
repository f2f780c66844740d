#include "store/file_sync_sqlite_db_wrapper.h"

namespace filespanel {

int FileSyncSqliteDbWrapper::commit() {
  if (!database_.isOpen()) return database_.execute("COMMIT");  // "db is not initialized", 1
  if (!database_.inTransaction()) return kSqliteNoValue;
  return database_.execute("COMMIT");
}

}  // namespace filespanel
