// The stand-in sync engine: every request answered with its response, the notifications of a
// pass in the order the engine sends them, each failure it can be told of reaching its status,
// refused input, the engine stopped and started, requests from many threads while it mirrors,
// and the whole road through the plug-in from a created job to a synced view with real files.
#include "engine_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <pugixml.hpp>
#include <thread>

#include "../controller/view_fixture.h"
#include "engine_wire.h"
#include "log_format.h"
#include "temp_home.h"

namespace filespanel {
namespace {

namespace fs = std::filesystem;
using standin::EngineOptions;
using standin::EnginePeer;
using standin::IncomingMessage;

// The single cloud of the jobs in EngineTest. The same text is used in the request fields, in the
// cloud folder the tests look into and in the page addresses they expect, so all three have to
// agree.
constexpr const char16_t* kCloud = u"11111111-2222-3333-4444-555555555555";

std::string utf8(const std::u16string& text) { return standin::toDisplayUtf8(text); }

// One queued message, parsed.
struct Parsed {
  std::u16string name;
  pugi::xml_document doc;
  // Reads a direct child of the message element. pugixml answers a missing child with an empty
  // string, so a field that is absent and one that is empty look the same, and a non-empty text is
  // what shows a field was carried.
  std::string text(const char* field) const {
    return doc.child("message").child(field).text().get();
  }
};

class EngineTest : public ::testing::Test {
 protected:
  // Called while the fixture is being built, to initialise `engine`, so it may use only members
  // declared before that one; here that is `home`.
  EngineOptions options() {
    EngineOptions o;
    o.stateFolder = home.path() / "state";
    o.scanPeriod = std::chrono::hours(1);  // passes run when a test asks for them
    return o;
  }
  fs::path local() const { return home.path() / "Sync"; }
  // Sends one request as the plug-in would. The immediate answer is an empty string, which only
  // says the engine took the message; the real response is queued and has to be fetched with
  // take(). An assertion failing here ends this helper, not the test that called it.
  void request(const std::u16string& name, const std::u16string& fields) {
    standin::OutgoingMessage out;
    out.kind = u"CmdCtr", out.targetId = u"DRFW", out.name = name;
    out.data = u"<message>" + fields + u"</message>";
    ASSERT_EQ(engine.answer(out), std::optional<std::u16string>(u""));
  }
  // The fields shared by the job requests. Many tests pass "x" as the type and still expect the
  // normal response, so the engine has to choose the operation by the message name and not by this
  // field. `more` is placed as it is, so it must already be well-formed XML.
  std::u16string jobFields(const std::u16string& type, const std::u16string& more = u"") {
    return u"<userid>user-1</userid><cloudid>" + std::u16string(kCloud) +
           u"</cloudid><requestid>r-1</requestid><job>files</job><type>" + type + u"</type>" + more;
  }
  // Empties the engine's queue and parses what was in it. Tests also call it just to drop earlier
  // messages, so that a later count covers one step alone. The entries are held by pointer because
  // a pugixml document cannot be copied.
  std::vector<std::unique_ptr<Parsed>> take() {
    std::vector<std::unique_ptr<Parsed>> parsed;
    for (const IncomingMessage& m : engine.takeMessages()) {
      auto p = std::make_unique<Parsed>();
      p->name = m.name;
      // A parse failure does not stop the loop: the raw text is reported and the entry is still
      // added, with its fields reading as empty.
      EXPECT_TRUE(p->doc.load_string(utf8(m.data).c_str())) << utf8(m.data);
      EXPECT_EQ(m.sourceId, u"DRFW");
      parsed.push_back(std::move(p));
    }
    return parsed;
  }
  // The status of the queued answer named `name`; the engine's own thread may have queued
  // notifications around it.
  std::string answered(const std::u16string& name) {
    // The whole queue is consumed even when the answer is found first, so notifications that came
    // with it are gone afterwards. A test that needs both has to call take() itself.
    for (const auto& m : take()) {
      if (m->name == name) return m->text("status");
    }
    return "(no answer)";
  }
  // The major and minor state of the last status notification queued.
  std::pair<std::string, std::string> lastStatus() {
    // Stays a pair of empty strings when no status was queued, which equals none of the states the
    // tests expect, so a silent pass fails the comparison.
    std::pair<std::string, std::string> state;
    for (const auto& m : take()) {
      // Later matches overwrite earlier ones: a pass that reports syncing/transferring and then
      // idle/complete gives idle/complete.
      if (m->name == u"sync.out.notify.job.status") {
        state = {m->text("majorstate"), m->text("minorstate")};
      }
    }
    return state;
  }
  // An observer for user-1 and an enabled job mirroring `local()`, messages taken.
  void runningJob() {
    // The folder has to exist before the job is enabled, because a missing one puts the job in
    // stopped/local_folder_missing. The observer is created before the job, since notifications
    // are only queued while there is one.
    fs::create_directories(local());
    request(u"sync.in.request.observer.create",
            u"<filteruserid>user-1</filteruserid><requestid>r-0</requestid>");
    request(u"sync.in.request.job.create",
            jobFields(u"sync.in.request.job.create", u"<remotepath>/files</remotepath><localpath>" +
                                                         standin::fromUtf8(local().string()) +
                                                         u"</localpath>"));
    request(u"sync.in.request.job.enable", jobFields(u"sync.in.request.job.enable"));
    ASSERT_TRUE(engine.syncNow());  // the first pass of the empty folders is over
    take();
  }
  // Creates the missing parent folders and replaces an existing file. Binary mode keeps the byte
  // counts equal to the string lengths, which the quota checks rely on.
  static void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }

