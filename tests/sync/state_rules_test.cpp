// The keyword tables, the status rules, the view-state derivation and the quota percentage.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "recording_host.h"
#include "sync/cloud_sync_state.h"
#include "sync/driftwell_state.h"
#include "sync/file_operation_ledger.h"
#include "sync/panel_locks.h"
#include "sync/set_driftwell_state.h"
#include "sync/state_manager.h"
#include "sync/sync_keywords.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

std::string narrow(const std::u16string& text) { return RecordingHost::utf8(text); }

// Spells out both tables in full. A few keywords share a code: auth and unauthorized are both 3,
// local_quota and local_folder_not_empty both 25, so 44 minor keywords cover the 42 codes from 0
// to 41. The word disabled exists in both tables with different codes, 0 as major and 1 as minor.
TEST(SyncKeywords, EveryKeywordHasItsCode) {
  const std::vector<std::pair<std::u16string, int32_t>> majors = {
      {u"disabled", 0}, {u"stopped", 1}, {u"syncing", 2}, {u"idle", 3}, {u"error", 4}};
  for (const auto& [keyword, code] : majors) {
    SCOPED_TRACE(narrow(keyword));
    EXPECT_EQ(majorStateCode(keyword), code);
  }
  const std::vector<std::pair<std::u16string, int32_t>> minors = {
      {u"unconfigured", 0},
      {u"disabled", 1},
      {u"enabled", 2},
      {u"auth", 3},
      {u"proxy", 4},
      {u"connectivity", 5},
      {u"repeated_errors", 6},
      {u"bad_server", 7},
      {u"db_inconsistent", 8},
      {u"db_corrupt", 9},
      {u"bad_server_ver", 10},
      {u"memory_full", 11},
      {u"access_denied", 12},
      {u"journal_too_large", 13},
      {u"failed_to_start", 14},
      {u"system_sleep", 15},
      {u"user_blacklisted", 16},
      {u"client_id_not_whitelisted", 17},
      {u"local_folder_missing", 18},
      {u"local_folder_inaccessible", 19},
      {u"starting", 20},
      {u"analyzing", 21},
      {u"transferring", 22},
      {u"complete", 23},
      {u"item_errors", 24},
      {u"local_quota", 25},
      {u"remote_quota", 26},
      {u"local_error", 27},
      {u"server_error", 28},
      {u"unauthorized", 3},
      {u"does_not_exist", 29},
      {u"too_many_jobs", 30},
      {u"too_many_users", 31},
      {u"local_path_conflict", 32},
      {u"remote_path_conflict", 33},
      {u"local_folder_not_empty", 25},
      {u"failure", 34},
      {u"proxy_auth_bad", 35},
      {u"temp_server_err", 36},
      {u"local_err", 37},
      {u"server_err", 38},
      {u"user_stop", 39},
      {u"bad_server_err", 40},
      {u"disk_full", 41},
  };
  for (const auto& [keyword, code] : minors) {
    SCOPED_TRACE(narrow(keyword));
    EXPECT_EQ(minorStateCode(keyword), code);
  }
  // The sizes must match too, which catches a keyword added to the tables but not here. It also
  // covers the keywords with code 0, since an unknown word reads as 0 and would pass the lookup
  // above.
  EXPECT_EQ(majorKeywordCount(), majors.size());
  EXPECT_EQ(minorKeywordCount(), minors.size());
}

// An unknown keyword gets 0, the same code as disabled among the majors and unconfigured among the
// minors, so callers cannot tell the two apart by the code. The sizes are taken before and after
// because a lookup that inserts its key would let arbitrary input grow the table.
TEST(SyncKeywords, UnknownKeywordsReadAsZeroWithoutGrowingTheTables) {
  const size_t majors = majorKeywordCount();
  const size_t minors = minorKeywordCount();
  // The samples cover wrong case, a misspelling, the empty string, a very long one, and a string
  // of six characters with a null after idle. The last must be compared at full length: cut off at
  // the null it would match idle and give 3 as major.
  for (const std::u16string& keyword :
       {std::u16string(u"Idle"), std::u16string(u"compelte"), std::u16string(),
        std::u16string(100000, u'x'), std::u16string(u"idle\0x", 6)}) {
    EXPECT_EQ(majorStateCode(keyword), 0);
    EXPECT_EQ(minorStateCode(keyword), 0);
  }
  EXPECT_EQ(majorKeywordCount(), majors);
  EXPECT_EQ(minorKeywordCount(), minors);
}

