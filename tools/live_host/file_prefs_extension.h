// FilePrefsExtension: the container's preferences extension "K7Prefs_CoreExt" 1.0 for the live
// host. It keeps named values per application id in an XML file under the host's state folder,
// written whole to a temporary file and renamed over the old one after every change, so the
// values survive a restart and a crash leaves either the old or the new file. It answers
// "GetValue", "SetValue" and "GetLocalConfigXmlPath". A file that cannot be read is moved aside
// (".damaged") rather than overwritten. Thread-safe: all public functions lock mutex_.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "host_journal.h"
#include "peer.h"

namespace filespanel::livehost {

class FilePrefsExtension : public standin::Peer {
 public:
  FilePrefsExtension(std::filesystem::path file, std::u16string localConfigPath,
                     HostJournal& journal);
  std::optional<std::u16string> answer(const standin::OutgoingMessage& message) override;

  // The stored value, or nothing when the key was never set.
  std::optional<std::u16string> value(const std::u16string& appId, const std::u16string& key);
  // Sets a value as "SetValue" does; false when the file could not be written.
  bool setValue(const std::u16string& appId, const std::u16string& key,
                const std::u16string& value);

 private:
  void loadLocked();
  bool saveLocked();

  std::mutex mutex_;
  const std::filesystem::path file_;
  const std::u16string localConfigPath_;
  HostJournal& journal_;
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> values_;
};

}  // namespace filespanel::livehost