  // `home` has to stay declared before `engine`: the engine's options are computed from its path,
  // and members are destroyed in reverse order, so the engine ends before its folders are removed.
  testing::TempHome home;
  EnginePeer engine{options()};
};

// The rows run in order on one engine, and each depends on what the earlier ones left behind.
// Moving a row changes the status it should expect.
TEST_F(EngineTest, EveryRequestIsAnsweredWithItsResponse) {
  fs::create_directories(local());
  const std::u16string localPath = standin::fromUtf8(local().string());
  struct Case {
    std::u16string request, fields;
    const char* status;
    const char* extra;  // a field the answer carries, when it carries one
  };
  // The second create gets already_exists because the first made the job, and destroying
  // observer-1 twice gives success and then does_not_exist. The last enable fails because the job
  // was destroyed two rows before.
  const Case cases[] = {
      {u"sync.in.request.job.create",
       jobFields(u"sync.in.request.job.create", u"<localpath>" + localPath + u"</localpath>"),
       "success", nullptr},
      {u"sync.in.request.job.create", jobFields(u"sync.in.request.job.create"), "already_exists",
       nullptr},
      {u"sync.in.request.job.getstatus", jobFields(u"x"), "success", "majorstate"},
      {u"sync.in.request.job.enable", jobFields(u"x"), "success", nullptr},
      {u"sync.in.request.job.getquota", jobFields(u"x"), "success", "total"},
      {u"sync.in.request.job.geturl", jobFields(u"x", u"<action>view</action><path>/</path>"),
       "success", "url"},
      {u"sync.in.request.job.geturl",
       jobFields(u"x", u"<action>view</action><path>/../../etc</path>"), "failure", nullptr},
      {u"sync.in.request.job.disable", jobFields(u"x"), "success", nullptr},
      {u"sync.in.request.job.restart", jobFields(u"x", u"<action>recommence</action>"), "success",
       nullptr},
      {u"sync.in.request.preferences.update",
       u"<type>x</type><requestid>r-1</requestid><downloaddatarate>512</downloaddatarate>",
       "success", nullptr},
      {u"sync.in.request.preferences.get", u"<type>x</type><requestid>r-1</requestid>", "success",
       "downloaddatarate"},
      {u"sync.in.request.observer.create", u"<filteruserid>user-1</filteruserid>", "success",
       "observerid"},
      {u"sync.in.request.observer.destroy", u"<observerid>observer-1</observerid>", "success",
       nullptr},
      {u"sync.in.request.observer.destroy", u"<observerid>observer-1</observerid>",
       "does_not_exist", nullptr},
      {u"fsui.in.request.favorite.create",
       u"<requestid>r-1</requestid><path>" + localPath + u"</path>", "success", nullptr},
      {u"fsui.in.request.favorite.destroy", u"<requestid>r-1</requestid><path>/gone</path>",
       "success", nullptr},
      {u"fsui.in.request.customfoldericon.create",
       u"<requestid>r-1</requestid><path>/gone</path><predefinedicon>online</predefinedicon>",
       "does_not_exist", nullptr},
      {u"sync.in.request.job.destroy", jobFields(u"x"), "success", nullptr},
      {u"sync.in.request.job.destroy", jobFields(u"x"), "does_not_exist", nullptr},
      {u"sync.in.request.job.enable", jobFields(u"x"), "does_not_exist", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.request) + " " + utf8(c.fields));
    request(c.request, c.fields);
    auto answers = take();
    // The response is expected first in the queue; notifications may follow it, so the number of
    // messages is not checked.
    ASSERT_FALSE(answers.empty());
    const Parsed& answer = *answers.front();
    std::u16string expected = c.request;
    // The replaced part, ".in.request.", is 12 characters long. So "sync.in.request.job.create"
    // becomes "sync.out.response.job.create", and the fsui names change in the same way.
    expected.replace(expected.find(u".in.request."), 12, u".out.response.");
    EXPECT_EQ(answer.name, expected);
    EXPECT_EQ(answer.text("type"), utf8(expected));
    EXPECT_EQ(answer.text("status"), c.status);
    // Some observer rows send no request id, so there is nothing for the engine to echo and the
    // check is skipped for them.
    if (c.fields.find(u"<requestid>") != std::u16string::npos) {
      EXPECT_EQ(answer.text("requestid"), "r-1");
    }
    if (c.extra != nullptr) {
      EXPECT_FALSE(answer.text(c.extra).empty());
    }
    // 512 was stored by the preferences.update row that ran earlier. The upload rate was never
    // set, so it reads as "max".
    if (c.request == u"sync.in.request.preferences.get") {
      EXPECT_EQ(answer.text("downloaddatarate"), "512");
      EXPECT_EQ(answer.text("uploaddatarate"), "max");
    }
  }
}

