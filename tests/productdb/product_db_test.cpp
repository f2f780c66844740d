// The installed-product database: sessions, the sync engine's versions and name, schema creation
// and upgrade, against real files under a temp program-files folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "foundation/text_utils.h"
#include "productdb/pim_db_interface.h"
#include "productdb/pim_db_session.h"
#include "productdb/pim_sqlite.h"
#include "raw_db.h"
#include "recording_host.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::RawDb;
namespace fs = std::filesystem;

// Each test works on a real database file below a temporary home. The environment variable leads
// the layer there, writeCurrentDatabase has the layer write its own schema, and addVersion puts
// rows in through a separate raw connection. The test then calls the pimDb functions, passing the
// session key that pimDbCreateSession fills in until pimDbDestroySession ends it.
class ProductDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The final 1 overwrites a value inherited from the environment, so a test cannot reach a real
    // installation. dbFile() repeats the same "programs" folder and must change with it.
    setenv("FILESPANEL_PROGRAM_FILES", (home_.path() / "programs").c_str(), 1);
  }
  void TearDown() override { unsetenv("FILESPANEL_PROGRAM_FILES"); }
  fs::path dbFile() const { return home_.path() / "programs/Quorvin/caps/qxpim.db"; }

  // A current database, written by the layer itself into a file that already exists.
  void writeCurrentDatabase() {
    fs::create_directories(dbFile().parent_path());
    // A session that has to create the file deletes it again on closing, so an empty file is put
    // there first. SQLite takes a zero-length file as an empty database.
    std::ofstream(dbFile()).close();
    PIMSqlite writer;
    // An ASSERT in a void helper returns from the helper only; the calling test carries on.
    ASSERT_TRUE(writer.initWithDBPath(dbFile().string(), true));
  }
  // One installed version of `code`; `folderExists` decides whether its install folder is there.
  void addVersion(const std::string& code, const std::string& version, const std::string& family,
                  const std::string& build, bool folderExists = true) {
    const fs::path folder = home_.path() / "installed" / (code + "-" + version + "-" + family);
    // The InstallDir row is written either way, so false gives a version that is recorded but
    // whose folder is missing.
    if (folderExists) fs::create_directories(folder);
    RawDb raw(dbFile());
    // These three values identify the version in all three rows. They go into the SQL text as they
    // are, so arguments must not contain a single quote.
    const std::string row = "'" + code + "', '" + version + "', '" + family + "'";
    ASSERT_EQ(raw.exec("INSERT INTO product_installation_info VALUES (" + row +
                       ", 1);"
                       "INSERT INTO product_installation_meta_info VALUES (" +
                       row + ", 'InstallDir', '" + folder.string() +
                       "');"
                       "INSERT INTO product_installation_meta_info VALUES (" +
                       row + ", 'BuildVersion', '" + build + "');"),
              "");
  }

  testing::TempHome home_;
  testing::RecordingHost host_;
};

TEST_F(ProductDbTest, NoDatabaseFileLeavesTheNameEmpty) {
  std::u16string name;
  EXPECT_FALSE(getSyncEngineDisplayName(host_.table().log, name));
  EXPECT_TRUE(name.empty());
  // Both failures are logged: the version query is still made after the session could not be
  // created, and reports its own code.
  EXPECT_TRUE(host_.hasLogContaining(u"pimDbCreateSession returned error = 11"));
  EXPECT_TRUE(host_.hasLogContaining(u"pimDbGetProductInstalledVersions returned error = 20"));
  EXPECT_FALSE(fs::exists(dbFile()));  // a read-only lookup creates no database
  EXPECT_TRUE(fs::is_directory(dbFile().parent_path()));
}

