// FolderDecorations: the marks a sync folder carries outside the panel — its online or offline
// folder icon and its favorite entry.
#pragma once

#include <string>

#include "plugin/unbound_notice.h"

namespace filespanel {

// Each call names the cloud before the path and returns nothing, so a caller cannot learn here
// whether the mark was applied.
class FolderDecorations {
 public:
  virtual ~FolderDecorations() = default;
  virtual void setFolderIconOnline(const std::u16string& cloudId, const std::u16string& path) = 0;
  virtual void setFolderIconOffline(const std::u16string& cloudId, const std::u16string& path) = 0;
  virtual void createFavorite(const std::u16string& cloudId, const std::u16string& path) = 0;
};

// Passes only the name of the call and the cloud id to the notice. The path parameters stay
// unnamed because they are not used, and a caller sees no difference, since the interface reports
// no result.
class UnboundFolderDecorations : public FolderDecorations {
 public:
  explicit UnboundFolderDecorations(const HostCallbacks* callbacks) : notice_(callbacks) {}
  void setFolderIconOnline(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"setFolderIconOnline", cloudId);
  }
  void setFolderIconOffline(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"setFolderIconOffline", cloudId);
  }
  void createFavorite(const std::u16string& cloudId, const std::u16string&) override {
    notice_.skipped(u"createFavorite", cloudId);
  }

 private:
  UnboundNotice notice_;
};

}  // namespace filespanel