// One file starts on each side, so a single pass has to copy in both directions before its closing
// status.
TEST_F(EngineTest, APassReportsStatusProgressFileEventsAndQuotaInOrder) {
  runningJob();
  write(local() / "a.txt", "alpha");
  write(engine.cloudFolder(kCloud) / "b/c.txt", "from the cloud");
  ASSERT_TRUE(engine.syncNow());
  auto sent = take();
  std::vector<std::u16string> names;
  for (const auto& m : sent) {
    // Runs of the same name are folded into one entry, so two progress messages in a row still
    // match the expected list, while a change in the order of kinds does not.
    if (names.empty() || names.back() != m->name) names.push_back(m->name);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{
                       u"sync.out.notify.job.status", u"sync.out.notify.job.progress",
                       u"sync.out.notify.job.fileevent", u"sync.out.notify.job.quota",
                       u"sync.out.notify.job.status"}));
  EXPECT_EQ(sent.front()->text("majorstate"), "syncing");
  EXPECT_EQ(sent.front()->text("minorstate"), "transferring");
  EXPECT_EQ(sent.back()->text("majorstate"), "idle");
  EXPECT_EQ(sent.back()->text("minorstate"), "complete");
  for (const auto& m : sent) {
    EXPECT_EQ(m->text("cloudid"), utf8(kCloud));
    if (m->name == u"sync.out.notify.job.quota") {
      // "alpha" is 5 bytes and "from the cloud" is 14, so once both are mirrored the cloud holds
      // 19.
      EXPECT_EQ(m->text("used"), "19");
      EXPECT_EQ(m->text("total"), std::to_string(EngineOptions{}.quotaBytes));
    }
  }
  const Parsed* progress = nullptr;
  const Parsed* events = nullptr;
  for (const auto& m : sent) {
    // The last progress message wins, and that is the one that must say all items are done. The
    // last file event message wins too, so it has to carry the events of both directions.
    if (m->name == u"sync.out.notify.job.progress") progress = m.get();
    if (m->name == u"sync.out.notify.job.fileevent") events = m.get();
  }
  ASSERT_TRUE(progress && events);
  EXPECT_EQ(progress->text("items"), progress->text("total"));
  std::map<std::string, std::string> sides;  // path to side, for the successful "after" events
  for (pugi::xml_node e : events->doc.child("message").child("events").children("event")) {
    EXPECT_STREQ(e.attribute("stage").value(), "after");
    EXPECT_STREQ(e.attribute("operation").value(), "create");
    EXPECT_STREQ(e.attribute("err_type").value(), "success");
    sides[e.attribute("path").value()] = e.attribute("side").value();
  }
  // The side is where the item was created: a.txt went up, so its side is remote, while b and
  // b/c.txt came down and are local. The folder b gets an event of its own, though the test only
  // wrote the file in it.
  EXPECT_EQ(sides, (std::map<std::string, std::string>{{(local() / "a.txt").string(), "remote"},
                                                       {(local() / "b").string(), "local"},
                                                       {(local() / "b/c.txt").string(), "local"}}));
  // Nothing changed: the next pass sends nothing.
  ASSERT_TRUE(engine.syncNow());
  EXPECT_TRUE(take().empty());
}

// The hold stops a pass in the middle of the named file's copy, after the smaller file before
// it and with that progress told; the file lands only once it is let go. A hold nobody reached
// ends with the release.
TEST_F(EngineTest, AHeldTransferWaitsInTheMiddleUntilItIsLetGo) {
  runningJob();
  engine.holdTransferOf(kCloud, u"b.bin");
  write(local() / "a.txt", "alpha");
  write(local() / "b.bin", std::string(300000, 'b'));
  // syncNow does not return until the pass is over, and this pass is going to be held, so it runs
  // on its own thread while the test looks at the half-way state.
  std::thread pass([this] { engine.syncNow(std::chrono::seconds(20)); });
  ASSERT_TRUE(engine.waitUntilTransferHeld(std::chrono::seconds(10)));
  EXPECT_EQ(engine.jobState(kCloud),
            (std::pair<std::u16string, std::u16string>{u"syncing", u"transferring"}));
  std::string items, total, left;
  // Taking the messages here also empties the queue, so the status read after the release can only
  // come from the rest of the pass.
  for (const auto& m : take()) {
    if (m->name != u"sync.out.notify.job.progress") continue;
    items = m->text("items"), total = m->text("total"), left = m->text("timeleft");
  }
  // a.txt is finished and b.bin is still being copied, which makes one item of two.
  EXPECT_EQ(items, "1");
  EXPECT_EQ(total, "2");
  EXPECT_FALSE(left.empty());
  EXPECT_TRUE(fs::exists(engine.cloudFolder(kCloud) / "a.txt"));
  // A copy under way must not be visible under its final name, or a reader of the cloud folder
  // could take a partial file for a whole one.
  EXPECT_FALSE(fs::exists(engine.cloudFolder(kCloud) / "b.bin"));
  engine.releaseTransfer();
  // The size is read only after the join, when the pass has ended and the copy is complete.
  pass.join();
  EXPECT_EQ(fs::file_size(engine.cloudFolder(kCloud) / "b.bin"), 300000u);
  EXPECT_EQ(lastStatus(), (std::pair<std::string, std::string>{"idle", "complete"}));

  // The hold is set and released before any pass meets the file. If the release left it in place,
  // the syncNow below would be held with nobody to let it go.
  engine.holdTransferOf(kCloud, u"never.bin");
  engine.releaseTransfer();
  write(local() / "never.bin", std::string(300000, 'n'));
  ASSERT_TRUE(engine.syncNow());
  EXPECT_TRUE(fs::exists(engine.cloudFolder(kCloud) / "never.bin"));
}

