// The error list through the exported functions: the texts each engine error gets, the list the
// container is asked to show when a cloud's tray notification is clicked, what an empty list
// shows instead, and the clicks on an item, on the help link and on the "no network" alert.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../controller/controller_fixture.h"
#include "../controller/recording_ports.h"
#include "sync/driftwell_state.h"

namespace filespanel {
namespace {

using testing::Outline;
using testing::parsePayload;

// The same id is written out in the XML literals below, so changing it here means changing them
// too.
constexpr const char16_t* kCloud = u"p1";
// Keys are answered with themselves unless a test gives a text, so a key built from this prefix
// doubles as the expected text.
constexpr const char16_t* kKey = u"$$$/FilesPanel/";

// A localization extension that answers the keys as the fixture's does, except for the texts a
// test gives.
testing::RecordingHost::Responder localizedWith(std::map<std::u16string, std::u16string> texts) {
  // The map is captured by value, since the host keeps the responder after this function has
  // returned.
  return [texts](const testing::RecordedMessage& m) -> std::optional<std::u16string> {
    if (m.targetId != u"LocManager_CoreExt" || m.name != u"LocalizeData") return std::nullopt;
    PayloadBuilder reply(u"localizedData");
    for (const std::u16string& key : requestedKeys(m.data)) {
      // A key without a given text is answered with itself, so no key is missing from the reply.
      const auto given = texts.find(key);
      reply.addAttribute(reply.add(u"data", given != texts.end() ? given->second : key),
                         u"toLocalize", key);
    }
    return reply.finish();
  };
}

// The fixture prepares one active cloud, p1, with recorded folder ports in place of real ones.
// Most tests add error records for it, deliver a message as the container would, and read what the
// panel sent back through host.
class ErrorListTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    // The aliasing constructor shares ownership with ports while pointing at its SyncFolders side.
    // Calls made by the panel therefore land in the same recorder the tests read, and it stays
    // alive while the binding holds it.
    features().syncLinks.folders.bind(std::shared_ptr<SyncFolders>(ports, ports.get()));
    // The cloud has to be parsed before it can be made active. The assertion ends the set-up here
    // if that fails, before later steps build on a missing cloud.
    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"Work\",\"private\":true}]"
        u"</payload></plq-response>"));
    cloudModel().updateClouds(true, true);
    cloudModel().setActiveCloud(kCloud, u"Work");
    // Messages caused by the set-up are dropped, so the counts in the tests start at zero.
    host.clear();
  }
  // The environment belongs to the whole process, so a later test would otherwise still be pointed
  // at this test's script.
  void TearDown() override { unsetenv("FILESPANEL_OPENER"); }

  // The responder has to be in place while initLocalization runs, because that is when the texts
  // are fetched. Afterwards it is removed and the requests are cleared, leaving the loaded texts
  // as the one lasting effect.
  void relocalize(std::map<std::u16string, std::u16string> texts) {
    host.setResponder(localizedWith(std::move(texts)));
    features().localization.initLocalization();
    host.setResponder(nullptr);
    host.clear();
  }
  // The error list of the cloud, as a click on its tray notification opens it.
  testing::RecordedMessage openList() {
    // Earlier messages are dropped so that the count of one below refers to this click.
    host.clear();
    EXPECT_EQ(deliverTrayClick(), u"Success");
    auto lists = host.sentNamed(u"ShowAlertWithList");
    EXPECT_EQ(lists.size(), 1u);
    // A failed EXPECT does not leave the function, so an empty result is handled here instead of
    // calling front() on an empty vector.
    return lists.empty() ? testing::RecordedMessage() : lists.front();
  }
  // The answer is the reply text of the handler, Success or Failure, and what the click caused is
  // left in host.
  std::u16string deliverTrayClick() {
    return host
        .deliver(u"TrayNotificationclicked", u"<clickAction><cloudId>p1</cloudId></clickAction>")
        .text;
  }
  // The list items' texts, one row per element below each <message>.
  static std::vector<Outline> items(const std::u16string& alert) {
    // A messages/message row starts a new item, and the rows below it are added to the latest one.
    // This depends on the rows being in document order, with a parent ahead of its children.
    std::vector<Outline> found;
    for (const auto& [path, text] : parsePayload(alert).rows) {
      if (path == u"messages/message") {
        found.emplace_back();
      } else if (path.rfind(u"messages/message/", 0) == 0 && !found.empty()) {
        // 17 is the length of "messages/message/", so messages/message/heading is stored as
        // heading.
        found.back().emplace_back(path.substr(17), text);
      }
    }
    return found;
  }
  // A recording opener for the browser; answers the file it writes the address to.
  std::filesystem::path installOpener() {
    // Both files lie in the test's home folder. The address file is not created here, so its
    // appearance means that the opener ran.
    const std::filesystem::path opened = home.path() / "opened.txt";
    const std::filesystem::path script = home.path() / "opener.sh";
    // The script writes its first argument without a line feed, so the file holds exactly the
    // address it was given.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << "'\n";
    // The shell script needs the execute permission, which a newly written file does not have.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    setenv("FILESPANEL_OPENER", script.c_str(), 1);
    return opened;
  }
  // The opener runs as a separate process, so the file is polled, 300 times with 10 ms between,
  // about three seconds in all. An empty file counts as not ready, because the shell creates it
  // before printf writes to it. On timeout the result is empty.
  static std::string waitForFile(const std::filesystem::path& file) {
    std::string content;
    for (int i = 0; i < 300 && content.empty(); ++i) {
      std::ifstream in(file);
      content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (content.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return content;
  }

  // It is created with the fixture object, before SetUp binds it, and a test can clear it between
  // cases.
  std::shared_ptr<RecordingPorts> ports = std::make_shared<RecordingPorts>();
};

// Gives the full key of a name, which is also its text under the default localization.
std::u16string key(const std::u16string& name) { return kKey + name; }

TEST_F(ErrorListTest, EachEngineErrorGetsTheTitleDescriptionAndLinkOfItsCodeAndType) {
  struct Case {
    const char* name;
    std::u16string code, type, isFileLocal;
    std::u16string title, description, link;
  };
  // A specific code such as file_locked decides the title whatever the type. With the code "none"
  // the type decides, and journal_too_large with local_err falls to the generic title. An empty
  // code leaves the title empty, though disk_full still picks the storage link. The flag
  // isfilelocal chooses between the folder link and the web link, except for disk_full, which has
  // one link for both, and for an unlisted type, which gets the folder link even when remote.
  const Case cases[] = {
      {"a locked local file", u"file_locked", u"local_err", u"true",
       u"FileErr_SibErrCode_FileLocked", u"", u"FileErr_Link_ViewInFolder"},
      {"a locked remote file", u"file_locked", u"local_err", u"false",
       u"FileErr_SibErrCode_FileLocked", u"", u"FileErr_Link_ViewInTY"},
      {"a read-only share", u"read_only_share", u"x", u"false",
       u"FileErr_SibErrCode_ReadOnlyShareNotWritable", u"", u"FileErr_Link_ViewInTY"},
      {"no code", u"", u"disk_full", u"true", u"", u"", u"Err_OutOfStorage_Link"},
      {"the cloud is full, local", u"none", u"disk_full", u"true", u"Err_OutOfStorage",
       u"Err_OutOfStorage_Resolution", u"Err_OutOfStorage_Link"},
      {"the cloud is full, remote", u"none", u"disk_full", u"false", u"Err_OutOfStorage",
       u"Err_OutOfStorage_Resolution", u"Err_OutOfStorage_Link"},
      {"the disk is full", u"none", u"memory_full", u"true", u"Err_HardDriveFull",
       u"Err_HardDriveFull_Resolution", u"FileErr_Link_ViewInFolder"},
      {"a generic code", u"journal_too_large", u"local_err", u"false", u"FileErr_Generic", u"",
       u"FileErr_Link_ViewInTY"},
      {"a server error", u"none", u"bad_server_ver", u"false", u"FileErr_ServerError", u"",
       u"FileErr_Link_ViewInTY"},
      {"access denied", u"none", u"access_denied", u"true", u"FileErr_AccessDenied",
       u"FileErr_AccessDenied_Resolution", u"FileErr_Link_ViewInFolder"},
      {"an unlisted type, remote", u"none", u"strange", u"false", u"FileErr_Generic", u"",
       u"FileErr_Link_ViewInFolder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The records outlive a loop pass, so without this the second case would find two items in its
    // list.
    view().records().emptyItemErrors(kCloud);
    // The attribute layout matters, since this exact string is expected back as the item's context
    // and is what a click on the item later delivers.
    const std::u16string error = u"<error path=\"/home/a/f.txt\" code=\"" + c.code + u"\" type=\"" +
                                 c.type + u"\" isfilelocal=\"" + c.isFileLocal +
                                 u"\" cloudId=\"p1\"/>";
    ASSERT_TRUE(view().records().appendItemError(kCloud, error));
    const std::vector<Outline> list = items(openList().data);
    ASSERT_EQ(list.size(), 1u);
    // An empty title or description is still sent as an empty element, so the row count and order
    // are the same for each case.
    const Outline expected{{u"heading", c.title.empty() ? u"" : key(c.title)},
                           {u"subHeading", c.description.empty() ? u"" : key(c.description)},
                           {u"linkText", key(c.link)},
                           {u"iconType", u"none"},
                           {u"context", error},
                           {u"onActionMessage", u"ErrorItemClicked"}};
    EXPECT_EQ(list[0], expected);
  }
}

TEST_F(ErrorListTest, TheListNamesTheFileAndFolderAndKeepsThePanelsOwnTextsInOrder) {
  // This text holds both markers, so one heading shows how the file name and the folder name are
  // filled in.
  relocalize({{key(u"FileErr_SibErrCode_FileLocked"), u"@#<fileName>@# in @#<folderName>@#"}});
  // A colon in the stored name is shown as a slash: /Users/a/b:c.txt has the name b:c.txt in
  // folder a, which reads "b/c.txt in a".
  ASSERT_TRUE(view().records().appendItemError(
      kCloud, u"<error path=\"/Users/a/b:c.txt\" code=\"file_locked\" isfilelocal=\"true\"/>"));
  // This record has no path or code. Its title, description and linkText are taken as they are,
  // ahead of any text looked up by code.
  ASSERT_TRUE(view().records().appendItemError(
      kCloud, u"<error title=\"Own\" description=\"Why\" linkText=\"Fix\" isfilelocal=\"true\"/>"));
  // A path with no folder before it: the item's own name stands for the folder.
  ASSERT_TRUE(view().records().appendItemError(
      kCloud, u"<error path=\"Drafts\" code=\"file_locked\" isfilelocal=\"true\"/>"));
  const testing::RecordedMessage alert = openList();
  EXPECT_EQ(alert.targetId, u"K7Container_BL");
  const std::vector<Outline> list = items(alert.data);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0][0], (std::pair<std::u16string, std::u16string>{u"heading", u"b/c.txt in a"}));
  EXPECT_EQ(list[1][0], (std::pair<std::u16string, std::u16string>{u"heading", u"Own"}));
  EXPECT_EQ(list[1][1], (std::pair<std::u16string, std::u16string>{u"subHeading", u"Why"}));
  EXPECT_EQ(list[1][2], (std::pair<std::u16string, std::u16string>{u"linkText", u"Fix"}));
  EXPECT_EQ(list[2][0],
            (std::pair<std::u16string, std::u16string>{u"heading", u"Drafts in Drafts"}));

  // What is left after taking out the items and the receiver is the alert's own frame. The rows
  // are compared as a whole, so an element added, dropped or moved in the frame fails the test.
  Outline frame;
  for (const auto& row : parsePayload(alert.data).rows) {
    if (row.first.rfind(u"messages", 0) != 0 && row.first.rfind(u"ActionReceiver", 0) != 0) {
      frame.push_back(row);
    }
  }
  const Outline expected{{u"type", u"float"},
                         {u"title", u""},
                         {u"heading", key(u"ErrorListHeading")},
                         {u"subHeading", key(u"ErrorListSubHeading")},
                         {u"picture", u""},
                         {u"linkText", key(u"GetHelpText")},
                         {u"iconType", u"FilesError"},
                         {u"onActionMessage", u"GetHelpClicked"},
                         {u"sendViaMainThread", u"false"},
                         {u"context", u"Context"},
                         {u"okText", key(u"ErrorListButtonText")},
                         {u"cancelText", u""},
                         {u"tertiatyButtonText", u""}};
  EXPECT_EQ(frame, expected);
}

