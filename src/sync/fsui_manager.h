// FSUIManager: the requests to the sync engine's shell component — a favorite (quick-access) entry
// for a cloud's sync folder, and the folder's predefined icon, "online" for the cloud being synced
// and "offline" otherwise — and the engine's two answers about favorites.
//
// It keeps no state of its own: whether a cloud's favorite was requested already is the cloud's
// favorite flag in filesync.db ("no" once requested, anything else means "still to request"), so
// it survives restarts and is reset for a new user. It answers the folder manager's port
// (FolderFavorites) itself and the engine answers' port (FolderDecorations) through decorations().
//
// Shared between threads: it has no lock of its own. The flag's read and write run as one under
// the store's database lock, released before anything is sent.
#pragma once

#include <functional>
#include <string>

#include "host/host_links.h"
#include "plugin/handler_table.h"
#include "plugin/host_sender.h"
#include "store/file_sync_data_manager.h"
#include "store/folder_favorites.h"
#include "sync/folder_decorations.h"

namespace filespanel {

class FSUIManager : public FolderFavorites {
 public:
  // `links` gives the command sender (unconnected before initialization: then nothing is sent
  // and nothing marked); `store` holds the favorite flags.
  FSUIManager(HostSender& host, HostLinks& links, FileSyncDataManager& store);
  FSUIManager(const FSUIManager&) = delete;
  FSUIManager& operator=(const FSUIManager&) = delete;

  // The engine's answers to the favorite requests; both are answered "Success".
  void registerMessages(HandlerTable& table);

  // True when the request was sent and the cloud's flag now says so; false, sending nothing, when
  // the folder does not exist, the cloud id is empty, the favorite was requested already, or
  // there is no command sender yet.
  bool createFavorite(const std::u16string& folderPath, const std::u16string& cloudId) override;
  // Marks the cloud's favorite as still to request (not for an empty cloud id) and sends the
  // destroy request whether or not the folder still exists. False only when nothing could be
  // sent: no command sender yet, or a path that cannot go into a document.
  bool destroyFavorite(const std::u16string& folderPath, const std::u16string& cloudId) override;
  // True when the icon request was sent; false when the folder does not exist or there is no
  // command sender yet. Every call sends again.
  bool setOnlineFolderIcon(const std::u16string& folderPath) override;
  bool setOfflineFolderIcon(const std::u16string& folderPath) override;

  // The port the engine's job answers call; it lives as long as this manager.
  FolderDecorations& decorations() { return decorations_; }

 private:
  // FolderDecorations names the cloud first and answers nothing; it forwards to the manager.
  class Decorations : public FolderDecorations {
   public:
    explicit Decorations(FSUIManager& manager) : manager_(manager) {}
    void setFolderIconOnline(const std::u16string& cloudId, const std::u16string& path) override;
    void setFolderIconOffline(const std::u16string& cloudId, const std::u16string& path) override;
    void createFavorite(const std::u16string& cloudId, const std::u16string& path) override;

   private:
    FSUIManager& manager_;
  };

  enum class FolderIcon { kOnline, kOffline };

  bool setFolderIcon(const std::u16string& folderPath, FolderIcon icon);
  // Claims the cloud's favorite: true when its flag did not say "no" and now does.
  bool claimFavorite(const std::u16string& cloudId);
  HandlerResult onFavoriteCreated(HandlerResult result, const std::u16string& data);
  HandlerResult onFavoriteDestroyed(HandlerResult result, const std::u16string& data);

  HostSender& host_;
  HostLinks& links_;
  FileSyncDataManager& store_;
  Decorations decorations_{*this};
};

}  // namespace filespanel
