// HandlerTable: a manager's message table — message name to the handler that receives either the
// data text or the whole Message. Names match exactly (case-sensitive, code unit by code unit).
// Each manager owns its own table, so a fresh manager starts with an empty one.
// All public functions lock mutex_; no handler runs while it is held.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/mutex.h"
#include "plugin/handler_result.h"
#include "plugin/message.h"

namespace filespanel {

// A handler fills the result it is given and returns it. It captures the object it works on.
using DataHandler = std::function<HandlerResult(HandlerResult, const std::u16string&)>;
using MessageHandler = std::function<HandlerResult(HandlerResult, const Message&)>;

class HandlerTable {
 public:
  // Registering a name again replaces its handler.
  void onData(const std::u16string& name, DataHandler handler);
  void onMessage(const std::u16string& name, MessageHandler handler);

  std::optional<DataHandler> findData(const std::u16string& name) const;
  std::optional<MessageHandler> findMessage(const std::u16string& name) const;
  bool contains(const std::u16string& name) const;
  // Every registered name, each once, in order.
  std::vector<std::u16string> names() const;

 private:
  mutable Mutex mutex_;
  std::map<std::u16string, DataHandler> dataHandlers_ GUARDED_BY(mutex_);
  std::map<std::u16string, MessageHandler> messageHandlers_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
