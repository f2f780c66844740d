/*
 * Builds the floating alert of a cloud's sync errors from the XML records kept for the view, and
 * handles the clicks that come back as messages. Every item carries its own error record as
 * context, so a click is handled from the message alone, without looking the error up again. When
 * there are no records, showNothingToList chooses between the "no network" alert and a web page.
 * The click on that alert returns here too and has the network checked again.
 */
#include "panelui/error_list.h"

#include "foundation/url_opener.h"
#include "foundation/xml_parser.h"
#include "host/notification_icon_record.h"
#include "panelui/item_error_texts.h"
#include "sync/driftwell_state.h"

namespace filespanel {
// Fixed wire texts: the message names and attribute names of this file are what the container
// and the sync engine's error records carry, byte for byte.
namespace {

constexpr const char16_t* kNoInternetScrimClick = u"NoInternetScrimClick";

// Gives an empty string for a missing attribute, so callers treat missing and empty alike: an
// error without "path" counts as the panel's own, and one without "isfilelocal" as not local.
std::u16string attribute(const XMLTextMap& attributes, const char16_t* name) {
  const auto it = attributes.find(name);
  return it == attributes.end() ? std::u16string() : it->second;
}

}  // namespace

ErrorList::ErrorList(const Collaborators& collaborators) : p_(collaborators) {}

void ErrorList::registerMessages(HandlerTable& table) {
  table.onData(u"ErrorItemClicked", [this](HandlerResult result, const std::u16string& data) {
    return onErrorItemClicked(std::move(result), data);
  });
  table.onData(u"GetHelpClicked", [this](HandlerResult result, const std::u16string&) {
    return onGetHelpClicked(std::move(result));
  });
  table.onData(kNoInternetScrimClick, [this](HandlerResult result, const std::u16string&) {
    return onNoInternetScrimClick(std::move(result));
  });
}

void ErrorList::showErrorList(const std::u16string& cloudId) {
  const std::vector<std::u16string> errors = p_.viewRecords.itemErrors(cloudId);
  if (errors.empty()) {
    showNothingToList(cloudId);
    return;
  }
  AlertWithList alert;
  alert.type = kAlertListFloat;
  alert.heading = text(TextKey::ErrorListHeading);
  alert.subHeading = text(TextKey::ErrorListSubHeading);
  alert.iconType = kAlertListIconFilesError;
  for (const std::u16string& error : errors) {
    XMLParser parser;
    // One unreadable record drops only its own item; the rest of the list is still shown.
    if (!parser.initWithXMLString(error)) continue;
    const XMLTextMap attributes = parser.getAttrsMapOfNode(parser.getNodeForXQuery(u"//error"));
    const std::u16string path = attribute(attributes, u"path");
    AlertListItem item;
    if (path.empty()) {
      // The panel's own errors come with their texts.
      item.heading = attribute(attributes, u"title");
      item.subHeading = attribute(attributes, u"description");
      item.linkText = attribute(attributes, u"linkText");
    } else {
      const ItemErrorTextKeys keys =
          itemErrorTextKeys(attribute(attributes, u"code"), attribute(attributes, u"type"),
                            attribute(attributes, u"isfilelocal") == u"true");
      // A title or description without a key stays empty, while the link text is set for every
      // item with a path.
      if (keys.title) item.heading = fillItemErrorTitle(text(*keys.title), path);
      if (keys.description) item.subHeading = text(*keys.description);
      item.linkText = text(keys.linkText);
    }
    // onErrorItemClicked looks for the same //error element and reads its attributes, so a change
    // to the record's form must be made in both places.
    item.context = error;
    item.onActionMessage = u"ErrorItemClicked";
    alert.messages.push_back(std::move(item));
  }
  alert.onActionMessage = u"GetHelpClicked";
  alert.context = u"Context";
  alert.okText = text(TextKey::ErrorListButtonText);
  alert.linkText = text(TextKey::GetHelpText);
  p_.links.container().showAlertWithList(std::move(alert));
}

void ErrorList::showNothingToList(const std::u16string& cloudId) {
  if (!p_.scrim.isOnline()) {
    p_.tray.changeNotificationIcon(kIconOffline);
    p_.links.container().showAlert(NoNetworkScrim::alert(kNoInternetScrimClick));
    return;
  }
  // Only a cloud the panel follows has a state; asking for another would make it a record.
  const bool offline =
      p_.states.contains(cloudId) && p_.states.read(cloudId, [](const CloudSyncState& state) {
        return state.driftwellState;
      }) == DriftwellStateOffline;
  // The machine is online from here on. A cloud that is not offline gets the general page; an
  // offline one gets the offline page while the scrim is still up, and the outage page otherwise.
  TextKey page = TextKey::LearnMoreWebPage;
  if (offline) {
    page = p_.scrim.isShown() ? TextKey::LearnMoreOfflineWebPage : TextKey::LearnMoreOutageWebPage;
  }
  openUrlInBrowser(text(page));
}

HandlerResult ErrorList::onErrorItemClicked(HandlerResult result, const std::u16string& data) {
  XMLParser parser;
  if (!parser.initWithXMLString(data)) return answer(std::move(result), kStatusFailure);
  const XMLTextMap attributes = parser.getAttrsMapOfNode(parser.getNodeForXQuery(u"//error"));
  std::u16string cloudId = attribute(attributes, u"cloudId");
  if (cloudId.empty()) cloudId = p_.clouds.getActiveCloudId(ActiveCloudCheck::kAsStored);
  // The folder opens only for a local file that is not forced to the web: isfilelocal "true" with
  // no forceOpenWeb opens it, while isfilelocal "true" with forceOpenWeb "true" goes to the
  // storage page.
  if (attribute(attributes, u"isfilelocal") != u"true" ||
      attribute(attributes, u"forceOpenWeb") == u"true") {
    p_.notifications.manageStorage();
  } else {
    p_.lifecycle.openFolder(cloudId, attribute(attributes, u"path"));
  }
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ErrorList::onGetHelpClicked(HandlerResult result) {
  p_.links.container().launchKeyraJumpURL(text(TextKey::CustomerSupportLinkStr));
  return answer(std::move(result), kStatusSuccess);
}

HandlerResult ErrorList::onNoInternetScrimClick(HandlerResult result) {
  if (!p_.session.isPanelActive()) return answer(std::move(result), kStatusFailure);
  // Passes on the message name this handler is registered under, the same one showNothingToList
  // gives its alert.
  p_.scrim.raiseIfOffline(kNoInternetScrimClick);
  return answer(std::move(result), kStatusSuccess);
}

}  // namespace filespanel
