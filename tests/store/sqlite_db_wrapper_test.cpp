/*
 * Drives the SQLite wrapper against a real database file in a temp home and checks its results
 * from two sides. Calls go through one wrapper connection, which reads back its own uncommitted
 * rows, while a separate raw connection shows what has reached the file. Since an upper-case
 * INSERT leaves a transaction open, a test has to commit before the raw connection can see its
 * rows. The closing tests leave the fixture aside to cover a database that failed to open and the
 * texts for result codes.
 */
#include "store/sqlite_db_wrapper.h"

#include <gtest/gtest.h>

#include "raw_db.h"
#include "store/file_sync_sqlite_db_wrapper.h"
#include "temp_home.h"

namespace filespanel {
namespace {

using testing::RawDb;
using testing::TempHome;

class SqliteDBWrapperTest : public ::testing::Test {
 protected:
  // Creating the table leaves no transaction open; the transaction test relies on this when its
  // first commit returns -1.
  void SetUp() override {
    ASSERT_EQ(db_.openDatabase(home_.u16("store.db")), 0);
    ASSERT_EQ(db_.execute("CREATE TABLE t (k TEXT PRIMARY KEY, v TEXT)"), 0);
  }
  std::filesystem::path file() const { return home_.path() / "store.db"; }

  // Declared before the wrapper because members are destroyed in reverse order, so the connection
  // goes away before the home that holds its file.
  TempHome home_;
  FileSyncSqliteDbWrapper db_;
};

// Values that would end a literal, start a format directive or a comment if they were pasted into
// the statement text.
const std::vector<std::string> kHostileValues = {"O'Brien's folder",
                                                 "100% done %s %n %q",
                                                 "'; DROP TABLE t; --",
                                                 "a\"b`c",
                                                 "",
                                                 "/home/x/Tessary Files (it's 50%)"};

// Passes each value through a builder as data, as key and as condition. A broken quote would show
// up as a failed call, a changed value or a lost table.
TEST_F(SqliteDBWrapperTest, EveryBuilderStoresAndFindsHostileValuesUnchanged) {
  for (const std::string& value : kHostileValues) {
    SCOPED_TRACE(value);
    ASSERT_TRUE(db_.insertOrReplaceRowWithMap({{"k", value}, {"v", value + "-v"}}, "t"));
    ValueList found;
    ASSERT_TRUE(db_.selectValueList("v", {{"k", value}}, "t", found));
    EXPECT_EQ(found, ValueList{value + "-v"});
    ASSERT_TRUE(db_.updateRows({{"v", value}}, {{"k", value}}, "t"));
    ValueList updated;
    ASSERT_TRUE(db_.selectValues("v", {{"k", value}}, "t", updated));
    EXPECT_EQ(updated, ValueList{value});
    ASSERT_TRUE(db_.deleteRows({{"k", value}}, "t"));
    ValueList gone;
    // With the row deleted, the select returns false, which also proves that the delete matched
    // the value exactly.
    EXPECT_FALSE(db_.selectValues("*", {{"k", value}}, "t", gone));
    // The same values through the positional inserts.
    ASSERT_TRUE(db_.insertRow({value, value}, "t"));
    // The key already exists, so this replaces the row instead of adding one, and v becomes
    // "again".
    ASSERT_TRUE(db_.insertOrReplaceRow({value, "again"}, "t"));
    ASSERT_TRUE(db_.insertRowWithMap({{"k", value + "2"}, {"v", value}}, "t"));
    ASSERT_EQ(db_.commit(), 0);
  }
  RawDb raw(file());
  EXPECT_TRUE(raw.hasTable("t"));
  EXPECT_EQ(raw.value("SELECT v FROM t WHERE k='O''Brien''s folder'"), "again");
  // Each pass leaves two rows, one under the value and one under the value with "2" appended, so
  // six values give 12.
  EXPECT_EQ(raw.value("SELECT count(*) FROM t"), std::to_string(2 * kHostileValues.size()));
}

TEST_F(SqliteDBWrapperTest, FormattedStatementsQuoteArgumentsWithPercentQ) {
  const std::string hostile = "it's 100% '); DELETE FROM t; --";
  // %q doubles single quotes, so "it's" is written as "it''s" inside the literal. The percent sign
  // in the argument is not read as a directive.
  ASSERT_EQ(db_.execute("INSERT INTO t (k, v) VALUES ('%q', '%q')", hostile, "x"), 0);
  ASSERT_EQ(db_.commit(), 0);
  ValueList values;
  ASSERT_EQ(db_.queryValues(values, "SELECT k, v FROM t WHERE k='%q'", hostile), 0);
  EXPECT_EQ(values, (ValueList{hostile, "x"}));
}

TEST_F(SqliteDBWrapperTest, EmptySelectReportsNoValue) {
  ValueList values = {"kept"};
  EXPECT_FALSE(db_.selectValueList("v", {{"k", "missing"}}, "t", values));
  // A select that finds nothing leaves the caller's list as it was, so old contents are no sign of
  // success.
  EXPECT_EQ(values, ValueList{"kept"});
  EXPECT_EQ(db_.lastResultCode(), -1);
  EXPECT_EQ(db_.lastErrorText(), "DB entry found empty");
  EXPECT_EQ(db_.errorCodeName(db_.lastResultCode()), "DB_EMPTY");
  EXPECT_EQ(db_.queryValues(values, "SELECT v FROM t"), -1);
}

TEST_F(SqliteDBWrapperTest, QueryReadsRowsFlatAndStopsAtNull) {
  ASSERT_EQ(db_.execute("INSERT INTO t VALUES ('a', '1')"), 0);
  ASSERT_EQ(db_.execute("INSERT INTO t VALUES ('b', NULL)"), 0);
  ASSERT_EQ(db_.execute("INSERT INTO t VALUES ('c', '3')"), 0);
  ValueList values;
  ASSERT_EQ(db_.queryValues(values, "SELECT k, v FROM t ORDER BY k"), 0);
  // Rows are appended column by column into one list. The NULL in row b ends the whole read, not
  // just that row, so c is never reached, yet the call still returns 0.
  EXPECT_EQ(values, (ValueList{"a", "1", "b"}));
  ValueList all;
  ASSERT_TRUE(db_.selectValueList("k", {}, "t", all));
  EXPECT_EQ(all, (ValueList{"a", "b", "c"}));
}

TEST_F(SqliteDBWrapperTest, WritesOpenATransactionThatCommitCloses) {
  EXPECT_EQ(db_.commit(), -1);  // nothing open: nothing runs
  ASSERT_EQ(db_.execute("INSERT INTO t VALUES ('a', '1')"), 0);
  {
    // A second connection does not see the row until the commit.
    RawDb other(file());
    // The inner block ends the second connection's life before the commit, so it cannot hold a
    // lock on the file at that point.
    EXPECT_EQ(other.value("SELECT count(*) FROM t"), "0");
  }
  EXPECT_EQ(db_.commit(), 0);
  EXPECT_EQ(db_.commit(), -1);
  RawDb other(file());
  EXPECT_EQ(other.value("SELECT count(*) FROM t"), "1");
}

// Only the case of the keyword differs from the previous test: lower case opens no transaction, so
// the row is in the file without a commit.
TEST_F(SqliteDBWrapperTest, LowerCaseInsertRunsOnItsOwn) {
  ASSERT_EQ(db_.execute("insert into t values ('a', '1')"), 0);
  EXPECT_EQ(db_.commit(), -1);  // autocommitted, no transaction was opened
  RawDb other(file());
  EXPECT_EQ(other.value("SELECT v FROM t WHERE k='a'"), "1");
}

TEST_F(SqliteDBWrapperTest, OnlyTheFirstStatementRuns) {
  // The text after the first semicolon is dropped silently, and the result is still 0.
  ASSERT_EQ(db_.execute("INSERT INTO t VALUES ('a', '1'); DROP TABLE t"), 0);
  ASSERT_EQ(db_.commit(), 0);
  RawDb other(file());
  EXPECT_TRUE(other.hasTable("t"));
}

TEST_F(SqliteDBWrapperTest, DeleteOrUpdateWithoutConditionsIsRefused) {
  ASSERT_TRUE(db_.insertRow({"a", "1"}, "t"));
  EXPECT_FALSE(db_.deleteRows({}, "t"));
  EXPECT_EQ(db_.lastResultCode(), 1);
  EXPECT_FALSE(db_.updateRows({{"v", "2"}}, {}, "t"));
  ValueList values;
  // Empty conditions are accepted for a select, where they mean all rows. The value is still "1",
  // so neither refused call touched the row.
  ASSERT_TRUE(db_.selectValues("v", {}, "t", values));
  EXPECT_EQ(values, ValueList{"1"});
}

TEST_F(SqliteDBWrapperTest, FailedStatementKeepsCodeAndMessage) {
  EXPECT_EQ(db_.execute("SELECT * FROM missing"), 1);
  // The text is chosen by result code, so it does not name the missing table.
  EXPECT_EQ(db_.lastErrorText(), "Sqlite Error: SQL error or missing database");
  ASSERT_TRUE(db_.insertRow({"a", "1"}, "t"));
  // The key "a" is taken, and a plain insert does not replace it, so the primary key constraint
  // fails with code 19.
  EXPECT_FALSE(db_.insertRow({"a", "2"}, "t"));
  EXPECT_EQ(db_.lastResultCode(), 19);
  EXPECT_EQ(db_.errorCodeName(19), "SQLITE_CONSTRAINT");
  EXPECT_EQ(db_.lastErrorText(), "Sqlite Error: Abort due to constraint violation");
}

// Uses no fixture, because the fixture's setup would open a database first.
TEST(SqliteDBWrapperClosed, EveryStatementReportsNotInitialized) {
  TempHome home;
  FileSyncSqliteDbWrapper db;
  // A folder that does not exist cannot hold the file.
  EXPECT_EQ(db.openDatabase(home.u16("missing/folder/x.db")), 14);
  // Searching backwards from position 0 makes this a prefix test, leaving the rest of the message
  // open.
  EXPECT_EQ(db.lastErrorText().rfind("Error opening the database - ", 0), 0u) << db.lastErrorText();
  EXPECT_EQ(db.errorCodeName(14), "SQLITE_CANTOPEN");
  ValueList values;
  EXPECT_EQ(db.execute("SELECT 1"), 1);
  EXPECT_EQ(db.lastErrorText(), "db is not initialized");
  EXPECT_EQ(db.queryValues(values, "SELECT 1"), 1);
  // Without a database, commit returns 1, unlike the -1 it gives when a database is open but no
  // transaction is.
  EXPECT_EQ(db.commit(), 1);
  EXPECT_FALSE(db.insertRow({"a"}, "t"));
  EXPECT_FALSE(db.insertOrReplaceRowWithMap({{"a", "b"}}, "t"));
  EXPECT_FALSE(db.selectValueList("*", {}, "t", values));
  EXPECT_FALSE(db.deleteRows({{"a", "b"}}, "t"));
  EXPECT_FALSE(db.updateRows({{"a", "b"}}, {{"a", "b"}}, "t"));
  EXPECT_EQ(db.lastErrorText(), "db is not initialized");
}

// Names and messages are looked up separately, so a code can have one without the other: 6 has
// only a message, 27 only a name, and 28 neither.
TEST(SqliteResultTexts, NamesAndMessagesFollowTheTables) {
  struct Row {
    int code;
    const char* name;
    const char* message;
  };
  const Row rows[] = {
      {-1, "DB_EMPTY", "DB entry found empty"},
      {0, "SQLITE_OK", ""},
      {5, "SQLITE_BUSY", "Sqlite Error: The database file is locked"},
      {6, "", "Sqlite Error: A table in the database is locked"},
      {13, "", "Sqlite Error: Insertion failed because database is full"},
      {16, "", "Sqlite Error: Database is empty"},
      {26, "SQLITE_NOTADB", "Sqlite Error: File opened that is not a database file"},
      {27, "SQLITE_NOTICE", ""},
      {28, "", ""},
      {100, "SQLITE_ROW", ""},
      {101, "SQLITE_DONE", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    EXPECT_EQ(sqliteResultName(row.code), row.name);
    EXPECT_EQ(sqliteResultMessage(row.code), row.message);
  }
}

}  // namespace
}  // namespace filespanel