TEST_F(ErrorListTest, AnEmptyListShowsTheNoNetworkAlertWhenOffline) {
  // No error was recorded in this test, so the click finds an empty list and the network answer
  // decides what is shown.
  host.reply(u"", u"IsOnline", u"false");
  EXPECT_EQ(deliverTrayClick(), u"Success");
  std::vector<std::u16string> names;
  // LaunchUIIfNotRunning is left out because it only makes sure the container is there. The order
  // of the other two counts: the icon changes before the alert is shown.
  for (const auto& m : host.sent()) {
    if (m.targetId == u"K7Container_BL" && m.name != u"LaunchUIIfNotRunning") {
      names.push_back(m.name);
    }
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"ChangeNotificationIcon", u"ShowAlert"}));
  const auto alert = host.sentNamed(u"ShowAlert");
  ASSERT_EQ(alert.size(), 1u);
  EXPECT_EQ(valueOf(alert[0].data, u"//visibilityState"), u"no_network");
  EXPECT_EQ(valueOf(alert[0].data, u"//iconType"), u"warn");
  EXPECT_EQ(valueOf(alert[0].data, u"//showIcon"), u"true");
  EXPECT_EQ(valueOf(alert[0].data, u"//isModal"), u"true");
  EXPECT_EQ(valueOf(alert[0].data, u"//onActionMessage"), u"NoInternetScrimClick");
  EXPECT_EQ(valueOf(host.sentNamed(u"ChangeNotificationIcon")[0].data, u"//iconType"), u"offline");
  // The online check is sent with a fixed small payload and not with anything from the click.
  EXPECT_EQ(host.sentNamed(u"IsOnline")[0].data, u"<valid/>");
  // Opening the list is no network check: the scrim's flag stays as it was.
  EXPECT_FALSE(view().flags().isNoNetworkScrimShown.load());
}

