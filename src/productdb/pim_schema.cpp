/*
 * Builds the SQL text for a new database and for the upgrade from version 1, without running it.
 * Both take their table definitions from kTables, so a rebuilt table gets the same form as a newly
 * created one. The statements must run in the order returned and inside one transaction, which
 * PIMSqlite provides: the upgrade drops each old table after copying it, and a stop halfway would
 * leave old and new forms side by side.
 */
#include "productdb/pim_schema.h"

#include <initializer_list>
#include <string_view>

namespace filespanel {
namespace {

// One table in both versions. Each name in oldColumns must also occur in columns, and familySet
// must fill each column that version 1 lacked, as the copy leaves those NULL.
struct Table {
  const char* name;
  const char* columns;     // the column definitions, as they follow "CREATE TABLE name ( "
  const char* oldColumns;  // the version-1 columns, copied as they are
  const char* familySet;   // the processor family columns the copied rows get
};

const Table kTables[] = {
    {"product_installation_info",
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Status INT, "
     "constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily) )",
     "SAPCode, ProductVersion, Status", "ProcessorFamily = '64Bit'"},
    {"product_installation_meta_info",
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Key TEXT, "
     "Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, Key) )",
     "SAPCode, ProductVersion, Key, Value", "ProcessorFamily = '64Bit'"},
    {"package_installation_info",
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName "
     "varchar(36), PackageVersion varchar(36), constraint pk PRIMARY KEY (SAPCode, "
     "ProductVersion, ProcessorFamily, PackageName, PackageVersion) )",
     "SAPCode, ProductVersion, PackageName, PackageVersion", "ProcessorFamily = '64Bit'"},
    {"package_installation_meta_info",
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), PackageName "
     "varchar(36), PackageVersion varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY "
     "(SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion, Key) )",
     "SAPCode, ProductVersion, PackageName, PackageVersion, Key, Value",
     "ProcessorFamily = '64Bit'"},
    {"product_reference_info",
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), "
     "ReferencingSAPCode varchar(36), ReferencingProductVersion varchar(36), "
     "ReferencingProcessorFamily varchar(36), Type varchar, constraint pk PRIMARY KEY (SAPCode, "
     "ProductVersion, ProcessorFamily, ReferencingSAPCode, ReferencingProductVersion, "
     "ReferencingProcessorFamily) )",
     "SAPCode, ProductVersion, ReferencingSAPCode, ReferencingProductVersion, Type",
     "ProcessorFamily = '64Bit', ReferencingProcessorFamily = '64Bit'"},
    {"Package_reference_info",
     "PackageName varchar(36), PackageVersion varchar(36), SAPCode varchar(36), ProductVersion "
     "varchar(36), ProcessorFamily varchar(36), Type TEXT, constraint pk PRIMARY KEY "
     "(PackageName, PackageVersion, SAPCode, ProductVersion, ProcessorFamily) )",
     "PackageName, PackageVersion, SAPCode, ProductVersion, Type", "ProcessorFamily = '64Bit'"},
    {"user_action_info",
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Action TEXT, "
     "TimeOfAction TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, "
     "Action, TimeOfAction) )",
     "SAPCode, ProductVersion, Action, TimeOfAction", "ProcessorFamily = '64Bit'"},
};

// The creation order of a new database.
const char* const kCreationOrder[] = {"product_installation_info",
                                      "package_installation_info",
                                      "product_installation_meta_info",
                                      "package_installation_meta_info",
                                      "product_reference_info",
                                      "Package_reference_info",
                                      "user_action_info"};

// The pieces of one statement, joined in a single allocation.
std::string joined(std::initializer_list<std::string_view> pieces) {
  size_t size = 0;
  for (std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces) text.append(piece);
  return text;
}

// Only the opening bracket is added here, since columns ends with the closing one. With the suffix
// "_new", user_action_info gives "CREATE TABLE user_action_info_new ( SAPCode ...".
std::string createStatement(const Table& table, const std::string& suffix) {
  return joined({"CREATE TABLE ", table.name, suffix, " ( ", table.columns});
}

// The comparison is case-sensitive, which matters for Package_reference_info. The last return is a
// fallback that the names in kCreationOrder do not reach, as each has an entry in kTables.
const Table& tableNamed(const std::string& name) {
  for (const Table& table : kTables) {
    if (name == table.name) return table;
  }
  return kTables[0];
}

}  // namespace

// Also run on its own, to give a database without a version its pim_meta table before the upgrade.
std::string pimCreateMetaTableStatement() {
  return "CREATE TABLE pim_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) )";
}

std::vector<std::string> pimCreateTableStatements() {
  std::vector<std::string> statements;
  for (const char* name : kCreationOrder)
    statements.push_back(createStatement(tableNamed(name), ""));
  statements.push_back(pimCreateMetaTableStatement());
  return statements;
}

std::vector<std::string> pimUpgradeToVersionTwoStatements() {
  // There is no IF EXISTS, so a version-1 database must have all four indexes; a missing one fails
  // its statement and with it the upgrade.
  std::vector<std::string> statements = {
      "DROP INDEX PackageInstallationInfo_index_all ",
      "DROP INDEX PackageInstallationMetaInfo_index_all ",
      "DROP INDEX ProductInstallationInfo_index_all ",
      "DROP INDEX ProductInstallationMetaInfo_index_all ",
  };
  // SQLite cannot change a primary key in place, so each table is copied into a new one that takes
  // over its name. Seven tables at five statements each, plus the four drops, make 39.
  for (const Table& table : kTables) {
    const std::string_view name = table.name;
    statements.push_back(createStatement(table, "_new"));
    // Naming the columns on both sides keeps the copy independent of their position. The family
    // columns stay NULL for the moment, which SQLite accepts in a primary key of this kind.
    statements.push_back(joined({"INSERT INTO ", name, "_new (", table.oldColumns, ") SELECT ",
                                 table.oldColumns, " FROM ", name}));
    // No WHERE: each copied row becomes a '64Bit' row. Left NULL, it would not match the family
    // condition of the lookups.
    statements.push_back(joined({"UPDATE ", name, "_new SET ", table.familySet}));
    // The old table has to go first, as the rename needs its name free.
    statements.push_back(joined({"DROP TABLE ", name}));
    statements.push_back(joined({"ALTER TABLE ", name, "_new RENAME TO ", name}));
  }
  return statements;
}

}  // namespace filespanel
