// AnalyticsEvent: one event for the container's analytics extension, its "event" payload and the
// request that carries it ("hubc.analytics.qtr.sendEvent" to "Analytics_CoreExt" 1.0).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugin/host_sender.h"

namespace filespanel {

struct AnalyticsEvent {
  std::vector<std::pair<std::u16string, std::u16string>> parameters;  // name, value
  std::u16string eventCode;
  std::u16string eventSubCode;
  std::u16string userGuid;
  std::u16string requiredActionCode;
  std::u16string userTid;
  std::u16string blob;
};

// Builds the "event" document: eventCode, then the optional codes that are not empty, then
// eventParamData. Any failing step leaves `payload` empty and answers false.
bool buildAnalyticsEventPayload(const AnalyticsEvent& event, std::u16string& payload);

// Sends the event even when its payload could not be built (then with empty data); the reply is
// not read. Answers whether the payload was built.
bool sendAnalyticsEvent(HostSender& manager, const AnalyticsEvent& event);

// An event that carries only its code (and, when given, its sub-code).
bool sendAnalyticsEvent(HostSender& manager, const char16_t* eventCode,
                        const char16_t* eventSubCode = u"");

}  // namespace filespanel
