/*
 * Turns requests to the container's dialogs into events and remembers which cloud an open
 * file-open dialog is for. answer() stores that cloud and choose() takes it back to build the
 * plug-in's response, so the optional doubles as the "dialog is open" flag.
 */
#include "native_container_applet.h"

#include "user_action.h"
#include "xml_text.h"

namespace filespanel::livehost {

std::optional<std::u16string> NativeContainerApplet::answer(
    const standin::OutgoingMessage& message) {
  std::string category = "container";
  std::u16string reply;
  if (message.name == u"ShowFileOpenDialogWithData") {
    pugi::xml_document doc;
    // Data that does not parse still opens the dialog, with an empty cloud id; a second request
    // replaces the first one's cloud.
    const std::u16string cloud = parseXml(message.data, doc) ? textAt(doc, "//cloudID") : u"";
    {
      std::lock_guard<std::mutex> lock(mutex_);
      openDialogCloud_ = cloud;
    }
    category = "fileOpenDialog";
    reply = u"true";
  } else if (message.name == u"ShowReLaunchDialog") {
    category = "relaunchDialog";
    reply = u"true";
  }
  events_.append(makeEvent(category, message, reply));
  return reply;
}

bool NativeContainerApplet::choose(const std::u16string& folder) {
  std::optional<std::u16string> cloud;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap takes the cloud and closes the dialog in one step under the lock, so of two callers
    // at once one posts and the other gets false.
    cloud.swap(openDialogCloud_);
  }
  if (!cloud) return false;
  Delivery response;
  response.sourceId = kId;
  response.name = u"ShowFileOpenDialog_Response";
  response.data = u"<data><cloudID>" + escapeXml(*cloud) + u"</cloudID><path>" + escapeXml(folder) +
                  u"</path></data>";
  inbox_.post(std::move(response));
  return true;
}

bool NativeContainerApplet::dialogOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return openDialogCloud_.has_value();
}

}  // namespace filespanel::livehost