TEST_F(ProductDbTest, LatestInstalledVersionAndDisplayName) {
  writeCurrentDatabase();
  // As text "4.9.0" sorts after "4.10.1", so the expected answer needs the parts compared as
  // numbers, 10 over 9. The three rows below carry higher versions still, and each would win if
  // its filter were dropped.
  addVersion("DRFW", "4.9.0", "32Bit", "4.9.0.12");
  addVersion("DRFW", "4.10.1", "32Bit", "4.10.1.77");
  addVersion("DRFW", "9.0.0", "64Bit", "9.0.0.1");         // another processor family
  addVersion("DRFW", "5.0.0", "32Bit", "5.0.0.1", false);  // its install folder was removed
  addVersion("XYZW", "7.0.0", "32Bit", "7.0.0.1");         // another product
  std::u16string version;
  ASSERT_TRUE(getLatestSyncEngineVersion(host_.table().log, version));
  EXPECT_EQ(version, u"4.10.1");
  std::u16string name;
  ASSERT_TRUE(getSyncEngineDisplayName(host_.table().log, name));
  EXPECT_EQ(name, u"Tessary Sync 4.10.1.77");
  EXPECT_TRUE(host_.logs().empty());
}

TEST_F(ProductDbTest, SessionQueriesAndTheirCodes) {
  writeCurrentDatabase();
  addVersion("DRFW", "4.1,x", "32Bit", "b1");  // a comma inside a version survives the list
  addVersion("DRFW", "4.2", "32Bit", "b2");
  std::string key;
  ASSERT_EQ(pimDbCreateSession(false, key), kPIMSuccess);
  EXPECT_EQ(key.size(), 38u);
  std::string text;
  ASSERT_EQ(pimDbGetProductInstalledVersions(key, "DRFW", 0, text), kPIMSuccess);
  // "Win32" maps to family code 0, the same family as the query above. This helper also splits the
  // list text back into separate versions, and it runs here without a log function.
  EXPECT_EQ(getInstalledProductVersions(nullptr, key, "DRFW", u"Win32"),
            (std::vector<std::u16string>{u"4.1,x", u"4.2"}));
  EXPECT_EQ(pimDbGetProductInstallDir(key, "DRFW", "4.2", 0, text), kPIMSuccess);
  EXPECT_TRUE(fs::is_directory(text));
  EXPECT_EQ(pimDbGetProductBuildVersion(key, "DRFW", "4.2", 0, text), kPIMSuccess);
  EXPECT_EQ(text, "b2");
  // Both rows are 32Bit, so family code 1 matches nothing, although the product and version exist.
  EXPECT_EQ(pimDbGetProductBuildVersion(key, "DRFW", "4.2", 1, text), kPIMNotFound);
  EXPECT_EQ(pimDbGetProductInstalledVersions(key, "", 0, text), kPIMMissingArgument);
  // A quote in a value stays inside its literal.
  EXPECT_EQ(pimDbGetProductInstalledVersions(key, "DRFW' OR '1'='1", 0, text), kPIMNotFound);
  EXPECT_EQ(pimDbDestroySession(key), kPIMSuccess);
  // Once destroyed, the key is refused by queries and by a second destroy alike, so closing twice
  // gives an error code.
  EXPECT_EQ(pimDbGetProductInstalledVersions(key, "DRFW", 0, text), kPIMNoSession);
  EXPECT_EQ(pimDbDestroySession(key), kPIMNoSession);
}

TEST_F(ProductDbTest, CurrentDatabaseOpensReadOnlyUnchanged) {
  writeCurrentDatabase();
  addVersion("DRFW", "4.2", "32Bit", "b2");
  const auto before = fs::last_write_time(dbFile());
  std::ifstream in(dbFile(), std::ios::binary);
  // The stream iterators copy every byte, whitespace included; the empty braces stand for the end
  // iterator.
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::string key;
  ASSERT_EQ(pimDbCreateSession(false, key), kPIMSuccess);
  EXPECT_EQ(pimDbDestroySession(key), kPIMSuccess);
  std::ifstream again(dbFile(), std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), bytes);
  // The time is compared as well as the bytes, because a rewrite with identical content would pass
  // the byte check alone.
  EXPECT_EQ(fs::last_write_time(dbFile()), before);
  EXPECT_TRUE(fs::exists(dbFile()));
}