TEST_F(ErrorListTest, AnEmptyListOnlineOpensThePageAboutTheCloudsState) {
  relocalize({{key(u"LearnMoreWebPage"), u"https://learn.test/more"},
              {key(u"LearnMoreOfflineWebPage"), u"https://learn.test/offline"},
              {key(u"LearnMoreOutageWebPage"), u"https://learn.test/outage"}});
  struct Case {
    const char* name;
    int32_t engineState;
    bool scrimShown;
    std::string page;
  };
  // An engine that is offline is explained in two ways. With the scrim up the cause is the
  // person's own network, so the offline page opens. Without it the network works and the outage
  // page opens.
  const Case cases[] = {
      {"syncing", DriftwellStateSyncOk, false, "https://learn.test/more"},
      {"offline behind the scrim", DriftwellStateOffline, true, "https://learn.test/offline"},
      {"offline without the scrim", DriftwellStateOffline, false, "https://learn.test/outage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    syncStates().update(kCloud, [&](CloudSyncState& s) { s.driftwellState = c.engineState; });
    // The scrim flag is not set directly but by a network check with the answer this case needs.
    // For the third case the answer "true" also takes down the scrim left by the second.
    host.reply(u"", u"IsOnline", c.scrimShown ? u"false" : u"true");
    view().scrim().raiseIfOffline(u"any");
    // The click makes its own check and has to find the network up. Otherwise it would show the
    // no-network alert in place of a page.
    host.reply(u"", u"IsOnline", u"true");
    const std::filesystem::path opened = installOpener();
    // The file from the pass before has to go, or waitForFile would return the old address at
    // once.
    std::filesystem::remove(opened);
    // Raising the scrim sends a ShowAlert of its own, which would spoil the check below that the
    // click sent none.
    host.clear();
    EXPECT_EQ(deliverTrayClick(), u"Success");
    // Only the start of the address is compared, so anything the panel appends to it does not
    // matter here.
    EXPECT_EQ(waitForFile(opened).rfind(c.page, 0), 0u);
    EXPECT_TRUE(host.sentNamed(u"ShowAlert").empty());
    EXPECT_TRUE(host.sentNamed(u"ShowAlertWithList").empty());
  }
  // A cloud the panel does not follow gets no record for asking.
  EXPECT_EQ(host.deliver(u"TrayNotificationclicked",
                         u"<clickAction><cloudId>nope</cloudId>"
                         u"</clickAction>")
                .text,
            u"Success");
  // The click looks up the state of an unknown cloud, and a lookup that inserts a default entry
  // would leave a record behind.
  EXPECT_FALSE(syncStates().contains(u"nope"));
}

TEST_F(ErrorListTest, AnItemOpensTheFilesFolderOrTheStoragePage) {
  struct Case {
    const char* name;
    std::u16string error;
    std::u16string folderCall;  // empty: the storage page opens instead
  };
  // Three cases end at the sync folder and two at the storage page. The web is chosen when the
  // file is not local or when forceOpenWeb is set, which outweighs isfilelocal="true". Without a
  // path the folder is opened as a whole, and without a cloud id the active cloud, p1, is used.
  const Case cases[] = {
      {"a local file", u"<error path=\"/s/a.txt\" isfilelocal=\"true\" cloudId=\"p1\"/>",
       u"showPathInSyncFolder:p1:/s/a.txt"},
      {"no cloud id: the active cloud", u"<error path=\"/s/a.txt\" isfilelocal=\"true\"/>",
       u"showPathInSyncFolder:p1:/s/a.txt"},
      {"no path: the folder itself", u"<error isfilelocal=\"true\" cloudId=\"p1\"/>",
       u"openSyncFolder:p1"},
      {"forced to the web",
       u"<error path=\"/s/a.txt\" isfilelocal=\"true\" forceOpenWeb=\"true\"/>", u""},
      {"a remote file", u"<error path=\"/s/a.txt\" isfilelocal=\"false\" cloudId=\"p1\"/>", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both recorders are cleared, because each case also checks that the other way of opening was
    // not taken.
    ports->clear();
    host.clear();
    EXPECT_EQ(host.deliver(u"ErrorItemClicked", c.error).text, u"Success");
    const auto jumps = host.sentNamed(u"LaunchKeyraJumpURL");
    if (c.folderCall.empty()) {
      EXPECT_TRUE(ports->calls().empty());
      ASSERT_EQ(jumps.size(), 1u);
      // The jump carries the localized text of ManageStorageLink, which is the key itself under
      // the default localization.
      EXPECT_EQ(jumps[0].data, key(u"ManageStorageLink"));
    } else {
      EXPECT_EQ(ports->calls(), std::vector<std::u16string>{c.folderCall});
      EXPECT_TRUE(jumps.empty());
    }
  }
  // Cut-off XML is answered with Failure, unlike a readable error that lacks a path or cloud id,
  // which falls back to a default.
  EXPECT_EQ(host.deliver(u"ErrorItemClicked", u"<error").text, u"Failure");
}

TEST_F(ErrorListTest, TheHelpLinkOpensCustomerSupport) {
  // The click carries no context, so the handler has to accept an empty payload.
  EXPECT_EQ(host.deliver(u"GetHelpClicked", u"").text, u"Success");
  const auto jumps = host.sentNamed(u"LaunchKeyraJumpURL");
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0].targetId, u"K7Container_BL");
  EXPECT_EQ(jumps[0].data, key(u"CustomerSupportLinkStr"));
}

