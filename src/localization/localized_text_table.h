// LocalizedTextTable: the panel's localized texts, one per TextKey, all empty until loaded.
// Only the two loading operations write it; every other part of the system reads it. Texts are
// handed out as copies. Thread-safe: all public functions lock mutex_.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/mutex.h"
#include "localization/text_keys.h"

namespace filespanel {

class LocalizedTextTable {
 public:
  std::u16string text(TextKey id) const;
  void setText(TextKey id, std::u16string text);
  // Changes with every write, so that a text built from the table can be kept until it changes.
  uint64_t revision() const { return revision_.load(std::memory_order_acquire); }

 private:
  mutable Mutex mutex_;
  std::array<std::u16string, kTextCount> texts_ GUARDED_BY(mutex_);
  std::atomic<uint64_t> revision_{0};
};

}  // namespace filespanel
