// LocalizedTextTable: the panel's localized texts, one per TextKey, all empty until loaded.
// Only the two loading operations write it; every other part of the system reads it. Texts are
// handed out as copies. Thread-safe: all public functions lock mutex_.
#pragma once

#include <array>
#include <string>

#include "foundation/mutex.h"
#include "localization/text_keys.h"

namespace filespanel {

class LocalizedTextTable {
 public:
  std::u16string text(TextKey id) const;
  void setText(TextKey id, std::u16string text);

 private:
  mutable Mutex mutex_;
  std::array<std::u16string, kTextCount> texts_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
