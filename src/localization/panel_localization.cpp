#include "localization/panel_localization.h"

#include "foundation/text_utils.h"
#include "localization/localize_data_request.h"

namespace filespanel {

namespace {

constexpr const char16_t* kTag = u"FilesPanelBLLocalizationMessageProcessor";

// The texts the panel UI shows as markup, so their line feeds become line breaks.
bool showsLineBreaks(TextKey id) {
  switch (id) {
    case TextKey::NotSyncedMsgWin:
    case TextKey::SyncOffMsgWin:
    case TextKey::SyncErr_FolderMissingOptions:
    case TextKey::SyncErr_FolderRestoreFailedOptions:
    case TextKey::SyncErr_FolderCreationFailedOptions:
      return true;
    default:
      return false;
  }
}

}  // namespace

PanelLocalization::PanelLocalization(HostSender& manager) : manager_(manager) {}

std::u16string PanelLocalization::dictionaryPath() const {
  return manager_.appletDir() + u"/resource/Dictionary";
}

std::u16string PanelLocalization::sendLocalizeData(const std::u16string& dictionaryPath,
                                                   const std::vector<std::u16string>& keys) {
  return manager_.sendToApplet(kLocalizationAppletId, kLocalizationAppletVersion, u"LocalizeData",
                               localizeDataPayload(dictionaryPath, keys));
}

bool PanelLocalization::loadLocalizedTexts() {
  auto answers = readLocalizedData(sendLocalizeData(dictionaryPath(), bulkRequestKeys()));
  MutexLock lock(cacheMutex_);
  // A key answered twice, or loaded again, takes the latest text.
  for (auto& [key, text] : answers) cache_[key] = std::move(text);
  return true;
}

std::u16string PanelLocalization::localizedText(const std::u16string& key,
                                                const std::u16string& dictionaryPath) {
  {
    // The inner block releases the lock before the request below is sent. The cache is searched by
    // key alone, so `dictionaryPath` matters only on a miss.
    MutexLock lock(cacheMutex_);
    auto cached = cache_.find(key);
    if (cached != cache_.end()) return cached->second;
  }
  auto answers = readLocalizedData(sendLocalizeData(dictionaryPath, {key}));
  // Only one key was asked for, so the first answer is taken without comparing its key.
  return answers.empty() ? std::u16string() : std::move(answers.front().second);
}

bool PanelLocalization::initLocalization() {
  manager_.log(kLogFine, kTag, u"initLocalization");
  loadLocalizedTexts();
  std::u16string path = dictionaryPath();
  for (const TextKeyInfo& row : kMainTextKeys) {
    std::u16string text = localizedText(row.key, path);
    if (showsLineBreaks(row.id)) ReplaceAll(text, u"\n", u"<br/>");
    // An extension answers a key its dictionary lacks with the key itself; the fallback of
    // such a text is chosen where it is used.
    if (mayBeMissing(row.id) && text == row.key) text.clear();
    table_.setText(row.id, std::move(text));
  }
  manager_.log(kLogFine, kTag, u"initLocalization done");
  return true;
}

bool PanelLocalization::initPrefsLocalization() {
  std::u16string path = dictionaryPath();
  // Rows found in the cache cost nothing here, while the kSingle ones are requested again on each
  // call unless a bulk reply held them.
  for (const TextKeyInfo& row : kPreferenceTextKeys) {
    table_.setText(row.id, localizedText(row.key, path));
  }
  manager_.log(kLogFine, kTag, u"initPrefsLocalization done");
  return true;
}

}  // namespace filespanel
