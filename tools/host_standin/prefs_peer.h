// A stand-in for the container's preferences extension "K7Prefs_CoreExt" 1.0: keeps named values
// per application id in memory (seeded from the script) and answers "GetValue", "SetValue" and
// "GetLocalConfigXmlPath". Thread-safe.
#pragma once

#include <map>
#include <mutex>
#include <utility>

#include "peer.h"
#include "script.h"

namespace filespanel::standin {

class PrefsPeer : public Peer {
 public:
  PrefsPeer(const std::vector<Preference>& seed, std::u16string localConfigPath);
  std::optional<std::u16string> answer(const OutgoingMessage& message) override;

 private:
  std::mutex mutex_;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> values_;
  std::u16string localConfigPath_;
};

}  // namespace filespanel::standin
