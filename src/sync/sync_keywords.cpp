/*
 * Turns the sync engine's state keywords into numeric codes by scanning two constant tables. Both
 * code lookups go through lookup, which rests on find; isMinorStateKeyword calls find directly
 * because only the null pointer tells an unknown keyword from one whose code is 0. The tables are
 * constexpr and never written, so threads may read them together.
 */
#include "sync/sync_keywords.h"

#include <iterator>
#include <string_view>

#include "foundation/text_order.h"

namespace filespanel {
namespace {

struct Keyword {
  std::u16string_view text;
  int32_t code;
};

// Flat constant tables, scanned in place: every status looks up two keywords, and a scan that
// compares lengths first costs less code and time than a tree of strings behind a static guard.
constexpr Keyword kMajorKeywords[] = {
    {u"disabled", 0}, {u"stopped", 1}, {u"syncing", 2}, {u"idle", 3}, {u"error", 4},
};

// The code is written out, not taken from the position, and it need not be unique: "auth" and
// "unauthorized" both give 3, so a code cannot always be turned back into its keyword. From there
// on positions and codes differ, as "does_not_exist" is at index 30 with code 29. The codes must
// agree with MinorStateCode in the header.
constexpr Keyword kMinorKeywords[] = {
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

// N is deduced from the array, so a table can grow without a separate length to maintain. The
// pointer refers to a constant table entry and stays valid.
template <size_t N>
const Keyword* find(const Keyword (&table)[N], std::u16string_view keyword) {
  for (const Keyword& entry : table) {
    if (sameText(entry.text, keyword)) return &entry;
  }
  return nullptr;
}

template <size_t N>
int32_t lookup(const Keyword (&table)[N], std::u16string_view keyword) {
  const Keyword* entry = find(table, keyword);
  // "idle" in the major table gives 3, while a word the table lacks gives 0, the same as
  // "disabled".
  return entry == nullptr ? 0 : entry->code;
}

}  // namespace

int32_t majorStateCode(const std::u16string& keyword) { return lookup(kMajorKeywords, keyword); }
int32_t minorStateCode(const std::u16string& keyword) { return lookup(kMinorKeywords, keyword); }
bool isMinorStateKeyword(const std::u16string& keyword) {
  return find(kMinorKeywords, keyword) != nullptr;
}
size_t majorKeywordCount() { return std::size(kMajorKeywords); }
size_t minorKeywordCount() { return std::size(kMinorKeywords); }

}  // namespace filespanel
