// A stand-in for the container's localization extension "LocManager_CoreExt" 1.0: answers
// "LocalizeData" from the dictionary file "en_US.xml" in the folder the request names. A key is
// looked up by its name (the text between the prefix's last "/" and the "="); a key the dictionary
// lacks is answered with its default, or with the key itself when it has none. Thread-safe.
#pragma once

#include <map>
#include <mutex>

#include "peer.h"

namespace filespanel::standin {

class LocalizationPeer : public Peer {
 public:
  std::optional<std::u16string> answer(const OutgoingMessage& message) override;

 private:
  using Dictionary = std::map<std::u16string, std::u16string>;
  const Dictionary& dictionaryAt(const std::u16string& folder);

  std::mutex mutex_;
  std::map<std::u16string, Dictionary> dictionaries_;  // by folder, read once
};

}  // namespace filespanel::standin
