// The two process-wide handler maps: message name to the handler that receives either the data
// text or the whole Message. Names match exactly (case-sensitive, code unit by code unit).
// All functions lock the registry's mutex; no handler runs while it is held.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plugin/handler_result.h"
#include "plugin/message.h"

namespace filespanel {

class ProcessMessageManager;

// A handler is called with the manager that received the message, a result to fill, and its
// argument; it returns the filled result. A handler bound to another object captures it.
using DataHandler =
    std::function<HandlerResult(ProcessMessageManager&, HandlerResult, const std::u16string&)>;
using MessageHandler =
    std::function<HandlerResult(ProcessMessageManager&, HandlerResult, const Message&)>;

// Registering a name again replaces its handler.
void registerDataHandler(const std::u16string& name, DataHandler handler);
void registerMessageHandler(const std::u16string& name, MessageHandler handler);

std::optional<DataHandler> findDataHandler(const std::u16string& name);
std::optional<MessageHandler> findMessageHandler(const std::u16string& name);

// Empties both maps (used when a manager's table is registered anew).
void clearHandlerRegistry();

}  // namespace filespanel