TEST_F(ProductDbTest, NewDatabaseGetsTheSchemaAndIsRemovedWhenClosed) {
  std::string key;
  ASSERT_EQ(pimDbCreateSession(true, key), kPIMSuccess);
  {
    // The file has to be inspected while the session is open, since closing removes it. The block
    // closes this second connection before the session is destroyed.
    RawDb raw(dbFile(), SQLITE_OPEN_READONLY);
    EXPECT_EQ(raw.value("SELECT Value FROM pim_meta WHERE Key='schema_version'"), "2");
    EXPECT_EQ(raw.value("SELECT Value FROM pim_meta WHERE Key='schema_compatibility_version'"),
              "1");
    EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE type='table'"), "8");
    // SQLite keeps the text of the CREATE statement, so the spacing counts here: a reformatted
    // statement in the layer fails this check.
    EXPECT_EQ(raw.value("SELECT sql FROM sqlite_master WHERE name='pim_meta'"),
              "CREATE TABLE pim_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) )");
  }
  EXPECT_EQ(pimDbDestroySession(key), kPIMSuccess);
  EXPECT_FALSE(fs::exists(dbFile()));  // it did not exist before this session
}

// A version-1 database: no processor family columns, the four old indexes.
void writeVersionOneDatabase(const fs::path& file, bool withMeta) {
  RawDb raw(file);
  // The rows at the end are the ones the upgrade must carry over. The doubled quote stores "it's
  // 3.0", a value that breaks any copy that pastes it unescaped into SQL.
  std::string sql =
      "CREATE TABLE product_installation_info (SAPCode, ProductVersion, Status INT);"
      "CREATE TABLE product_installation_meta_info (SAPCode, ProductVersion, Key, Value);"
      "CREATE TABLE package_installation_info (SAPCode, ProductVersion, PackageName, "
      "PackageVersion);"
      "CREATE TABLE package_installation_meta_info (SAPCode, ProductVersion, PackageName, "
      "PackageVersion, Key, Value);"
      "CREATE TABLE product_reference_info (SAPCode, ProductVersion, ReferencingSAPCode, "
      "ReferencingProductVersion, Type);"
      "CREATE TABLE Package_reference_info (PackageName, PackageVersion, SAPCode, "
      "ProductVersion, Type);"
      "CREATE TABLE user_action_info (SAPCode, ProductVersion, Action, TimeOfAction);"
      "CREATE INDEX PackageInstallationInfo_index_all ON package_installation_info (SAPCode);"
      "CREATE INDEX PackageInstallationMetaInfo_index_all ON package_installation_meta_info "
      "(SAPCode);"
      "CREATE INDEX ProductInstallationInfo_index_all ON product_installation_info (SAPCode);"
      "CREATE INDEX ProductInstallationMetaInfo_index_all ON product_installation_meta_info "
      "(SAPCode);"
      "INSERT INTO product_installation_info VALUES ('DRFW', '3.0', 1);"
      "INSERT INTO product_installation_meta_info VALUES ('DRFW', '3.0', 'BuildVersion', "
      "'it''s 3.0');"
      "INSERT INTO product_reference_info VALUES ('DRFW', '3.0', 'HOST', '1.0', 'needs');";
  // Without pim_meta no schema version is recorded. The upgrade test expects the same result for
  // both forms, so a missing table has to count as version 1.
  if (withMeta) {
    sql +=
        "CREATE TABLE pim_meta (Key TEXT, Value TEXT, PRIMARY KEY (Key));"
        "INSERT INTO pim_meta VALUES ('schema_version', '1');";
  }
  ASSERT_EQ(raw.exec(sql), "");
}

// The parameter says whether the old database has a pim_meta table.
class ProductDbUpgradeTest : public ProductDbTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProductDbUpgradeTest, VersionOneGetsProcessorFamilies) {
  writeVersionOneDatabase(dbFile(), GetParam());
  std::string key;
  // Read-only, the upgrade cannot run and the session fails.
  EXPECT_EQ(pimDbCreateSession(false, key), kPIMAccessRefused);
  // The refused attempt above must leave the file as it was, because this session upgrades that
  // same file.
  ASSERT_EQ(pimDbCreateSession(true, key), kPIMSuccess);
  std::string build;
  // Version-1 rows have no family and become 64Bit, so the row is found under family code 1.
  EXPECT_EQ(pimDbGetProductBuildVersion(key, "DRFW", "3.0", 1, build), kPIMSuccess);
  EXPECT_EQ(build, "it's 3.0");
  EXPECT_EQ(pimDbDestroySession(key), kPIMSuccess);
  RawDb raw(dbFile());
  EXPECT_EQ(raw.value("SELECT Value FROM pim_meta WHERE Key='schema_version'"), "2");
  EXPECT_EQ(raw.query("SELECT ProcessorFamily, ReferencingProcessorFamily FROM "
                      "product_reference_info"),
            (std::vector<std::string>{"64Bit", "64Bit"}));
  EXPECT_EQ(raw.value("SELECT ProcessorFamily FROM product_installation_info"), "64Bit");
  // The four old indexes must be gone. The underscore in LIKE matches any single character, which
  // does no harm here.
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE type='index' AND name LIKE "
                      "'%index_all'"),
            "0");
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%_new'"), "0");
}

