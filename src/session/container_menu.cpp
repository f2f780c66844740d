#include "session/container_menu.h"

#include <algorithm>

#include "cloud/cloud_model.h"
#include "foundation/payload_builder.h"
#include "foundation/text_utils.h"
#include "localization/text_format.h"
#include "sync/driftwell_state.h"
#include "sync/sync_folder_path.h"

namespace filespanel {
namespace {

// The view states each group of items is offered in.
constexpr uint32_t kNoMenu = FA_STATE_UNDEFINED | FA_STATE_MIGRATING | FA_STATE_DISABLED;
constexpr uint32_t kCanOpenFolder = FA_STATE_NOT_SYNCED | FA_STATE_SYNCED | FA_STATE_SYNCING |
                                    FA_STATE_SYNC_PAUSED | FA_STATE_SYNC_ERROR;
// Same as kCanOpenFolder without FA_STATE_NOT_SYNCED: a cloud in that state can have its folder
// opened, but gets no recent files, pause or resume, quota or status.
constexpr uint32_t kSyncing =
    FA_STATE_SYNCED | FA_STATE_SYNCING | FA_STATE_SYNC_PAUSED | FA_STATE_SYNC_ERROR;
// The limit applies to one list at a time: 14 changed and 3 deleted files give 10 + 3 = 13
// entries.
constexpr size_t kRecentFilesShown = 10;

XMLNode addItem(PayloadBuilder& menu, const XMLNode& parent, const std::u16string& context,
                bool enabled, const std::u16string& text, const std::u16string& order) {
  XMLNode item = menu.add(parent, u"menuitem", u"");
  // The informational items carry no context, so the container offers nothing to click.
  if (!context.empty()) menu.add(item, u"context", context);
  menu.add(item, u"enabled", enabled ? u"true" : u"false");
  menu.add(item, u"displayText", text);
  menu.add(item, u"order", order);
  return item;
}

void addRecentFiles(PayloadBuilder& menu, const XMLNode& parent,
                    const std::vector<std::u16string>& paths, bool enabled) {
  const size_t shown = std::min(paths.size(), kRecentFilesShown);
  for (size_t i = 0; i < shown; ++i) {
    XMLNode item = menu.add(parent, u"menuitem", u"");
    XMLNode context = menu.add(item, u"context", u"");
    XMLNode file = menu.add(context, u"recentfile", u"");
    // The full path travels in the context, where the click handler finds it under
    // context/recentfile/filePath; the user sees the file name.
    menu.add(file, u"filePath", paths[i]);
    menu.add(item, u"enabled", enabled ? u"true" : u"false");
    menu.add(item, u"displayText", splitSyncFolderPath(paths[i]).name);
    menu.add(item, u"order", u"");
  }
}

}  // namespace

std::u16string buildContainerMenu(const ContainerMenuInput& input,
                                  const LocalizedTextTable& texts) {
  const uint32_t view = input.state.viewState;
  if ((view & kNoMenu) != 0) return u"";
  PayloadBuilder menu(u"menuItemList");
  const XMLNode root = menu.root();
  if (view == FA_STATE_SYNC_OFF) {
    addItem(menu, root, u"MenuSyncOff", false, texts.text(TextKey::MenuSyncOff), u"10");
  }
  if ((view & kCanOpenFolder) != 0) {
    addItem(menu, root, u"MenuOpenTYFolder", true, texts.text(TextKey::MenuOpenTYFolder), u"10");
  }
  const bool anyRecent = !input.recent.changed.empty() || !input.recent.deleted.empty();
  if (anyRecent && (view & kSyncing) != 0) {
    XMLNode item = addItem(menu, root, u"MenuRecentlyChangedFiles", true,
                           texts.text(TextKey::MenuRecentlyChangedFiles), u"20");
    XMLNode list = menu.add(item, u"menuItemList", u"");
    addRecentFiles(menu, list, input.recent.changed, true);
    addRecentFiles(menu, list, input.recent.deleted, false);
  }
  if (!input.state.statusText.empty() && (view & kSyncing) != 0) {
    const bool on = input.syncPreference == u"on";
    addItem(menu, root, on ? u"ContextMenuPauseSync" : u"ContextMenuResumeSync",
            !input.switchPending, texts.text(on ? TextKey::MenuPauseSync : TextKey::MenuResumeSync),
            u"25");
    if (input.cloudId == kPublicCloudIdentifier && input.state.totalSpace > 0) {
      std::u16string quota = texts.text(TextKey::MenuQuotaInfo);
      ReplaceAll(quota, u"@#<percentage>@#", formatDecimal(texts, quotaPercentage(input.state)));
      ReplaceAll(quota, u"@#<usedSpace>@#", formatSize(texts, input.state.usedSpace));
      ReplaceAll(quota, u"@#<totalSpace>@#", formatSize(texts, input.state.totalSpace));
      addItem(menu, root, u"", false, quota, u"30");
    }
    addItem(menu, root, u"", false, input.state.statusText, u"40");
  }
  return menu.finish();
}

}  // namespace filespanel
