#include "plugin/handler_table.h"

#include <algorithm>

namespace filespanel {

void HandlerTable::change(const std::function<void(Entries&)>& change) {
  MutexLock lock(mutex_);
  const Entries* current = published_.load(std::memory_order_acquire);
  if (current == nullptr) {
    if (!draft_) draft_ = std::make_unique<Entries>();
    change(*draft_);
    return;
  }
  // Readers may hold pointers into the current map, so the change goes to a copy. With A and B
  // registered, a lookup, then C, versions_ holds {A, B} and {A, B, C}.
  auto next = std::make_unique<Entries>(*current);
  change(*next);
  published_.store(next.get(), std::memory_order_release);
  versions_.push_back(std::move(next));
}

const HandlerTable::Entries& HandlerTable::publishFirst() const {
  MutexLock lock(mutex_);
  if (const Entries* current = published_.load(std::memory_order_acquire)) return *current;
  std::unique_ptr<Entries> first = draft_ ? std::move(draft_) : std::make_unique<Entries>();
  published_.store(first.get(), std::memory_order_release);
  versions_.push_back(std::move(first));
  return *versions_.back();
}

void HandlerTable::onData(const std::u16string& name, DataHandler handler) {
  setDataForm(name, [&](Entry& entry) { entry.data = std::move(handler); });
}

void HandlerTable::onDataView(const std::u16string& name, ViewHandler handler) {
  setDataForm(name, [&](Entry& entry) { entry.view = std::move(handler); });
}

void HandlerTable::onData(const std::u16string& name, DatalessHandler handler) {
  setDataForm(name, [&](Entry& entry) { entry.dataless = std::move(handler); });
}

void HandlerTable::setDataForm(const std::u16string& name, const std::function<void(Entry&)>& set) {
  change([&](Entries& entries) {
    Entry& entry = entries[name];
    entry.data = nullptr;
    entry.view = nullptr;
    entry.dataless = nullptr;
    set(entry);
  });
}

void HandlerTable::onMessage(const std::u16string& name, MessageHandler handler) {
  change([&](Entries& entries) { entries[name].message = std::move(handler); });
}

const HandlerTable::Entry* HandlerTable::find(std::u16string_view name) const {
  const Entries& entries = published();
  auto it = entries.find(name);
  return it == entries.end() ? nullptr : &it->second;
}

std::optional<DataHandler> HandlerTable::findData(const std::u16string& name) const {
  const Entry* entry = find(name);
  if (entry == nullptr || !entry->takesData()) return std::nullopt;
  if (entry->data) return entry->data;
  if (entry->view) return DataHandler(entry->view);
  return DataHandler([handler = entry->dataless](HandlerResult result, const std::u16string&) {
    return handler(std::move(result));
  });
}

std::optional<MessageHandler> HandlerTable::findMessage(const std::u16string& name) const {
  const Entry* entry = find(name);
  if (entry == nullptr || !entry->message) return std::nullopt;
  return entry->message;
}

bool HandlerTable::contains(const std::u16string& name) const { return find(name) != nullptr; }

std::vector<std::u16string> HandlerTable::names() const {
  std::vector<std::u16string> all;
  for (const auto& entry : published()) all.push_back(entry.first);
  std::sort(all.begin(), all.end());
  return all;
}

}  // namespace filespanel
