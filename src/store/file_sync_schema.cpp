/*
 * Builds the SQL that creates filesync.db from nothing or raises an older database one version at
 * a time. Nothing is executed here: the caller has to run each list in order, since later
 * statements use tables and columns that earlier ones made. The fresh schema and the full chain of
 * migrations end in the same tables, so a schema change needs a new migration entry, the same
 * change in the fresh list, and a new version number in both and in kFileSyncSchemaVersion.
 */
#include "store/file_sync_schema.h"

namespace filespanel {
namespace {

// Without IF NOT EXISTS this fails on a database that already has users. The last migration spells
// out its own tolerant variant, whose columns have to match these.
constexpr const char* kCreateUsers =
    "CREATE TABLE users (user_id TEXT\tPRIMARY KEY, user_email TEXT, user_account_type TEXT)";

}  // namespace

// A statement split over lines is parenthesized, so that two statements with a missing comma
// between them cannot pass for one.
StatementList freshSchemaStatements() {
  // The version literal has to equal kFileSyncSchemaVersion. The column is TEXT, so SQLite stores
  // the number 6 as '6', the form the migrations write.
  return {
      ("CREATE TABLE user_bucket_mapping (cloud_id TEXT, user_id TEXT, bucket_id TEXT, cloud_name "
       "TEXT, sync_status TEXT DEFAULT 'off', favorite TEXT DEFAULT 'yes', PRIMARY KEY(cloud_id, "
       "user_id))"),
      kCreateUsers,
      ("CREATE TABLE custom_folder_locations (cloud_id TEXT, user_id TEXT, path TEXT, PRIMARY KEY "
       "(cloud_id, user_id))"),
      "CREATE TABLE global_data (key varchar2(255), value TEXT, PRIMARY KEY (key))",
      "INSERT INTO global_data (key, value) VALUES ('schema_version', 6)",
      "INSERT INTO global_data (key,value) VALUES ('active_userID', '')",
      "CREATE TABLE folders (bucket_id TEXT, path TEXT, PRIMARY KEY (bucket_id))",
  };
}

StatementList versionOneStatements() {
  // As a std::string this allows joining with +, which two plain literals do not.
  const std::string familyName = "Tessary";
  // Tables whose keys change are renamed, created anew, filled from the old copy and dropped. The
  // cloud_name update has to precede the cloud_id update: both look for 'public', and the second
  // one replaces that value.
  return {
      "ALTER TABLE folders RENAME TO folders_Old",
      ("CREATE TABLE folders (cloud_id TEXT, user_id TEXT, path TEXT, cloud_name TEXT, sync_status "
       "TEXT DEFAULT 'off', PRIMARY KEY (path), UNIQUE(cloud_id, user_id))"),
      ("INSERT INTO folders ('cloud_id', 'user_id', 'path', 'cloud_name') SELECT cloud_id, "
       "user_id, path, cloud_name FROM folders_Old"),
      "UPDATE folders SET cloud_name='" + familyName + "' " + "WHERE cloud_id = 'public'",
      std::string("UPDATE folders SET cloud_id='") + "00000000-0000-0000-0000-000000000000" + "' " +
          "WHERE cloud_id = 'public'",
      "DROP TABLE folders_Old",
      "ALTER TABLE custom_folder_locations RENAME TO custom_folder_locations_Old",
      ("CREATE TABLE custom_folder_locations (cloud_id TEXT, user_id TEXT, path TEXT, PRIMARY KEY "
       "(cloud_id, user_id))"),
      ("INSERT INTO custom_folder_locations ('user_id', 'path') SELECT user_id, path FROM "
       "custom_folder_locations_Old"),
      "DROP TABLE custom_folder_locations_Old",
      "CREATE TABLE global_data (key varchar2(255), value TEXT, PRIMARY KEY (key))",
      "INSERT INTO global_data (key, value) VALUES ('schema_version', 1)",
  };
}

std::vector<StatementList> migrationStatements() {
  // The index is the version a list starts from: a database at version 3 needs entries 3, 4 and 5
  // to reach 6. In the step to 4, bucket_id is filled first (user u1 and cloud c1 give u1_c1)
  // because the path table is copied from it before folders is rebuilt without path. In the step
  // to 6, folders has to give up its name before bucket_path_mapping can take it.
  return {
      versionOneStatements(),
      {
          "UPDATE global_data SET value='2' where key='schema_version'",
          "INSERT INTO global_data (key, value) VALUES ('active_userID', '')",
      },
      {
          "ALTER TABLE folders ADD COLUMN favorite TEXT DEFAULT 'yes'",
          "UPDATE global_data SET value='3' where key='schema_version'",
      },
      {
          "ALTER TABLE folders ADD COLUMN bucket_id TEXT",
          "UPDATE folders SET bucket_id = user_id ||  '_' ||  cloud_id",
          ("CREATE TABLE bucket_path_mapping (bucket_id TEXT, path TEXT, PRIMARY KEY (bucket_id), "
           "UNIQUE(path))"),
          ("INSERT INTO bucket_path_mapping ('bucket_id', 'path') SELECT bucket_id, path FROM "
           "folders"),
          "ALTER TABLE folders RENAME TO folders_Old",
          ("CREATE TABLE folders (cloud_id TEXT, user_id TEXT, bucket_id TEXT, cloud_name TEXT, "
           "sync_status TEXT DEFAULT 'off', favorite TEXT DEFAULT 'yes', PRIMARY KEY(cloud_id, "
           "user_id))"),
          ("INSERT INTO folders ('cloud_id', 'user_id', 'bucket_id', 'cloud_name', 'sync_status', "
           "'favorite') SELECT cloud_id, user_id, bucket_id, cloud_name, sync_status, favorite "
           "FROM folders_Old"),
          "DROP TABLE folders_Old",
          "UPDATE global_data SET value='4' where key='schema_version'",
      },
      {
          "ALTER TABLE bucket_path_mapping RENAME TO bucket_path_mapping_Old",
          "CREATE TABLE bucket_path_mapping (bucket_id TEXT, path TEXT, PRIMARY KEY (bucket_id))",
          ("INSERT INTO bucket_path_mapping ('bucket_id', 'path') SELECT bucket_id, path FROM "
           "bucket_path_mapping_Old"),
          "DROP TABLE bucket_path_mapping_Old",
          "UPDATE global_data SET value='5' where key='schema_version'",
      },
      {
          "ALTER TABLE folders RENAME TO user_bucket_mapping",
          "ALTER TABLE bucket_path_mapping RENAME TO folders",
          // The sync engine's database may have had no users table; without it no user could
          // ever be recorded, so the last step makes sure one exists.
          ("CREATE TABLE IF NOT EXISTS users (user_id TEXT\tPRIMARY KEY, user_email TEXT, "
           "user_account_type TEXT)"),
          "UPDATE global_data SET value='6' where key='schema_version'",
      },
  };
}

}  // namespace filespanel
