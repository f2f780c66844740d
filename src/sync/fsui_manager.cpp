#include "sync/fsui_manager.h"

#include <utility>

#include "foundation/file_utils.h"
#include "foundation/named_lock.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"

namespace filespanel {
// Fixed wire texts: the request and answer names, element names, flag values, log tags and log
// lines of this file are what the sync engine and log readers match on, byte for byte,
// misspellings included.
namespace {

constexpr const char16_t* kTag = u"FSUIManager";
constexpr const char16_t* kAnswerTag = u"FilesAppUIDriftwellMessageProcessor";
constexpr const char16_t* kFavoriteCreateRequest = u"fsui.in.request.favorite.create";
constexpr const char16_t* kFavoriteDestroyRequest = u"fsui.in.request.favorite.destroy";
constexpr const char16_t* kFolderIconRequest = u"fsui.in.request.customfoldericon.create";
constexpr const char16_t* kFavoriteRequested = u"no";
constexpr const char16_t* kFavoriteToRequest = u"yes";

// One request document: its type, a fresh request id, the folder path as given and, for an icon,
// the predefined icon's name. Empty when the path cannot go into a document.
std::u16string fsuiRequest(const char16_t* type, const std::u16string& folderPath,
                           const char16_t* predefinedIcon) {
  std::u16string requestId;
  CreateGUIDString(requestId);
  PayloadBuilder message(u"message");
  message.add(u"type", type);
  message.add(u"requestid", requestId);
  message.add(u"path", folderPath);
  if (predefinedIcon != nullptr) message.add(u"predefinedicon", predefinedIcon);
  return message.finish();
}

}  // namespace

FSUIManager::FSUIManager(HostSender& host, HostLinks& links, FileSyncDataManager& store)
    : host_(host), links_(links), store_(store) {}

void FSUIManager::registerMessages(HandlerTable& table) {
  table.onData(u"fsui.out.response.favorite.create",
               [this](HandlerResult result, const std::u16string& data) {
                 return onFavoriteCreated(std::move(result), data);
               });
  table.onData(u"fsui.out.response.favorite.destroy",
               [this](HandlerResult result, const std::u16string& data) {
                 return onFavoriteDestroyed(std::move(result), data);
               });
}

bool FSUIManager::createFavorite(const std::u16string& folderPath, const std::u16string& cloudId) {
  if (cloudId.empty() || !PathExists(folderPath)) return false;
  const CommandCenterSender& sender = links_.commandSender();
  // Before initialization the create is still owed: nothing is claimed.
  if (!sender.connected()) return false;
  const std::u16string xml = fsuiRequest(kFavoriteCreateRequest, folderPath, nullptr);
  if (xml.empty()) return false;
  if (!claimFavorite(cloudId)) {
    host_.log(kLogInfo, kTag, u"Favorite already exist for cloudID = %s", cloudId);
    return false;
  }
  host_.log(kLogFine, kTag, u"xml to driftwell for creating favorite is : %s", xml);
  // The flag records that the request went out, not that the engine made the favorite.
  sender.sendToDriftwell(kFavoriteCreateRequest, xml);
  return true;
}

bool FSUIManager::claimFavorite(const std::u16string& cloudId) {
  // One hold over the read and the write, so two callers for one cloud cannot both claim it.
  NamedLockHolder hold(store_.databaseLock());
  std::u16string favorite;
  const StoreRead read = store_.getFavoriteForCloudId(cloudId, favorite);
  // A flag that cannot be read may say the favorite was asked for already: it is not asked again.
  if (read == StoreRead::kFailed) return false;
  if (read == StoreRead::kNone) favorite.clear();
  if (favorite == kFavoriteRequested) return false;
  // A failed write is logged by the store and does not stop the request.
  store_.setFavoriteForCloudId(cloudId, kFavoriteRequested);
  return true;
}

bool FSUIManager::destroyFavorite(const std::u16string& folderPath, const std::u16string& cloudId) {
  // The next create for the cloud (at the folder's new place, or after the next sign-in) must be
  // sent again.
  if (!cloudId.empty()) store_.setFavoriteForCloudId(cloudId, kFavoriteToRequest);
  const CommandCenterSender& sender = links_.commandSender();
  if (!sender.connected()) return false;
  const std::u16string xml = fsuiRequest(kFavoriteDestroyRequest, folderPath, nullptr);
  if (xml.empty()) return false;
  host_.log(kLogFine, kTag, u"xml to driftwell for destroying favorite is : %s", xml);
  sender.sendToDriftwell(kFavoriteDestroyRequest, xml);
  return true;
}

bool FSUIManager::setOnlineFolderIcon(const std::u16string& folderPath) {
  return setFolderIcon(folderPath, FolderIcon::kOnline);
}

bool FSUIManager::setOfflineFolderIcon(const std::u16string& folderPath) {
  return setFolderIcon(folderPath, FolderIcon::kOffline);
}

bool FSUIManager::setFolderIcon(const std::u16string& folderPath, FolderIcon icon) {
  if (!PathExists(folderPath)) return false;
  const CommandCenterSender& sender = links_.commandSender();
  if (!sender.connected()) return false;
  const bool online = icon == FolderIcon::kOnline;
  const std::u16string xml =
      fsuiRequest(kFolderIconRequest, folderPath, online ? u"online" : u"offline");
  if (xml.empty()) return false;
  host_.log(kLogFine, kTag,
            online ? u"xml to driftwell for setting custom folder Icon as Online is : %s"
                   : u"xml to driftwell for setting custom folder Icon as offline is : %s",
            xml);
  sender.sendToDriftwell(kFolderIconRequest, xml);
  return true;
}

// The answers carry a status, but the flag already records that the request went out and nothing
// else depends on the outcome, so each is logged and acknowledged.
HandlerResult FSUIManager::onFavoriteCreated(HandlerResult result, const std::u16string& data) {
  host_.log(kLogInfo, kAnswerTag, u"CreateFavoriteResponseFromWelldrift....%s", data);
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult FSUIManager::onFavoriteDestroyed(HandlerResult result, const std::u16string& data) {
  host_.log(kLogInfo, kAnswerTag, u"DestroyFavoriteResponseFromWelldrift....%s", data);
  return answer(std::move(result), kStatusSuccess);
}

void FSUIManager::Decorations::setFolderIconOnline(const std::u16string&,
                                                   const std::u16string& path) {
  manager_.setOnlineFolderIcon(path);
}

void FSUIManager::Decorations::setFolderIconOffline(const std::u16string&,
                                                    const std::u16string& path) {
  manager_.setOfflineFolderIcon(path);
}

void FSUIManager::Decorations::createFavorite(const std::u16string& cloudId,
                                              const std::u16string& path) {
  manager_.createFavorite(path, cloudId);
}

}  // namespace filespanel
