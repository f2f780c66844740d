// The statement lists of filesync.db: the fresh schema at the current version, the list that turns
// a copied sync engine database (version 0) into version 1, and one list per later version.
#pragma once

#include <string>
#include <vector>

namespace filespanel {

inline constexpr int kFileSyncSchemaVersion = 6;

using StatementList = std::vector<std::string>;

// Creates an empty database at kFileSyncSchemaVersion.
StatementList freshSchemaStatements();
// Version 0 (the sync engine's own database) to 1.
StatementList versionOneStatements();
// Entry i-1 turns version i-1 into version i, for i from 1 to kFileSyncSchemaVersion.
std::vector<StatementList> migrationStatements();

}  // namespace filespanel
