/*
 * Looks up key rows by TextKey and gathers the keys of the bulk request, relying on a compile-time
 * check that both tables follow the enum's order.
 */
#include "localization/text_keys.h"

namespace filespanel {

namespace {
constexpr bool rowsInEnumOrder() {
  for (size_t i = 0; i < kMainTextCount; ++i) {
    if (static_cast<size_t>(kMainTextKeys[i].id) != i) return false;
  }
  for (size_t i = 0; i < kPreferenceTextCount; ++i) {
    if (static_cast<size_t>(kPreferenceTextKeys[i].id) != kMainTextCount + i) return false;
  }
  return true;
}
static_assert(rowsInEnumOrder());
}  // namespace

const TextKeyInfo& textKeyInfo(TextKey id) {
  size_t index = static_cast<size_t>(id);
  // Valid only for real texts: kCount would index one past the preference table.
  return index < kMainTextCount ? kMainTextKeys[index]
                                : kPreferenceTextKeys[index - kMainTextCount];
}

std::vector<std::u16string> bulkRequestKeys() {
  std::vector<std::u16string> keys;
  for (const TextKeyInfo& row : kMainTextKeys) {
    if (row.request == kBulk) keys.emplace_back(row.key);
  }
  for (const TextKeyInfo& row : kPreferenceTextKeys) {
    if (row.request == kBulk) keys.emplace_back(row.key);
  }
  // Belongs to no row, so it is added by hand after both lists.
  keys.emplace_back(kHomeFeedKey);
  return keys;
}

}  // namespace filespanel