// Each row breaks one thing, runs a pass, checks the state, mends it and runs another pass. That
// second pass has to end in idle/complete, because the next row starts from there.
TEST_F(EngineTest, EachFailureItIsToldOfReachesItsStatusAndGoesAway) {
  runningJob();
  write(local() / "big.bin", std::string(1000, 'b'));
  ASSERT_TRUE(engine.syncNow());
  ASSERT_EQ(lastStatus(), (std::pair<std::string, std::string>{"idle", "complete"}));
  struct Case {
    const char* name;
    std::function<void()> fail, mend;
    std::pair<std::string, std::string> state;
  };
  // The rows share one cloud, so sizes add up. The limit of 600 is below the 1500 bytes already
  // stored by then, and gives remote_quota without any new file. The item failure names
  // locked.txt, which no row writes.
  const Case cases[] = {
      {"offline",
       [&] { engine.setOnline(false); },
       [&] { engine.setOnline(true); },
       {"stopped", "connectivity"}},
      {"quota full",
       [&] {
         // big.bin already takes 1000 bytes, which fits in 1200, but 500 more would make 1500. The
         // limit is therefore met by the upload of more.bin and not by what was there before.
         engine.setQuotaBytes(1200);
         write(local() / "more.bin", std::string(500, 'm'));
       },
       [&] { engine.setQuotaBytes(int64_t{1} << 30); },
       {"idle", "remote_quota"}},
      {"a limit below what the cloud holds",
       [&] { engine.setQuotaBytes(600); },
       [&] { engine.setQuotaBytes(int64_t{1} << 30); },
       {"idle", "remote_quota"}},
      {"an item",
       [&] { engine.failItem(kCloud, u"locked.txt", u"local_err", u"file_locked"); },
       [&] { engine.clearItemFailures(kCloud); },
       {"idle", "item_errors"}},
      {"authorization",
       [&] { engine.failAuthorization(); },
       [&] { engine.grantAuthorization(u"bucket-1"); },
       {"stopped", "auth"}},
      {"folder missing",
       [&] { fs::rename(local(), home.path() / "aside"); },
       [&] { fs::rename(home.path() / "aside", local()); },
       {"stopped", "local_folder_missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.fail();
    ASSERT_TRUE(engine.syncNow());
    // lastStatus drains the queue, so the check after mending cannot be satisfied by a status from
    // before the failure.
    EXPECT_EQ(lastStatus(), c.state);
    c.mend();
    ASSERT_TRUE(engine.syncNow());
    EXPECT_EQ(lastStatus(), (std::pair<std::string, std::string>{"idle", "complete"}));
  }
  // Over its limit the cloud takes no upload, and the status says which folder waits.
  engine.setQuotaBytes(600);
  // Even one byte has to wait, since the cloud holds 1500 bytes against a limit of 600.
  write(local() / "small.txt", "s");
  ASSERT_TRUE(engine.syncNow());
  EXPECT_FALSE(fs::exists(engine.cloudFolder(kCloud) / "small.txt"));
  request(u"sync.in.request.job.getstatus", jobFields(u"x"));
  auto answer = take();
  ASSERT_FALSE(answer.empty());
  // The response was queued after the notifications of the pass above, so it is the last message.
  // Its first error is read.
  pugi::xml_node error = answer.back()->doc.select_node("//message/errors/error").node();
  EXPECT_STREQ(error.attribute("type").value(), "disk_full");
  EXPECT_STREQ(error.attribute("code").value(), "none");
  EXPECT_EQ(error.attribute("path").value(), local().string());
  engine.setQuotaBytes(int64_t{1} << 30);
  ASSERT_TRUE(engine.syncNow());
  EXPECT_TRUE(fs::exists(engine.cloudFolder(kCloud) / "small.txt"));
  // Nothing was lost on the way: both folders hold the same files.
  EXPECT_TRUE(fs::exists(engine.cloudFolder(kCloud) / "more.bin"));
  EXPECT_TRUE(fs::exists(engine.cloudFolder(kCloud) / "big.bin"));
}

TEST_F(EngineTest, ItemErrorsAndRefusalsCarryTheirWords) {
  runningJob();
  // The failure is given with a leading slash, and the status reports the path without it:
  // "/art/poster.psd" comes back as "art/poster.psd".
  engine.failItem(kCloud, u"/art/poster.psd", u"local_err", u"asset_too_large");
  ASSERT_TRUE(engine.syncNow());
  // Drops the pass's own notifications, so that the getstatus response is the only message counted
  // below.
  take();
  request(u"sync.in.request.job.getstatus", jobFields(u"x"));
  auto answer = take();
  ASSERT_EQ(answer.size(), 1u);
  pugi::xml_node error = answer[0]->doc.select_node("//message/errors/error").node();
  EXPECT_STREQ(error.attribute("path").value(), "art/poster.psd");
  EXPECT_STREQ(error.attribute("type").value(), "local_err");
  EXPECT_STREQ(error.attribute("code").value(), "asset_too_large");
  EXPECT_STREQ(error.attribute("isfilelocal").value(), "true");

  engine.setOnline(false);
  request(u"sync.in.request.job.enable", jobFields(u"x"));
  EXPECT_EQ(answered(u"sync.out.response.job.enable"), "connectivity");
  // Back online before authorization fails, so the refusals that follow are about authorization
  // and not connectivity.
  engine.setOnline(true);
  engine.failAuthorization();
  EXPECT_EQ(answered(u"sync.out.broadcast.auth.failed"), "success");
  request(u"sync.in.request.job.enable", jobFields(u"x"));
  EXPECT_EQ(answered(u"sync.out.response.job.enable"), "unauthorized");
  engine.grantAuthorization(u"bucket-9");
  std::string bucket;
  for (const auto& m : take()) {
    if (m->name == u"sync.out.response.auth.grant") bucket = m->text("bucketid");
  }
  EXPECT_EQ(bucket, "bucket-9");
  engine.invalidateAuthorization();
  EXPECT_EQ(answered(u"sync.out.response.auth.invalidate"), "success");
  // The job for this cloud already exists, yet the expected status is unauthorized and not
  // already_exists, so authorization has to be checked before duplicates.
  request(u"sync.in.request.job.create", jobFields(u"x", u"<localpath>/tmp/y</localpath>"));
  EXPECT_EQ(answered(u"sync.out.response.job.create"), "unauthorized");
}

TEST_F(EngineTest, InputThatCouldLeaveItsFoldersIsRefused) {
  struct Case {
    const char* name;
    std::u16string fields;
    const char* status;
  };
  // A path below the engine's own state folder, which options() puts at "state" under the
  // temporary home. Syncing it would make the engine mirror its own storage.
  const std::u16string inside = standin::fromUtf8((home.path() / "state/clouds/x").string());
  const Case cases[] = {
      {"a cloud id with a path", u"<cloudid>../../escape</cloudid><localpath>/tmp/x</localpath>",
       "failure"},
      {"a remote path going up",
       u"<cloudid>c1</cloudid><remotepath>/../../up</remotepath><localpath>/tmp/x</localpath>",
       "failure"},
      {"a relative local path", u"<cloudid>c2</cloudid><localpath>rel/dir</localpath>", "failure"},
      {"a local path inside the engine's folder",
       u"<cloudid>c3</cloudid><localpath>" + inside + u"</localpath>", "local_path_conflict"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    request(u"sync.in.request.job.create", c.fields);
    auto answer = take();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0]->text("status"), c.status);
  }
  // These are the places the refused paths would reach if they were followed: from state/clouds,
  // "../../escape" ends in the home folder, and from state/clouds/c1, "/../../up" ends in state.
  // Checking the disk shows the refusal came before any folder was made.
  EXPECT_FALSE(fs::exists(home.path() / "escape"));
  EXPECT_FALSE(fs::exists(home.path() / "state/up"));
  // Not a request, not XML, or not a message: no answer at all.
  request(u"sync.in.request.job.create", u"<unclosed");
  standin::OutgoingMessage notXml;
  notXml.targetId = u"DRFW", notXml.name = u"sync.in.request.job.enable", notXml.data = u"<<";
  // Text that cannot be parsed is still claimed by the engine because of its target, hence the
  // empty string. With another target the result is nullopt, meaning the message is not for the
  // engine.
  EXPECT_EQ(engine.answer(notXml), std::optional<std::u16string>(u""));
  notXml.targetId = u"K7Container_BL";
  EXPECT_EQ(engine.answer(notXml), std::nullopt);
  EXPECT_TRUE(take().empty());
}

TEST_F(EngineTest, GetUrlGivesThePageServersAddressWhileOneRunsAndGetPathTakesItBack) {
  runningJob();
  // Expects exactly one queued message, which works because runningJob has emptied the queue and
  // no pass runs in between.
  const auto urlOf = [&](const std::u16string& action, const std::u16string& path) {
    request(u"sync.in.request.job.geturl",
            jobFields(u"x", u"<action>" + action + u"</action><path>" + path + u"</path>"));
    auto answer = take();
    return answer.size() == 1 ? answer[0]->text("url") : std::string("(no answer)");
  };
  // The panel sends the address back percent-encoded once more.
  const auto pathOf = [&](const std::string& url) {
    request(u"sync.in.request.job.getpath",
            jobFields(u"x",
                      u"<url>" + standin::fromUtf8(standin::wire::percentEncode(url)) + u"</url>"));
    auto answer = take();
    if (answer.size() != 1) return std::string("(no answer)");
    // The status has to be looked at before the path, because an empty path is a valid result: it
    // is the root of the cloud.
    return answer[0]->text("status") == std::string("success") ? answer[0]->text("path")
                                                               : std::string("(refused)");
  };
  // rfind with position 0 tests for a prefix. No page server has been set yet, so the address
  // points at the file on disk.
  EXPECT_EQ(urlOf(u"view", u"/a b/c.txt").rfind("file://", 0), 0u);
  EXPECT_EQ(urlOf(u"viewarchive", u"").rfind("file://", 0), 0u);

  // From here on addresses use this base and carry the token as a query; file addresses are still
  // accepted by getpath.
  engine.setCloudView({"http://127.0.0.1:5000", "t0k"});
  const std::string web = "http://127.0.0.1:5000/cloud/" + utf8(kCloud);
  EXPECT_EQ(urlOf(u"view", u"/a b/c.txt"), web + "/a%20b/c.txt?token=t0k");
  EXPECT_EQ(urlOf(u"view", u"/"), web + "/?token=t0k");
  // The archive has its own place on the page, there from the start.
  EXPECT_EQ(urlOf(u"viewarchive", u""),
            "http://127.0.0.1:5000/archive/" + utf8(kCloud) + "/?token=t0k");
  EXPECT_TRUE(fs::is_directory(engine.archiveFolder(kCloud)));

  // The query must be cut before decoding, or "what%3F.txt" would lose its end at the decoded
  // question mark. Parent steps must be looked for after decoding, since "%2E%2E" is "..". The
  // cloud's address or folder has to end at a slash, so "-other" or an extra "x" after it is not a
  // match. A different port or a cloud without a job is refused as well.
  const struct {
    std::string url, path;
  } cases[] = {
      {web + "/a%20b/c.txt?token=t0k", "a b/c.txt"},
      {web + "/a%20b/c.txt?token=t0k&mv=product&mv2=hubc", "a b/c.txt"},
      {web + "/what%3F.txt?token=t0k", "what?.txt"},
      {web + "/?token=t0k", ""},
      {"file://" + engine.cloudFolder(kCloud).string() + "/a%20b", "a b"},
      {web + "/a/%2E%2E/%2E%2E/secret?token=t0k", "(refused)"},
      {web + "/..?token=t0k", "(refused)"},
      {web + "x/a?token=t0k", "(refused)"},  // another cloud id that starts with this one
      {"http://127.0.0.1:5001/cloud/" + utf8(kCloud) + "/a?token=t0k", "(refused)"},
      {"http://127.0.0.1:5000/cloud/99999999-2222-3333-4444-555555555555/a", "(refused)"},
      {"file://" + engine.cloudFolder(kCloud).string() + "-other/a", "(refused)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pathOf(c.url), c.path);
  }
}

TEST_F(EngineTest, AStoppedEngineLosesRequestsAndNeedsANewObserver) {
  runningJob();
  ASSERT_TRUE(engine.syncNow());
  take();
  engine.stop();
  EXPECT_FALSE(engine.running());
  write(local() / "while-stopped.txt", "waiting");
  // The helper still expects the empty immediate answer, so a sender cannot tell from it that the
  // engine is stopped; the missing response is the only sign.
  request(u"sync.in.request.job.getstatus", jobFields(u"x"));
  EXPECT_FALSE(engine.syncNow());
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(fs::exists(engine.cloudFolder(kCloud) / "while-stopped.txt"));

  engine.start();
  ASSERT_TRUE(engine.syncNow());
  // No create or enable is sent after the restart, so the job and its enabled state have to
  // outlast the stop.
  EXPECT_TRUE(fs::exists(engine.cloudFolder(kCloud) / "while-stopped.txt"));
  EXPECT_TRUE(take().empty());  // the observer went with the process
  // No file changes after this point, so the status read below shows that a new observer is told
  // the current state and not only later changes.
  request(u"sync.in.request.observer.create", u"<filteruserid>user-1</filteruserid>");
  ASSERT_TRUE(engine.syncNow());
  EXPECT_EQ(lastStatus(), (std::pair<std::string, std::string>{"idle", "complete"}));
}

TEST_F(EngineTest, ARestoreBringsBackAFolderThatWasRemoved) {
  runningJob();
  write(local() / "keep/me.txt", "precious");
  ASSERT_TRUE(engine.syncNow());
  // The pass after this must not take the missing folder for a deletion of its files: the cloud
  // copy is what the restore brings back.
  fs::remove_all(local());
  ASSERT_TRUE(engine.syncNow());
  EXPECT_EQ(lastStatus(), (std::pair<std::string, std::string>{"stopped", "local_folder_missing"}));
  request(u"sync.in.request.job.restart", jobFields(u"x", u"<action>restorefiles</action>"));
  EXPECT_EQ(answered(u"sync.out.response.job.restart"), "success");
  ASSERT_TRUE(engine.syncNow());
  std::ifstream restored(local() / "keep/me.txt");
  std::string text;
  std::getline(restored, text);
  EXPECT_EQ(text, "precious");
}

TEST(EngineConcurrencyTest, RequestsFromManyThreadsWhileItMirrors) {
  testing::TempHome home;
  EngineOptions options;
  options.stateFolder = home.path() / "state";
  // With a pass due every millisecond, the engine's own thread is mirroring all the while the
  // requests arrive, which is the overlap this test wants.
  options.scanPeriod = std::chrono::milliseconds(1);
  EnginePeer engine(options);
  const fs::path local = home.path() / "Sync";
  fs::create_directories(local);
  // The immediate answer is ignored and nothing is asserted, as this runs on several threads and
  // the statuses depend on how they interleave.
  auto send = [&](const std::u16string& name, const std::u16string& more) {
    standin::OutgoingMessage out;
    out.targetId = u"DRFW", out.name = name;
    out.data = u"<message><userid>u</userid><cloudid>c</cloudid>" + more + u"</message>";
    engine.answer(out);
  };
  send(u"sync.in.request.observer.create", u"<filteruserid>u</filteruserid>");
  send(u"sync.in.request.job.create",
       u"<localpath>" + standin::fromUtf8(local.string()) + u"</localpath>");
  send(u"sync.in.request.job.enable", u"");
  std::atomic<bool> done{false};
  std::thread taker([&] {
    while (!done) {
      // The wait is bounded, so the thread sees `done` within about 5 ms even when no message
      // comes.
      engine.waitForMessages(std::chrono::milliseconds(5));
      engine.takeMessages();
    }
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Each thread rewrites its own five names, t0-0 to t0-4 for the first, so no two threads
        // write the same file and the total is 4 times 5, or 20.
        std::ofstream(local / ("t" + std::to_string(t) + "-" + std::to_string(i % 5))) << i;
        send(i % 2 ? u"sync.in.request.job.disable" : u"sync.in.request.job.enable", u"");
        send(u"sync.in.request.job.getstatus", u"");
        // Only the first thread switches the connection, offline when i is 0, 10, 20, 30 or 40, so
        // passes and requests meet both states.
        if (t == 0) engine.setOnline(i % 10 != 0);
      }
    });
  }
  for (std::thread& s : senders) s.join();
  engine.setOnline(true);
  // The last turn of each sender, i = 49, is odd and sends a disable, so the job has to be enabled
  // again before the final pass can copy what is left.
  send(u"sync.in.request.job.enable", u"");
  ASSERT_TRUE(engine.syncNow());
  done = true;
  taker.join();
  int synced = 0;
  for (const auto& entry : fs::directory_iterator(engine.cloudFolder(u"c"))) {
    if (entry.is_regular_file()) ++synced;
  }
  EXPECT_EQ(synced, 20);
}

