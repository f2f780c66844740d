// The container's questions about the panel that are answered with a value.
#include "controller/files_panel_bl_message_processor.h"

namespace filespanel {
namespace {
// The two answers use different words: self-update is answered with "1" or "0", the private cloud
// with "true" or "false". The pairs are not interchangeable for a caller that compares the text.
constexpr char16_t kOne[] = u"1";
constexpr char16_t kZero[] = u"0";
constexpr char16_t kTrue[] = u"true";
constexpr char16_t kFalse[] = u"false";
}  // namespace

HandlerResult FilesPanelBLMessageProcessor::onCanSelfUpdate(HandlerResult result,
                                                            const std::u16string&) {
  // onDriftwellLaunched raises this flag once the engine reports its start.
  result.status = flags_.canSelfUpdate.load() ? kOne : kZero;
  return result;
}

HandlerResult FilesPanelBLMessageProcessor::onIsPrivateCloudAvailable(HandlerResult result,
                                                                      const std::u16string&) {
  result.status = isPrivateCloudAvailable() ? kTrue : kFalse;
  return result;
}

}  // namespace filespanel
