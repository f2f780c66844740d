// HandlerTable: a manager's message table — message name to the handler that receives the data
// text, or none of it, or the whole Message. Names match exactly (case-sensitive, code unit by
// code unit). Each manager owns its own table, so a fresh manager starts with an empty one.
//
// Handlers are registered at initialization and looked up on every delivery, so a lookup takes
// no lock: it reads the published version of the table, which is never changed. The first lookup
// publishes what was registered until then; a registration after it publishes a changed copy
// (registering takes the writers' mutex), and every version stays until the table goes, since a
// delivery may still be reading an older one. No handler runs under the mutex.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/mutex.h"
#include "foundation/text_hash.h"
#include "plugin/handler_result.h"
#include "plugin/message.h"

namespace filespanel {

// A handler fills the result it is given and returns it. It captures the object it works on.
using DataHandler = std::function<HandlerResult(HandlerResult, const std::u16string&)>;
// A data handler that reads the data only while it runs, so the data is not copied for it; one
// that keeps any of the text copies what it keeps.
using ViewHandler = std::function<HandlerResult(HandlerResult, std::u16string_view)>;
// A data handler that does not read the data, so the data is not copied for it.
using DatalessHandler = std::function<HandlerResult(HandlerResult)>;
using MessageHandler = std::function<HandlerResult(HandlerResult, const Message&)>;

class HandlerTable {
 public:
  // What one name is registered for. A data handler (any form) wins over a message handler.
  struct Entry {
    DataHandler data;
    ViewHandler view;
    DatalessHandler dataless;
    MessageHandler message;
    bool takesData() const { return data || view || dataless; }
  };

  HandlerTable() = default;
  HandlerTable(const HandlerTable&) = delete;
  HandlerTable& operator=(const HandlerTable&) = delete;

  // Registering a name again replaces its handler of that kind.
  void onData(const std::u16string& name, DataHandler handler);
  void onData(const std::u16string& name, DatalessHandler handler);
  void onDataView(const std::u16string& name, ViewHandler handler);
  void onMessage(const std::u16string& name, MessageHandler handler);

  // The entry for `name`, or null; it stays valid as long as the table. Takes no lock once the
  // table is published.
  const Entry* find(std::u16string_view name) const;

  std::optional<DataHandler> findData(const std::u16string& name) const;
  std::optional<MessageHandler> findMessage(const std::u16string& name) const;
  bool contains(const std::u16string& name) const;
  // Every registered name, each once, in order.
  std::vector<std::u16string> names() const;

 private:
  // Hashed: every delivery looks its name up, and a tree of some hundred names compared a text at
  // each of its levels.
  using Entries = std::unordered_map<std::u16string, Entry, TextHash, TextEqual>;
  // A name's data handler has one form at a time: `set` gives it, the other forms are cleared.
  void setDataForm(const std::u16string& name, const std::function<void(Entry&)>& set);
  // Applies `change` to the table: in place before the first lookup, else to a published copy.
  void change(const std::function<void(Entries&)>& change);
  const Entries& published() const {
    if (const Entries* current = published_.load(std::memory_order_acquire)) return *current;
    return publishFirst();
  }
  const Entries& publishFirst() const;

  mutable Mutex mutex_;  // writers only
  mutable std::atomic<const Entries*> published_{nullptr};
  mutable std::unique_ptr<Entries> draft_ GUARDED_BY(mutex_);
  mutable std::vector<std::unique_ptr<const Entries>> versions_ GUARDED_BY(mutex_);
};

}  // namespace filespanel