// Through the plug-in: its job requests reach the engine, the engine's answers and notifications
// reach the plug-in, and a file already in the cloud arrives in the sync folder.
class EngineRoadTest : public ViewTest {
 protected:
  // Hands each message the plug-in sends to the engine. A message for another target comes back as
  // nullopt, which is passed on to the host unchanged. This has to be in place before the plug-in
  // sends its first job or observer request.
  void connect() {
    host.setResponder([this](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
      standin::OutgoingMessage out;
      out.kind = m.kind, out.targetId = m.targetId, out.name = m.name, out.data = m.data;
      return engine.answer(out);
    });
  }
  // Delivers what the engine queued, with a pass between rounds, until it has nothing more.
  void settle() {
    // A delivery can make the plug-in send new requests, and their answers are only picked up in
    // the next round. A round with an empty queue ends the loop; the limit of 30 keeps an exchange
    // that never calms down from hanging the test.
    for (int round = 0; round < 30; ++round) {
      engine.syncNow();
      std::vector<IncomingMessage> queued = engine.takeMessages();
      if (queued.empty()) return;
      for (const IncomingMessage& m : queued) {
        testing::Delivery d;
        d.kind = m.kind, d.sourceId = m.sourceId, d.name = m.name, d.data = m.data;
        const std::u16string answer = host.deliver(d).text;
        // The custom folder icon response is the one message whose delivery is not required to be
        // answered with Success.
        if (m.name != u"fsui.out.response.customfoldericon.create") {
          EXPECT_EQ(answer, u"Success") << utf8(m.name) << " " << utf8(m.data);
        }
      }
    }
  }
  // `home` belongs to the base fixture, so it exists before this initialiser runs and outlives the
  // engine. The long scan period leaves the passes to settle(), and the small quota makes the
  // percentages easy to work out.
  EnginePeer engine{[this] {
    EngineOptions o;
    o.stateFolder = home.path() / "engine";
    o.scanPeriod = std::chrono::hours(1);
    o.quotaBytes = 400;
    return o;
  }()};
};

