// FolderFavorites: what the folder manager asks of the sync engine's shell component — a favorite
// (quick-access) entry for a sync folder, and the folder's predefined icon, online for the cloud
// being synced and offline otherwise. The sync engine link answers it.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

class FolderFavorites {
 public:
  virtual ~FolderFavorites() = default;
  // False when nothing was sent: the folder does not exist, the cloud id is empty, or the
  // favorite was requested already.
  virtual bool createFavorite(const std::u16string& folderPath, const std::u16string& cloudId) = 0;
  virtual bool destroyFavorite(const std::u16string& folderPath, const std::u16string& cloudId) = 0;
  // False when the folder does not exist.
  virtual bool setOnlineFolderIcon(const std::u16string& folderPath) = 0;
  virtual bool setOfflineFolderIcon(const std::u16string& folderPath) = 0;
};

// Until the sync engine link is bound no request can be sent.
class UnboundFolderFavorites : public FolderFavorites {
 public:
  explicit UnboundFolderFavorites(const HostCallbacks* callbacks) : notice_(callbacks) {}
  bool createFavorite(const std::u16string&, const std::u16string& cloudId) override {
    notice_.skipped(u"createFavorite", cloudId);
    return false;
  }
  bool destroyFavorite(const std::u16string&, const std::u16string& cloudId) override {
    notice_.skipped(u"destroyFavorite", cloudId);
    return false;
  }
  bool setOnlineFolderIcon(const std::u16string&) override {
    notice_.skipped(u"setOnlineFolderIcon", u"");
    return false;
  }
  bool setOfflineFolderIcon(const std::u16string&) override {
    notice_.skipped(u"setOfflineFolderIcon", u"");
    return false;
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