TEST_F(ErrorListTest, TheNoNetworkAlertsClickChecksAgainWhileThePanelIsOperational) {
  // The network is already down here, so the Failure that follows comes from the panel not being
  // operational and not from the check's result.
  host.reply(u"", u"IsOnline", u"false");
  EXPECT_EQ(host.deliver(u"NoInternetScrimClick", u"").text, u"Failure");
  // The refusal comes before anything is sent, the IsOnline question included.
  EXPECT_TRUE(host.sent().empty());

  // After this the panel is operational, and the same message now leads to a network check.
  signInAndLaunch();
  EXPECT_EQ(host.deliver(u"NoInternetScrimClick", u"").text, u"Success");
  // Unlike opening an empty list, this click is a real network check, so it sets the scrim's flag.
  EXPECT_TRUE(view().flags().isNoNetworkScrimShown.load());
  const auto alerts = host.sentNamed(u"ShowAlert");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(valueOf(alerts[0].data, u"//visibilityState"), u"no_network");
  EXPECT_EQ(valueOf(alerts[0].data, u"//onActionMessage"), u"NoInternetScrimClick");
  EXPECT_EQ(valueOf(host.sentNamed(u"ChangeNotificationIcon")[0].data, u"//iconType"), u"offline");

  // The answer is changed before the second click, and the clearing makes the counts below belong
  // to that click.
  host.reply(u"", u"IsOnline", u"true");
  host.clear();
  EXPECT_EQ(host.deliver(u"NoInternetScrimClick", u"").text, u"Success");
  EXPECT_FALSE(view().flags().isNoNetworkScrimShown.load());
  EXPECT_EQ(host.sentNamed(u"IsOnline").size(), 1u);
  // The network is back, so the scrim raised before is taken down.
  const auto hidden = host.sentNamed(u"ShowAlert");
  // Hiding uses the same ShowAlert message as showing. The difference is in visibilityState, so
  // counting ShowAlert messages alone cannot tell the two apart.
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_EQ(valueOf(hidden[0].data, u"//visibilityState"), u"hide_no_network");
  // Taking the scrim down does not send an icon change as part of this click.
  EXPECT_TRUE(host.sentNamed(u"ChangeNotificationIcon").empty());
}

}  // namespace
}  // namespace filespanel