TEST_F(EngineRoadTest, JobCreatedEnabledAndSyncedUpToTheView) {
  showing();
  connect();
  // The file is put in the cloud before any job exists, so its arrival can only come from the
  // first sync and not from an upload.
  const fs::path cloud = engine.cloudFolder(kPublicCloudIdentifier);
  fs::create_directories(cloud);
  std::ofstream(cloud / "welcome.txt") << std::string(100, 'w');
  // The user has to be set before the observer is registered and the job is created, as both are
  // made on that user's behalf.
  lifecycle().jobManager().setProfile({u"e", u"user-1", u""});
  lifecycle().registerObserver();
  ASSERT_TRUE(lifecycle().startJobCreation(kPublicCloudIdentifier, CreatedJob::kSyncing, u""));
  settle();
  EXPECT_EQ(jobs().jobState(kPublicCloudIdentifier), u"on");
  const auto created = host.sentNamed(u"sync.in.request.job.create");
  ASSERT_EQ(created.size(), 1u);
  // The plug-in picks the sync folder itself, so the test learns it from the request that was
  // sent.
  const fs::path local = utf8(valueOf(created[0].data, u"//localpath"));
  std::ifstream arrived(local / "welcome.txt");
  std::string text;
  std::getline(arrived, text);
  EXPECT_EQ(text, std::string(100, 'w'));
  const CloudSyncState s = syncStates().get(kPublicCloudIdentifier);
  EXPECT_EQ(s.viewState, FA_STATE_SYNCED);
  EXPECT_EQ(s.totalSpace, 400);
  EXPECT_EQ(s.usedSpace, 100);
  ASSERT_FALSE(views().empty());
  EXPECT_EQ(valueOf(views().back().data, u"//currentViewState"), u"FA_STATE_SYNCED");
  // 100 bytes used of the 400 allowed is 25 percent.
  EXPECT_EQ(valueOf(views().back().data, u"//percentage"), u"25");
}

