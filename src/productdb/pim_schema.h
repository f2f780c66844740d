// The installed-product database's schema: the statements that create it at version 2 and the
// step that upgrades a version-1 database.
#pragma once

#include <string>
#include <vector>

namespace filespanel {

inline constexpr const char* kPIMSchemaVersion = "2";
inline constexpr const char* kPIMSchemaCompatibilityVersion = "1";

// The CREATE TABLE statements of every table, pim_meta last.
std::vector<std::string> pimCreateTableStatements();
std::string pimCreateMetaTableStatement();
// Version 1 to 2: drop the old indexes, rebuild each table with its processor family columns.
std::vector<std::string> pimUpgradeToVersionTwoStatements();

}  // namespace filespanel
