// The handler table: the three kinds of handler, replacement, and lookups that take no lock while
// registrations after the first lookup publish changed copies.
#include "plugin/handler_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "plugin/process_message_manager.h"
#include "recording_host.h"

namespace filespanel {
namespace {

// Takes the result by value and replaces only its text, so a status already in it is kept.
HandlerResult withText(HandlerResult result, std::u16string text) {
  result.text = std::move(text);
  return result;
}

TEST(HandlerTableTest, EachKindDispatchesAndADataHandlerOfAnyFormWins) {
  testing::RecordingHost host;
  HostInterface table = host.table();
  ProcessMessageManager manager;
  manager.initializeApplet(testing::commandLine().c_str(), &table);
  HandlerTable& handlers = manager.handlers();
  handlers.onData(u"Data", [](HandlerResult r, const std::u16string& d) {
    return withText(std::move(r), u"data:" + d);
  });
  handlers.onData(u"Dataless", [](HandlerResult r) { return withText(std::move(r), u"none"); });
  handlers.onDataView(u"View", [](HandlerResult r, std::u16string_view d) {
    return withText(std::move(r), u"view:" + std::u16string(d));
  });
  handlers.onMessage(
      u"View", [](HandlerResult r, const Message&) { return withText(std::move(r), u"message"); });
  handlers.onMessage(u"Whole", [](HandlerResult r, const Message& m) {
    return withText(std::move(r), u"whole:" + m.sourceId + u":" + m.data);
  });
  handlers.onMessage(u"Dataless", [](HandlerResult r, const Message&) {
    return withText(std::move(r), u"message");
  });
  // A second registration of a data handler replaces the first, whatever its form.
  handlers.onData(u"Replaced", [](HandlerResult r) { return withText(std::move(r), u"first"); });
  handlers.onDataView(u"Replaced", [](HandlerResult r, std::u16string_view) {
    return withText(std::move(r), u"second");
  });
  handlers.onData(u"Replaced", [](HandlerResult r, const std::u16string&) {
    return withText(std::move(r), u"third");
  });
  handlers.onData(u"Viewed last", [](HandlerResult r) { return withText(std::move(r), u"x"); });
  handlers.onDataView(u"Viewed last", [](HandlerResult r, std::u16string_view d) {
    return withText(std::move(r), u"last:" + std::u16string(d));
  });

  const struct {
    const char16_t* name;
    std::u16string reply;
  } cases[] = {{u"Data", u"data:<d/>"}, {u"Dataless", u"none"},
               {u"View", u"view:<d/>"}, {u"Whole", u"whole:K7Container_BL:<d/>"},
               {u"Replaced", u"third"}, {u"Viewed last", u"last:<d/>"},
               {u"Missing", u""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::RecordingHost::utf8(c.name));
    const HostMessage record = testing::hostRecord(c.name, u"<d/>");
    EXPECT_EQ(manager.dispatchRecord(record).text, c.reply);
    // The Message form answers the same.
    Message message = Message::fromHost(record);
    HandlerResult fromMessage;
    manager.dispatchMessage(message.name, message.data, fromMessage, message);
    EXPECT_EQ(fromMessage.text, c.reply);
  }
  EXPECT_TRUE(handlers.findData(u"Dataless").has_value());
  EXPECT_EQ((*handlers.findData(u"Dataless"))(HandlerResult(), u"x").text, u"none");
  EXPECT_EQ((*handlers.findData(u"View"))(HandlerResult(), u"x").text, u"view:x");
  EXPECT_FALSE(handlers.findMessage(u"Data").has_value());
  EXPECT_TRUE(host.hasLogContaining(u"WARN: Missing message is not defined"));
  EXPECT_EQ(handlers.names(), (std::vector<std::u16string>{u"Data", u"Dataless", u"Replaced",
                                                           u"View", u"Viewed last", u"Whole"}));
}

// Registers names after the first lookup and checks both sides: new lookups see the change, while
// a pointer obtained earlier keeps its old handler.
TEST(HandlerTableTest, ALaterRegistrationIsSeenAndEarlierEntriesStayValid) {
  HandlerTable table;
  table.onData(u"A", [](HandlerResult r) { return withText(std::move(r), u"a"); });
  const HandlerTable::Entry* a = table.find(u"A");  // publishes the table
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(table.find(u"B"), nullptr);
  // From here on the table that "a" points into is superseded. Since "a" is a raw pointer, the
  // table must keep the old copy alive for as long as such entries may be used.
  table.onData(u"B", [](HandlerResult r) { return withText(std::move(r), u"b"); });
  table.onData(u"A", [](HandlerResult r) { return withText(std::move(r), u"a2"); });
  ASSERT_NE(table.find(u"B"), nullptr);
  EXPECT_EQ(table.find(u"B")->dataless(HandlerResult()).text, u"b");
  EXPECT_EQ(table.find(u"A")->dataless(HandlerResult()).text, u"a2");
  // An entry read before the change still answers as it did.
  EXPECT_EQ(a->dataless(HandlerResult()).text, u"a");
}

// Lookups on many threads while another thread keeps registering: every name registered before
// the lookups began is always found, and every later one is found once its registration returned.
TEST(HandlerTableConcurrencyTest, LookupsDuringRegistrationsFindEveryPublishedName) {
  // Holds earlya to earlyt before any reader starts, so a failed lookup of one of these counts as
  // a miss at any time.
  HandlerTable table;
  for (int i = 0; i < 20; ++i) {
    table.onData(u"early" + std::u16string(1, u'a' + i),
                 [](HandlerResult r) { return withText(std::move(r), u"early"); });
  }
  // Counts the late names whose registration has returned; readers rely on it to know which of
  // them must be found.
  std::atomic<int> registered{0};
  std::atomic<bool> done{false};
  std::atomic<int> misses{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        // Read before the lookups, so the name derived from it was already registered. With seen
        // at 3, the reader looks for latec.
        const int seen = registered.load();
        for (int i = 0; i < 20; ++i) {
          const HandlerTable::Entry* entry = table.find(u"early" + std::u16string(1, u'a' + i));
          // Calls the handler as well, so an entry that is found but damaged by a concurrent
          // registration counts too.
          if (entry == nullptr || entry->dataless(HandlerResult()).text != u"early") ++misses;
        }
        // The check for seen > 0 comes first because seen - 1 would otherwise give a character
        // before a.
        if (seen > 0 && table.find(u"late" + std::u16string(1, u'a' + (seen - 1))) == nullptr) {
          ++misses;
        }
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    table.onData(u"late" + std::u16string(1, u'a' + i),
                 [](HandlerResult r) { return withText(std::move(r), u"late"); });
    // Must follow onData. Stored earlier, it would promise a name that is not yet in the table,
    // and readers would report false misses.
    registered.store(i + 1);
    std::this_thread::yield();
  }
  done.store(true);
  // Joining first makes the miss count final; it also keeps the readers from outliving the locals
  // they use by reference.
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(misses.load(), 0);
  EXPECT_EQ(table.names().size(), 40u);
}

}  // namespace
}  // namespace filespanel