// A limit dropped below what the cloud holds: the panel shows the storage state, not synced,
// and takes it back when the limit grows again.
TEST_F(EngineRoadTest, ACloudOverItsLimitShowsOutOfStorageInThePanel) {
  showing();
  connect();
  const fs::path cloud = engine.cloudFolder(kPublicCloudIdentifier);
  fs::create_directories(cloud);
  std::ofstream(cloud / "welcome.txt") << std::string(100, 'w');
  lifecycle().jobManager().setProfile({u"e", u"user-1", u""});
  lifecycle().registerObserver();
  ASSERT_TRUE(lifecycle().startJobCreation(kPublicCloudIdentifier, CreatedJob::kSyncing, u""));
  settle();
  // Confirms the synced state first, so that the error below is known to come from the lowered
  // limit.
  ASSERT_EQ(syncStates().get(kPublicCloudIdentifier).viewState, FA_STATE_SYNCED);

  // The cloud holds 100 bytes, so a limit of 50 is exceeded without any file changing.
  engine.setQuotaBytes(50);
  settle();
  EXPECT_EQ(syncStates().get(kPublicCloudIdentifier).viewState, FA_STATE_SYNC_ERROR);
  EXPECT_EQ(valueOf(views().back().data, u"//statusText"), u"Out of storage");
  const auto errors = view().records().itemErrors(kPublicCloudIdentifier);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"type"), u"disk_full");
  EXPECT_EQ(attributeOf(errors[0], u"/error", u"forceOpenWeb"), u"true");

  engine.setQuotaBytes(400);
  settle();
  EXPECT_EQ(syncStates().get(kPublicCloudIdentifier).viewState, FA_STATE_SYNCED);
  EXPECT_NE(valueOf(views().back().data, u"//statusText"), u"Out of storage");
}

TEST_F(EngineRoadTest, DestroyOfAnUnknownJobAndObserverRegistration) {
  showing();
  connect();
  // The returned text stands for this destroy and is handed to waitForDestroys below. settle()
  // delivers the answer first, so the wait finds it already there.
  const std::u16string destroy = lifecycle().destroyJob(u"nope");
  lifecycle().registerObserver();
  settle();
  // "does_not_exist" counts as stopped.
  EXPECT_EQ(lifecycle().waitForDestroys({destroy}, 1), AnswerOutcome::kConfirmed);
  // The first observer of a fresh engine gets this id, so the value shows that the response
  // reached the plug-in and was kept.
  EXPECT_EQ(lifecycle().observerId(), u"observer-1");
}

}  // namespace
}  // namespace filespanel