// The state names run from -1 to 36, and the values next to either end give Undefined. Among the
// view states 0 has a name of its own, whereas 3 belongs to none.
TEST(DriftwellStateNames, KnownAndUnknownValues) {
  EXPECT_EQ(std::u16string(driftwellStateName(-1)), u"DriftwellStateNone");
  EXPECT_EQ(std::u16string(driftwellStateName(9)), u"DriftwellStateSyncOk");
  EXPECT_EQ(std::u16string(driftwellStateName(36)), u"DriftwellStateFailure");
  EXPECT_EQ(std::u16string(driftwellStateName(37)), u"Undefined");
  EXPECT_EQ(std::u16string(driftwellStateName(-2)), u"Undefined");
  EXPECT_EQ(std::u16string(viewStateName(FA_STATE_RESUMING)), u"FA_STATE_RESUMING");
  EXPECT_EQ(std::u16string(viewStateName(0)), u"FA_STATE_UNKNOWN");
  EXPECT_EQ(std::u16string(viewStateName(3)), u"Undefined");
}

// Every rule written out by keyword; every (major, minor) pair not listed must change nothing.
struct RuleRow {
  const char16_t* major;
  const char16_t* minor;
  int32_t state;
};

const std::vector<RuleRow>& ruleRows() {
  static const std::vector<RuleRow> rows = {
      {u"disabled", u"unconfigured", DriftwellStateWelcome},
      {u"disabled", u"disabled", DriftwellStateWelcome},
      {u"stopped", u"enabled", DriftwellStateWelcome},
      {u"stopped", u"auth", DriftwellStateAuthError},
      {u"stopped", u"unauthorized", DriftwellStateAuthError},
      {u"stopped", u"proxy", DriftwellStateProxyAuthError},
      {u"stopped", u"connectivity", DriftwellStateOffline},
      {u"stopped", u"db_corrupt", DriftwellStateDbCorrupt},
      {u"stopped", u"access_denied", DriftwellStateLocalFolderInaccessible},
      {u"stopped", u"local_folder_inaccessible", DriftwellStateLocalFolderInaccessible},
      {u"stopped", u"user_blacklisted", DriftwellStateUserBlackListed},
      {u"stopped", u"client_id_not_whitelisted", DriftwellStateClientIdNotWhiteListed},
      {u"stopped", u"local_folder_missing", DriftwellStateLocalFolderMissing},
      {u"stopped", u"local_error", DriftwellStateSyncLocalError},
      {u"stopped", u"server_error", DriftwellStateSyncServerError},
      {u"syncing", u"starting", DriftwellStateNotYetAnalyzed},
      {u"syncing", u"analyzing", DriftwellStateAnalyzing},
      {u"syncing", u"transferring", DriftwellStateSyncing},
      {u"idle", u"complete", DriftwellStateSyncOk},
      {u"idle", u"item_errors", DriftwellStateSyncItemError},
      {u"idle", u"local_quota", DriftwellStateSyncLocalQuotaError},
      {u"idle", u"local_folder_not_empty", DriftwellStateSyncLocalQuotaError},
      {u"idle", u"remote_quota", DriftwellStateSyncRemoteQuotaError},
      {u"error", u"auth", DriftwellStateAuthError},
      {u"error", u"unauthorized", DriftwellStateAuthError},
      {u"error", u"connectivity", DriftwellStateOffline},
      {u"error", u"db_inconsistent", DriftwellStateDbCorrupt},
      {u"error", u"db_corrupt", DriftwellStateDbCorrupt},
      {u"error", u"bad_server_ver", DriftwellStateSyncServerError},
      {u"error", u"temp_server_err", DriftwellStateSyncServerError},
      {u"error", u"server_err", DriftwellStateSyncServerError},
      {u"error", u"user_stop", DriftwellStateSyncServerError},
      {u"error", u"bad_server_err", DriftwellStateSyncServerError},
      {u"error", u"memory_full", DriftwellStateLocalSpaceLimited},
      {u"error", u"local_quota", DriftwellStateLocalSpaceLimited},
      {u"error", u"local_folder_not_empty", DriftwellStateLocalSpaceLimited},
      {u"error", u"access_denied", DriftwellStateLocalFolderInaccessible},
      {u"error", u"local_folder_inaccessible", DriftwellStateLocalFolderInaccessible},
      {u"error", u"user_blacklisted", DriftwellStateUserBlackListed},
      {u"error", u"client_id_not_whitelisted", DriftwellStateClientIdNotWhiteListed},
      {u"error", u"local_folder_missing", DriftwellStateLocalFolderMissing},
      {u"error", u"does_not_exist", DriftwellStateJobDoesNotExist},
      {u"error", u"too_many_jobs", DriftwellStateTooManyJobs},
      {u"error", u"too_many_users", DriftwellStateTooManyUsers},
      {u"error", u"local_path_conflict", DriftwellStateLocalPathConflict},
      {u"error", u"remote_path_conflict", DriftwellStateRemotePathConflict},
      {u"error", u"failure", DriftwellStateFailure},
      {u"error", u"proxy_auth_bad", DriftwellStateProxyAuthError},
      {u"error", u"local_err", DriftwellStateSyncLocalError},
      {u"error", u"disk_full", DriftwellStateQuotaLimited},
  };
  return rows;
}

