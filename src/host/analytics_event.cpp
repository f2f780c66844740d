/*
 * Builds the XML for one analytics event and sends it to the container's analytics extension
 * through a HostSender. The short sending overload fills an AnalyticsEvent and hands it to the
 * full one, which builds the payload and then sends it.
 */
#include "host/analytics_event.h"

#include "foundation/payload_builder.h"

namespace filespanel {

bool buildAnalyticsEventPayload(const AnalyticsEvent& event, std::u16string& payload) {
  payload.clear();
  PayloadBuilder builder(u"event");
  builder.add(u"eventCode", event.eventCode);
  // The table points at the event's own strings instead of copying them, and its order is the
  // order in which the elements are added.
  const std::pair<const char16_t*, const std::u16string*> optional[] = {
      {u"eventSubCode", &event.eventSubCode},
      {u"userGuid", &event.userGuid},
      {u"eventReqActionCode", &event.requiredActionCode},
      {u"userTID", &event.userTid},
      {u"blob", &event.blob},
  };
  for (const auto& [name, text] : optional) {
    if (!text->empty()) builder.add(name, *text);
  }
  XMLNode params = builder.add(u"eventParamData", u"");
  // Parameters keep their order, and a repeated name gives a second eventParam, since the name is
  // an attribute and not a key.
  for (const auto& [name, value] : event.parameters) {
    XMLNode param = builder.add(params, u"eventParam", value);
    builder.addAttribute(param, u"name", name);
  }
  payload = builder.finish();
  return builder.ok() && !payload.empty();
}

bool sendAnalyticsEvent(HostSender& manager, const AnalyticsEvent& event) {
  std::u16string payload;
  bool built = buildAnalyticsEventPayload(event, payload);
  manager.sendToApplet(u"Analytics_CoreExt", u"1.0", u"hubc.analytics.qtr.sendEvent", payload);
  return built;
}

// Both pointers must be non-null because they are assigned to strings. An empty sub-code is then
// left out of the payload.
bool sendAnalyticsEvent(HostSender& manager, const char16_t* eventCode,
                        const char16_t* eventSubCode) {
  AnalyticsEvent event;
  event.eventCode = eventCode;
  event.eventSubCode = eventSubCode;
  return sendAnalyticsEvent(manager, event);
}

}  // namespace filespanel
