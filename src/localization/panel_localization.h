// PanelLocalization: fetches the panel's localized texts from the container's localization
// extension and keeps them in the text table.
//
// At initialization one bulk request asks for most keys and fills a cache; every text of the main
// list is then taken from the cache, or asked for on its own when the cache lacks it. The
// preference texts are taken again each time the preference page is built. A missing, silent or
// garbled extension leaves empty texts and nothing worse. Thread-safe: the cache and the table
// are guarded, and no lock is held while a request is out.
#pragma once

#include <string>
#include <unordered_map>

#include "foundation/mutex.h"
#include "localization/localized_text_table.h"
#include "plugin/host_sender.h"

namespace filespanel {

class PanelLocalization {
 public:
  // `manager` sends the requests and names the applet folder; it must outlive this object.
  explicit PanelLocalization(HostSender& manager);

  // Runs the bulk request, then fills every text of the main list. Answers true.
  bool initLocalization();
  // Fills every text of the preference list. Answers true.
  bool initPrefsLocalization();
  // The bulk request: every answer of the reply goes into the cache. Answers true.
  bool loadLocalizedTexts();
  // The cached text of `key`, else the answer of a request for that key alone (not cached).
  std::u16string localizedText(const std::u16string& key, const std::u16string& dictionaryPath);

  // The applet folder joined with "resource/Dictionary".
  std::u16string dictionaryPath() const;

  const LocalizedTextTable& texts() const { return table_; }
  std::u16string text(TextKey id) const { return table_.text(id); }

 private:
  std::u16string sendLocalizeData(const std::u16string& dictionaryPath,
                                  const std::vector<std::u16string>& keys);

  HostSender& manager_;
  LocalizedTextTable table_;
  mutable Mutex cacheMutex_;
  // Hashed: the keys share long heads ("$$$/FilesPanel/..."), so an ordered map compared them
  // char by char at each of the few hundred lookups of a start.
  std::unordered_map<std::u16string, std::u16string> cache_ GUARDED_BY(cacheMutex_);
};

}  // namespace filespanel