TEST(StatusRules, EveryPairMatchesItsRowOrNothing) {
  std::map<std::pair<int32_t, int32_t>, int32_t> expected;
  for (const RuleRow& row : ruleRows()) {
    // Rows collapse onto their codes here. For example error with auth and error with unauthorized
    // both land on 4 and 3. A later row replaces an earlier one, so keywords that share a code
    // must name the same state.
    expected[{majorStateCode(row.major), minorStateCode(row.minor)}] = row.state;
  }
  // Majors run from 0 to 4 and minors from 0 to 41. The loops go one step past each end, so codes
  // outside the tables are tried as well: 7 times 44, or 308 pairs.
  for (int32_t major = -1; major <= 5; ++major) {
    for (int32_t minor = -1; minor <= 42; ++minor) {
      SCOPED_TRACE(::testing::Message() << "major " << major << " minor " << minor);
      auto it = expected.find({major, minor});
      // The undefined view state holds back none of the guarded rules, so each listed row must
      // come through. How other view states hold them back is tested by StatusRuleGuards.
      std::optional<int32_t> got = driftwellStateForStatus(major, minor, FA_STATE_UNDEFINED);
      if (it == expected.end()) {
        EXPECT_FALSE(got.has_value());
      } else {
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, it->second);
      }
    }
  }
}

struct GuardCase {
  const char* name;
  const char16_t* major;
  const char16_t* minor;
  uint32_t viewState;
  bool changes;
};

// GoogleTest finds this by argument-dependent lookup, so it has to live in the namespace of its
// type. Without it a failure would show the parameter as raw bytes.
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class StatusRuleGuards : public ::testing::TestWithParam<GuardCase> {};

TEST_P(StatusRuleGuards, ViewStateKeepsOrLetsTheRuleThrough) {
  const GuardCase& c = GetParam();
  std::optional<int32_t> got =
      driftwellStateForStatus(majorStateCode(c.major), minorStateCode(c.minor), c.viewState);
  EXPECT_EQ(got.has_value(), c.changes);
  if (c.changes) {
    // The three guarded rules, disabled with unconfigured, disabled with disabled and stopped with
    // enabled, lead to the welcome state, so one expected value serves for the whole table.
    EXPECT_EQ(*got, DriftwellStateWelcome);
  }
}

// The guards differ: unconfigured is held back in the error view state but passes when paused,
// while disabled and enabled are held back in both. The last two rows follow from unknown words
// reading as 0: enabeld under disabled acts like unconfigured, and sleeping acts like disabled.
INSTANTIATE_TEST_SUITE_P(
    Table, StatusRuleGuards,
    ::testing::Values(
        GuardCase{"UnconfiguredKeptInError", u"disabled", u"unconfigured", FA_STATE_SYNC_ERROR,
                  false},
        GuardCase{"UnconfiguredPassesWhenPaused", u"disabled", u"unconfigured",
                  FA_STATE_SYNC_PAUSED, true},
        GuardCase{"DisabledKeptInError", u"disabled", u"disabled", FA_STATE_SYNC_ERROR, false},
        GuardCase{"DisabledKeptWhenPaused", u"disabled", u"disabled", FA_STATE_SYNC_PAUSED, false},
        GuardCase{"DisabledPassesWhenSynced", u"disabled", u"disabled", FA_STATE_SYNCED, true},
        GuardCase{"EnabledKeptWhenPaused", u"stopped", u"enabled", FA_STATE_SYNC_PAUSED, false},
        GuardCase{"EnabledKeptInError", u"stopped", u"enabled", FA_STATE_SYNC_ERROR, false},
        GuardCase{"EnabledPassesWhenOff", u"stopped", u"enabled", FA_STATE_SYNC_OFF, true},
        GuardCase{"MisspelledMinorUnderDisabledReadsAsUnconfigured", u"disabled", u"enabeld",
                  FA_STATE_SYNCED, true},
        GuardCase{"UnknownMajorReadsAsDisabled", u"sleeping", u"unconfigured", FA_STATE_SYNCED,
                  true}),
    [](const auto& info) { return std::string(info.param.name); });