INSTANTIATE_TEST_SUITE_P(Meta, ProductDbUpgradeTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WithMeta" : "WithoutMeta"; });

TEST_F(ProductDbTest, FailedUpgradeStepIsRolledBack) {
  writeVersionOneDatabase(dbFile(), true);
  {
    RawDb raw(dbFile());
    // With one of the four old indexes missing, an upgrade step fails. The block closes this
    // connection before the session opens the file.
    ASSERT_EQ(raw.exec("DROP INDEX ProductInstallationMetaInfo_index_all"), "");
  }
  std::string key;
  EXPECT_EQ(pimDbCreateSession(true, key), kPIMOtherError);
  RawDb raw(dbFile());
  EXPECT_EQ(raw.value("SELECT Value FROM pim_meta WHERE Key='schema_version'"), "1");
  // Four indexes less the one dropped above leaves three, so the failed upgrade must not have
  // removed any of them.
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%index_all'"), "3");
  EXPECT_EQ(raw.value("SELECT count(*) FROM sqlite_master WHERE name LIKE '%_new'"), "0");
}

TEST(ProductDbText, VersionListsAndCodes) {
  // In the list text a backslash protects the comma after it: 4.1\,x,4.2 splits only at the second
  // comma.
  EXPECT_EQ(splitVersionList("4.1\\,x,4.2"), (std::vector<std::string>{"4.1,x", "4.2"}));
  // Blanks and tabs before an entry are dropped, and two backslashes in the list text stand for
  // one.
  EXPECT_EQ(splitVersionList(" \t4.1, 4.2\\\\"), (std::vector<std::string>{"4.1", "4.2\\"}));
  EXPECT_EQ(splitVersionList(""), std::vector<std::string>{});
  const std::vector<std::string> odd = {"a,b", "c\\", "d"};
  // "c\" is the hard case: unless joining doubles its backslash, that backslash would protect the
  // separator and merge the entry with "d".
  EXPECT_EQ(splitVersionList(joinVersionList(odd)), odd);
  struct Code {
    int sqlite;
    int pim;
  };
  // SQLite's 0, 100 (row) and 101 (done) all count as success. The other codes fall into groups,
  // for example 10, 13 and 26 into 6, while the general error 1 and misuse 21 give 12.
  for (Code c : {Code{0, 0}, Code{100, 0}, Code{101, 0}, Code{7, 5}, Code{10, 6}, Code{13, 6},
                 Code{26, 6}, Code{11, 7}, Code{19, 8}, Code{12, 10}, Code{16, 10}, Code{3, 11},
                 Code{8, 11}, Code{14, 11}, Code{23, 11}, Code{5, 14}, Code{1, 12}, Code{21, 12}}) {
    EXPECT_EQ(pimErrorForSqliteCode(c.sqlite), c.pim) << c.sqlite;
  }
  // Case does not matter, and "osx10" shows that a name need not be exactly "osx". Other names,
  // even an empty one, give 1.
  for (const char16_t* platform : {u"WIN32", u"win32", u"osx10", u"OSX"}) {
    EXPECT_EQ(processorFamilyCodeForPlatform(platform), 0);
  }
  for (const char16_t* platform : {u"win64", u"linux", u""}) {
    EXPECT_EQ(processorFamilyCodeForPlatform(platform), 1);
  }
}

}  // namespace
}  // namespace filespanel
