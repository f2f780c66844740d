#include "plugin/handler_table.h"

#include <algorithm>

namespace filespanel {

void HandlerTable::onData(const std::u16string& name, DataHandler handler) {
  MutexLock lock(mutex_);
  dataHandlers_[name] = std::move(handler);
}

void HandlerTable::onMessage(const std::u16string& name, MessageHandler handler) {
  MutexLock lock(mutex_);
  messageHandlers_[name] = std::move(handler);
}

std::optional<DataHandler> HandlerTable::findData(const std::u16string& name) const {
  MutexLock lock(mutex_);
  auto it = dataHandlers_.find(name);
  if (it == dataHandlers_.end()) return std::nullopt;
  return it->second;
}

std::optional<MessageHandler> HandlerTable::findMessage(const std::u16string& name) const {
  MutexLock lock(mutex_);
  auto it = messageHandlers_.find(name);
  if (it == messageHandlers_.end()) return std::nullopt;
  return it->second;
}

bool HandlerTable::contains(const std::u16string& name) const {
  MutexLock lock(mutex_);
  return dataHandlers_.count(name) != 0 || messageHandlers_.count(name) != 0;
}

std::vector<std::u16string> HandlerTable::names() const {
  MutexLock lock(mutex_);
  std::vector<std::u16string> all;
  for (const auto& entry : dataHandlers_) all.push_back(entry.first);
  for (const auto& entry : messageHandlers_) {
    if (dataHandlers_.count(entry.first) == 0) all.push_back(entry.first);
  }
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace filespanel