// The misspelled minor reads as 0, and no rule pairs 0 with a major other than disabled, so
// nothing may change here.
TEST(StatusRules, MisspelledMinorChangesNothingOutsideDisabled) {
  for (const char16_t* major : {u"stopped", u"syncing", u"idle", u"error"}) {
    SCOPED_TRACE(narrow(major));
    EXPECT_FALSE(driftwellStateForStatus(majorStateCode(major), minorStateCode(u"compleet"),
                                         FA_STATE_UNDEFINED)
                     .has_value());
  }
}

struct ViewCase {
  const char* name;
  uint32_t current;
  int32_t state;
  // The exact spelling counts: on keeps the derived state and paused gives the paused one, while
  // off and the capitalized On both give the off state.
  const char16_t* preference;
  bool publicActive;
  // The space figures matter to the result just when publicActive is set.
  int64_t total;
  int64_t used;
  uint32_t expected;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ViewStateDerivation : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ViewStateDerivation, FinalViewState) {
  const ViewCase& c = GetParam();
  const std::u16string preference = c.preference;
  ViewStateDecision d = decideViewState(c.current, c.state, preference == u"on", preference,
                                        c.publicActive, c.total, c.used);
  EXPECT_EQ(d.viewState, c.expected) << narrow(viewStateName(d.viewState));
  ASSERT_GT(d.logLineCount, 0u);
  EXPECT_EQ(std::u16string(d.logLines[d.logLineCount - 1].first),
            u" Inside setDriftwellState: viewstate based on sync status from Driftwell: %s");
}

constexpr int64_t kGiB = 1LL << 30;

