/*
 * Builds the "k7prefs" payloads for reading and writing one stored value and sends them to the
 * preferences extension. Both functions check the payload first and send nothing when it came out
 * empty.
 */
#include "host/preference_requests.h"

#include "foundation/payload_builder.h"

namespace filespanel {

std::u16string getPreferenceValue(HostSender& manager, const std::u16string& appId,
                                  const std::u16string& key, const std::u16string& defaultValue,
                                  bool global) {
  PayloadBuilder builder(u"k7prefs");
  builder.add(u"appID", appId);
  builder.add(u"key", key);
  builder.add(u"default", defaultValue);
  builder.addFlag(u"encrypted", false);
  if (global) builder.addFlag(u"global", true);
  std::u16string payload = builder.finish();
  // The caller cannot tell this case from a stored value that is empty, and `defaultValue` is not
  // returned here.
  if (payload.empty()) return std::u16string();
  return manager.sendToApplet(kPrefsAppletId, kPrefsAppletVersion, u"GetValue", payload);
}

bool setPreferenceValue(HostSender& manager, const std::u16string& appId, const std::u16string& key,
                        const std::u16string& value) {
  PayloadBuilder builder(u"k7prefs");
  builder.add(u"appID", appId);
  builder.add(u"key", key);
  builder.add(u"value", value);
  builder.addFlag(u"encrypted", false);
  builder.addFlag(u"persist", true);
  std::u16string payload = builder.finish();
  if (payload.empty()) return false;
  // The reply is dropped, so true means the request was handed over, not that the value was
  // stored.
  manager.sendToApplet(kPrefsAppletId, kPrefsAppletVersion, u"SetValue", payload);
  return true;
}

}  // namespace filespanel
