#include "localization/localized_text_table.h"

namespace filespanel {

std::u16string LocalizedTextTable::text(TextKey id) const {
  size_t index = static_cast<size_t>(id);
  MutexLock lock(mutex_);
  return index < kTextCount ? texts_[index] : std::u16string();
}

void LocalizedTextTable::setText(TextKey id, std::u16string text) {
  size_t index = static_cast<size_t>(id);
  if (index >= kTextCount) return;
  MutexLock lock(mutex_);
  texts_[index] = std::move(text);
  revision_.fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace filespanel