INSTANTIATE_TEST_SUITE_P(
    Table, ViewStateDerivation,
    ::testing::Values(ViewCase{"NoneIsUndefined", FA_STATE_SYNCED, DriftwellStateNone, u"on", false,
                               0, 0, FA_STATE_UNDEFINED},
                      ViewCase{"SignedOutIsUndefined", FA_STATE_SYNCED, DriftwellStateSignedOut,
                               u"on", false, 0, 0, FA_STATE_UNDEFINED},
                      ViewCase{"OutOfRangeIsUndefined", FA_STATE_SYNCED, 37, u"on", false, 0, 0,
                               FA_STATE_UNDEFINED},
                      ViewCase{"WelcomeIsNotSynced", FA_STATE_UNDEFINED, DriftwellStateWelcome,
                               u"on", false, 0, 0, FA_STATE_NOT_SYNCED},
                      ViewCase{"OnlineIsNotSynced", FA_STATE_UNDEFINED, DriftwellStateOnline, u"on",
                               false, 0, 0, FA_STATE_NOT_SYNCED},
                      ViewCase{"SyncOkIsSynced", FA_STATE_UNDEFINED, DriftwellStateSyncOk, u"on",
                               false, 0, 0, FA_STATE_SYNCED},
                      ViewCase{"AnalyzingIsSyncing", FA_STATE_UNDEFINED, DriftwellStateAnalyzing,
                               u"on", false, 0, 0, FA_STATE_SYNCING},
                      ViewCase{"PausedFromOffIsSyncing", FA_STATE_SYNC_OFF, DriftwellStatePaused,
                               u"on", false, 0, 0, FA_STATE_SYNCING},
                      ViewCase{"StoppedIsError", FA_STATE_SYNCED, DriftwellStateStopped, u"on",
                               false, 0, 0, FA_STATE_SYNC_ERROR},
                      ViewCase{"StoppedWhilePausedStaysPaused", FA_STATE_SYNC_PAUSED,
                               DriftwellStateStopped, u"paused", false, 0, 0, FA_STATE_SYNC_PAUSED},
                      ViewCase{"MigratingIsMigrating", FA_STATE_UNDEFINED, DriftwellStateMigrating,
                               u"on", false, 0, 0, FA_STATE_MIGRATING},
                      ViewCase{"OfflineIsError", FA_STATE_SYNCED, DriftwellStateOffline, u"on",
                               false, 0, 0, FA_STATE_SYNC_ERROR},
                      ViewCase{"PreferencePausedWins", FA_STATE_SYNCED, DriftwellStateSyncOk,
                               u"paused", false, kGiB, kGiB, FA_STATE_SYNC_PAUSED},
                      ViewCase{"PreferenceOffWins", FA_STATE_SYNCED, DriftwellStateSyncOk, u"off",
                               false, kGiB, kGiB, FA_STATE_SYNC_OFF},
                      ViewCase{"OtherPreferenceIsOff", FA_STATE_SYNCED, DriftwellStateSyncOk, u"On",
                               false, kGiB, kGiB, FA_STATE_SYNC_OFF},
                      ViewCase{"PublicWithoutUsedSpaceIsNotSynced", FA_STATE_UNDEFINED,
                               DriftwellStateSyncOk, u"on", true, kGiB, 0, FA_STATE_NOT_SYNCED},
                      ViewCase{"PublicWithSpaceIsSynced", FA_STATE_UNDEFINED, DriftwellStateSyncOk,
                               u"on", true, kGiB, 1, FA_STATE_SYNCED},
                      ViewCase{"PrivateActiveIgnoresSpace", FA_STATE_UNDEFINED,
                               DriftwellStateSyncOk, u"on", false, 0, 0, FA_STATE_SYNCED},
                      ViewCase{"PublicErrorWithoutTotalIsNotSynced", FA_STATE_UNDEFINED,
                               DriftwellStateOffline, u"on", true, 0, 5, FA_STATE_NOT_SYNCED},
                      ViewCase{"PublicErrorWithTotalStaysError", FA_STATE_UNDEFINED,
                               DriftwellStateOffline, u"on", true, kGiB, 0, FA_STATE_SYNC_ERROR},
                      ViewCase{"PublicPausedUntouchedBySpace", FA_STATE_UNDEFINED,
                               DriftwellStateSyncOk, u"paused", true, 0, 0, FA_STATE_SYNC_PAUSED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetDriftwellState, StoresBothStatesAndLogsUnderTyePrivate) {
  RecordingHost host;
  HostInterface table = host.table();
  HostCallbacks callbacks;
  callbacks.store(table);
  CloudSyncStates states;
  states.update(u"c1", [](CloudSyncState& s) {
    s.totalSpace = 0;
    s.usedSpace = 0;
  });
  // The public cloud is active, so the private cloud c1's empty space figures matter.
  setDriftwellState(states, &callbacks, u"c1", DriftwellStateSyncOk, true, u"on", kPublicCloudId);
  // The ok state first gives synced, then the used space of 0 with the public cloud active turns
  // that into not synced. The engine's state and the derived view state are stored side by side.
  CloudSyncState s = states.get(u"c1");
  EXPECT_EQ(s.driftwellState, DriftwellStateSyncOk);
  EXPECT_EQ(s.viewState, FA_STATE_NOT_SYNCED);
  std::vector<std::u16string> lines;
  for (const auto& l : host.logs()) {
    EXPECT_EQ(l.tag, u"TyePrivate");
    EXPECT_EQ(l.level, 30);
    lines.push_back(l.line);
  }
  // Both lines must appear, in this order: the change made because of the space figures, then the
  // final result. The space at the start of the second line is part of the text.
  EXPECT_EQ(lines, (std::vector<std::u16string>{
                       u"Inside setDriftwellState: changing viewstate based on totalspace and "
                       u"usedspace: FA_STATE_NOT_SYNCED",
                       u" Inside setDriftwellState: viewstate based on sync status from "
                       u"Driftwell: FA_STATE_NOT_SYNCED"}));
}

TEST(QuotaPercentage, Cases) {
  struct Case {
    const char* name;
    uint32_t view;
    int64_t total, used;
    double expected;
  };
  // The result stays between 0 and 100: 250 used of 100 gives 100, and -5 gives 0. A total of 0
  // gives 0 instead of a division by zero, and the migrating cloud gives 0 although half its space
  // is used. In the last row, 2^61 of 2^62, multiplying used by 100 in 64 bits would overflow, so
  // the percentage has to be worked out in another way.
  for (const Case& c :
       {Case{"Half", FA_STATE_SYNCED, 200, 100, 50.0},
        Case{"UsedAboveTotalIsFull", FA_STATE_SYNCED, 100, 250, 100.0},
        Case{"NegativeUsedIsZero", FA_STATE_SYNCED, 100, -5, 0.0},
        Case{"NoTotalIsZero", FA_STATE_SYNCED, 0, 50, 0.0},
        Case{"MigratingIsZero", FA_STATE_MIGRATING, 100, 50, 0.0},
        Case{"HugeFiguresStayExact", FA_STATE_SYNCED, 1LL << 62, 1LL << 61, 50.0}}) {
    SCOPED_TRACE(c.name);
    CloudSyncState s;
    s.viewState = c.view;
    s.totalSpace = c.total;
    s.usedSpace = c.used;
    EXPECT_DOUBLE_EQ(quotaPercentage(s), c.expected);
  }
}

class StateManagerTest : public ::testing::Test {
 protected:
  // Keeps what the state manager hands over to the tray notification.
  struct HandOvers : FileOperationsNotifier {
    void notifyFileOperations(const std::u16string& id, const FileOperationTally& ops) override {
      seen.emplace_back(id, ops);
    }
    std::vector<std::pair<std::u16string, FileOperationTally>> seen;
  };

  StateManagerTest() : ledger(locks.recentlyChangedFiles), links(&callbacks) {
    table = host.table();
    callbacks.store(table);
    links.fileOperations.bind(notifier);
  }
  StateManager make() { return StateManager(states, ledger, links, &callbacks); }
  RecordingHost host;
  HostInterface table{};
  HostCallbacks callbacks;
  PanelLocks locks;
  CloudSyncStates states;
  FileOperationLedger ledger;
  SyncLinks links;
  std::shared_ptr<HandOvers> notifier = std::make_shared<HandOvers>();
  std::vector<std::pair<std::u16string, FileOperationTally>>& handedOver = notifier->seen;
};

// True from apply() means that a rule matched, not that the stored value changed. Disabled with
// unconfigured is held back because the view state is an error, so the answer is false and the
// offline state remains. Error with connectivity matches and gives offline again, which answers
// true.
TEST_F(StateManagerTest, GuardKeepsRecordAndAnswersFalse) {
  StateManager manager = make();
  states.update(u"c", [](CloudSyncState& s) {
    s.viewState = FA_STATE_SYNC_ERROR;
    s.driftwellState = DriftwellStateOffline;
  });
  EXPECT_FALSE(manager.apply(u"c", kMajorDisabled, kMinorUnconfigured));
  EXPECT_EQ(states.get(u"c").driftwellState, DriftwellStateOffline);
  EXPECT_TRUE(manager.apply(u"c", kMajorError, kMinorConnectivity));  // same value: still true
  EXPECT_EQ(states.get(u"c").driftwellState, DriftwellStateOffline);
}

// Recorded operations collect in the ledger per cloud. Idle with complete stores the ok state,
// passes the collected tally to the callback, empties it and sets the completed flag.
TEST_F(StateManagerTest, CompletionHandsOverTheBatchOnceAndMarksTheCloud) {
  StateManager manager = make();
  const FileOperation removed{kFileOperationDelete, u"/a/b.txt", false};
  const FileOperation moved{kFileOperationMove, u"/a/d", true};
  ledger.recordEvents(u"c", {{removed, true}, {moved, true}});
  // A second cloud with an operation of its own shows that completion empties just the batch of
  // the cloud it was reported for.
  ledger.recordEvents(u"other", {{removed, true}});
  EXPECT_TRUE(manager.apply(u"c", kMajorIdle, kMinorComplete));
  EXPECT_EQ(states.get(u"c").driftwellState, DriftwellStateSyncOk);
  ASSERT_EQ(handedOver.size(), 1u);
  EXPECT_EQ(handedOver[0].first, u"c");
  FileOperationTally expected;
  expected.add(removed);
  expected.add(moved);
  EXPECT_EQ(handedOver[0].second, expected);
  EXPECT_TRUE(ledger.syncCompleted(u"c"));
  EXPECT_TRUE(ledger.pending(u"c").empty());
  EXPECT_EQ(ledger.pending(u"other").total(), 1u);
  EXPECT_TRUE(host.hasLogContaining(u"Received idle+complete state from driftwell"));

  // A second completion with nothing pending hands nothing over but keeps the flag set.
  EXPECT_TRUE(manager.apply(u"c", kMajorIdle, kMinorComplete));
  // The count is still 1: an empty batch does not reach the callback, so its receiver need not
  // deal with empty tallies from here.
  EXPECT_EQ(handedOver.size(), 1u);
  EXPECT_TRUE(ledger.syncCompleted(u"c"));
}

}  // namespace
}  // namespace filespanel
