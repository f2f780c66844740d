// The live host around the built plug-in: a sign-in travels from the container through the
// plug-in to the stand-in sync engine and ends with a synced cloud; preferences survive a
// restart; each kind and target of a send reaches its applet; the user's answers to dialogs,
// alerts and tray notifications reach the receiver their payload names.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "live_host_fixture.h"
#include "panel_view.h"

namespace filespanel::livehost {
namespace {

using standin::OutgoingMessage;

TEST_F(LiveHostTest, SignInReachesASyncedCloudThroughTheContainerAndTheEngine) {
  auto host = start();
  host->signIn(u"ada");
  ASSERT_TRUE(host->waitIdle(kSettle));

  // The plug-in created and enabled the public cloud's job at the engine, through the command
  // centre, and made its sync folder in the home the host gave it.
  EXPECT_EQ(count(*host, "engine", u"sync.in.request.job.create"), 1u);
  EXPECT_GE(count(*host, "engine", u"sync.in.request.job.enable"), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(home.path() / "Tessary Files"));
  // Every engine message the plug-in subscribed to was delivered and answered. The engine answers
  // the folder-icon request too, which the plug-in does not subscribe to, so only that one is
  // dropped.
  for (const HostEvent& e : host->events().since(0)) {
    if (e.name != u"fsui.out.response.customfoldericon.create") {
      EXPECT_NE(e.category, "dropped") << standin::toDisplayUtf8(e.name);
    }
    if (e.category == "delivery" && e.source == u"DRFW") {
      EXPECT_EQ(e.reply, u"Success") << standin::toDisplayUtf8(e.name);
    }
  }
  // The synced cloud: no syncing status bar is left once the engine copied what the new cloud
  // holds (it copies on its own thread, so this may come after the deliveries settled), the tray
  // icon is the normal one, and the plug-in tells another product that sync is on.
  const auto barLeft = [&] {
    auto shown = host->events().newest("statusBar");
    auto hidden = host->events().newest("statusBarHidden");
    return shown.has_value() && (!hidden.has_value() || hidden->sequence < shown->sequence);
  };
  for (int round = 0; round < 1000 && barLeft(); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(host->waitIdle(kSettle));
  EXPECT_FALSE(barLeft());
  auto icon = host->events().newest("notificationIcon");
  ASSERT_TRUE(icon.has_value());
  EXPECT_NE(icon->data.find(u"<iconType>normal</iconType>"), std::u16string::npos);
  EXPECT_EQ(syncStatusAsked(*host, u"r-1"), u"on");
  EXPECT_EQ(host->preferences().value(u"com.quorvin.hub.files", u"activeCloudId"),
            std::optional<std::u16string>(kPublicCloud));
}

TEST_F(LiveHostTest, PreferencesSurviveARestart) {
  {
    auto first = start();
    first->signIn(u"ada");
    ASSERT_TRUE(first->waitIdle(kSettle));
    ASSERT_EQ(syncStatusAsked(*first, u"r-1"), u"on");
    first->stop();
  }
  // A new host on the same state folder loads the plug-in afresh. The machine's one-time
  // migration of the sync preference is remembered by the preferences extension, so another
  // user's cloud starts with sync off instead of being migrated to on a second time.
  auto second = start();
  EXPECT_EQ(second->preferences().value(u"com.quorvin.hub.files", u"hasMigrated"),
            std::optional<std::u16string>(u"true"));
  second->signIn(u"bob");
  ASSERT_TRUE(second->waitIdle(kSettle));
  EXPECT_EQ(syncStatusAsked(*second, u"r-2"), u"off");
  EXPECT_EQ(count(*second, "engine", u"sync.in.request.job.create"), 0u);
}

TEST_F(LiveHostTest, HidingThePanelStopsItsJobAndShowingItStartsItAgain) {
  auto host = start();
  host->signIn(u"ada");
  ASSERT_TRUE(host->waitIdle(kSettle));
  ASSERT_EQ(count(*host, "engine", u"sync.in.request.job.create"), 1u);
  const size_t destroyed = count(*host, "engine", u"sync.in.request.job.destroy");

  host->setPanelHidden(true);
  ASSERT_TRUE(host->waitIdle(kSettle));
  EXPECT_GT(count(*host, "engine", u"sync.in.request.job.destroy"), destroyed);
  EXPECT_EQ(count(*host, "engine", u"sync.in.request.job.create"), 1u);

  host->setPanelHidden(false);
  ASSERT_TRUE(host->waitIdle(kSettle));
  EXPECT_EQ(count(*host, "engine", u"sync.in.request.job.create"), 2u);
  EXPECT_EQ(syncStatusAsked(*host, u"r-1"), u"on");
}

TEST_F(LiveHostTest, EachKindAndTargetReachesItsApplet) {
  auto host = start();
  ASSERT_TRUE(host->waitIdle(kSettle));
  host->switches().assetsPanelHidden = true;
  struct Row {
    const char* label;
    const char16_t* kind;
    const char16_t* target;
    const char16_t* version;
    const char16_t* name;
    const char16_t* data;
    const char16_t* replyHolds;  // empty: the reply is empty
    const char* event;           // the event it is kept as; empty for none
  };
  const Row rows[] = {
      {"core relation", u"Core", u"", u"", u"GetAppletRelation", u"",
       u"<relative_name>FilesPanel_UI</relative_name>", ""},
      {"core network", u"Core", u"", u"", u"IsOnline", u"<valid/>", u"true", ""},
      {"container kind", u"Container", u"", u"", u"IsPanelMasked", u"FilesPanel_UI", u"false", ""},
      {"other panel hidden", u"Applet", u"K7Container_BL", u"1.0", u"IsPanelHidden",
       u"AssetsPanel_BL", u"true", ""},
      {"own panel shown", u"Applet", u"K7Container_BL", u"1.0", u"IsPanelHidden", u"FilesPanel_BL",
       u"false", ""},
      {"status bar", u"Applet", u"K7Container_BL", u"1.0", u"ShowStatusBar", u"<StatusBar/>",
       u"true", "statusBar"},
      {"local config", u"Applet", u"K7Prefs_CoreExt", u"1.0", u"GetLocalConfigXmlPath",
       u"<k7prefs><appID>hubc.panel.files</appID></k7prefs>", u"examples/local-config.xml</output>",
       ""},
      {"dictionary", u"Applet", u"LocManager_CoreExt", u"1.0", u"LocalizeData",
       u"<localize><path>" FILESPANEL_SOURCE_DIR u"/resources/FilesPanel_BL/resource/Dictionary"
       u"</path><localizeData><data>$$$/FilesPanel/Title=Files</data></localizeData></localize>",
       u">Files</data>", ""},
      {"analytics", u"Applet", u"Analytics_CoreExt", u"1.0", u"hubc.analytics.qtr.sendEvent",
       u"<event/>", u"", "analytics"},
      {"another panel", u"Applet", u"HomePanel_BL", u"1.0", u"UpdatePanelsVisitedStatus",
       u"<TabId>FilesPanel_BL</TabId>", u"", "applet"},
      {"unknown version", u"Applet", u"K7Container_BL", u"9.9", u"IsOnline", u"", u"",
       "unroutable"},
      {"another product", u"CmdCtr", u"HomePanel_BL", u"1.0", u"qvnproduct.files.x", u"<r/>", u"",
       "product"},
      {"engine", u"CmdCtr", u"DRFW", u"", u"sync.in.request.job.getquota",
       u"<message><cloudid>c</cloudid></message>", u"", "engine"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    OutgoingMessage m;
    m.kind = row.kind, m.targetId = row.target, m.targetVersion = row.version;
    m.sourceId = u"FilesPanel_BL", m.name = row.name, m.data = row.data;
    const uint64_t before = host->events().lastSequence();
    const std::u16string reply = host->route(m);
    if (*row.replyHolds == u'\0') {
      EXPECT_EQ(reply, u"");
    } else {
      EXPECT_NE(reply.find(row.replyHolds), std::u16string::npos) << standin::toDisplayUtf8(reply);
    }
    auto kept = host->events().newest(row.event, row.name);
    EXPECT_EQ(*row.event != '\0', kept.has_value() && kept->sequence > before);
  }

  // The network switch answers for the core and the container alike.
  host->setOnline(false);
  OutgoingMessage online;
  online.kind = u"Core", online.name = u"IsOnline";
  EXPECT_EQ(host->route(online), u"false");
  // An engine message the plug-in did not subscribe to is not delivered.
  host->engineSend(u"sync.out.notify.job.unheard", u"<message/>");
  EXPECT_TRUE(host->events().newest("dropped", u"sync.out.notify.job.unheard").has_value());
  EXPECT_FALSE(host->events().newest("delivery", u"sync.out.notify.job.unheard").has_value());
}

TEST_F(LiveHostTest, UserAnswersReachTheReceiverTheirRequestNamed) {
  auto host = start();
  ASSERT_TRUE(host->waitIdle(kSettle));
  auto send = [&](const char16_t* target, const char16_t* name, const std::u16string& data) {
    OutgoingMessage m;
    m.kind = u"Applet", m.targetId = target, m.targetVersion = u"1.0";
    m.sourceId = u"FilesPanel_BL", m.name = name, m.data = data;
    return host->route(m);
  };
  auto delivered = [&](const char16_t* name) {
    EXPECT_TRUE(host->waitIdle(kSettle));
    return host->events().newest("delivery", name);
  };

  // The file-open dialog: the folder picked goes back with the cloud the request named, once.
  ASSERT_EQ(send(u"K7Container_UINative", u"ShowFileOpenDialogWithData",
                 u"<data><cloudID>cloud-&amp;-1</cloudID></data>"),
            u"true");
  ASSERT_TRUE(host->nativeContainer().choose(u"/tmp/a <b> & c"));
  EXPECT_FALSE(host->nativeContainer().choose(u"/tmp/again"));
  auto picked = delivered(u"ShowFileOpenDialog_Response");
  ASSERT_TRUE(picked.has_value());
  pugi::xml_document doc;
  ASSERT_TRUE(parseXml(picked->data, doc));
  EXPECT_EQ(textAt(doc, "/data/cloudID"), u"cloud-&-1");
  EXPECT_EQ(textAt(doc, "/data/path"), u"/tmp/a <b> & c");
  EXPECT_EQ(picked->source, u"K7Container_UINative");

  // A dismissed alert answers with its action message and "Cancel", its context as the data.
  const std::u16string context =
      u"&lt;filePath&gt;&lt;cloudID&gt;c&lt;/cloudID&gt;&lt;/filePath&gt;";
  ASSERT_EQ(send(u"K7Container_BL", u"ShowAlertWithList",
                 u"<AlertWithList><onActionMessage>MoveSyncFolderClicked</onActionMessage>"
                 u"<context>" +
                     context +
                     u"</context><ActionReceiverClientInfo><id>FilesPanel_BL</id>"
                     u"</ActionReceiverClientInfo></AlertWithList>"),
            u"true");
  ASSERT_TRUE(host->container().answerAlert(ContainerApplet::AlertAnswer::kCancel));
  auto cancelled = delivered(u"MoveSyncFolderClickedCancel");
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_EQ(cancelled->data, u"<filePath><cloudID>c</cloudID></filePath>");
  EXPECT_EQ(cancelled->reply, u"Success");
  EXPECT_FALSE(host->container().answerAlert(ContainerApplet::AlertAnswer::kOk));  // answered

  // A tray notification for another applet is not the plug-in's to hear.
  ASSERT_EQ(send(u"TrayNotificationManager_CoreExt", u"ShowTrayNotification",
                 u"<TrayNotificationData><onActionMessage>TrayNotificationclicked</onActionMessage>"
                 u"<context>x</context><ActionReceiverClientInfo><id>HomePanel_BL</id>"
                 u"</ActionReceiverClientInfo></TrayNotificationData>"),
            u"true");
  EXPECT_FALSE(host->tray().clickNewest());
  EXPECT_TRUE(host->events().newest("undelivered", u"TrayNotificationclicked").has_value());
  ASSERT_EQ(send(u"TrayNotificationManager_CoreExt", u"ShowTrayNotification",
                 u"<TrayNotificationData><onActionMessage>TrayNotificationclicked</onActionMessage>"
                 u"<context>&lt;data&gt;&lt;cloudId&gt;c&lt;/cloudId&gt;&lt;/data&gt;</context>"
                 u"<ActionReceiverClientInfo><id>FilesPanel_BL</id></ActionReceiverClientInfo>"
                 u"</TrayNotificationData>"),
            u"true");
  ASSERT_TRUE(host->tray().clickNewest());
  auto clicked = delivered(u"TrayNotificationclicked");
  ASSERT_TRUE(clicked.has_value());
  EXPECT_EQ(clicked->data, u"<data><cloudId>c</cloudId></data>");
}

TEST_F(LiveHostTest, TheProxyPasswordOfAJumpRequestIsNeitherKeptNorLogged) {
  auto host = start();
  OutgoingMessage jump;
  jump.kind = u"Applet", jump.targetId = u"K7Container_BL", jump.targetVersion = u"1.0";
  jump.name = u"OpenKeyraJumpURL";
  jump.data =
      u"<JumpUrlData><clientId>c</clientId><proxyUserName>pat</proxyUserName>"
      u"<proxyPassword>s3cret-pw</proxyPassword></JumpUrlData>";
  EXPECT_EQ(host->route(jump), u"0");
  auto kept = host->events().newest("jumpUrl");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->data.find(u"s3cret-pw"), std::u16string::npos);
  EXPECT_NE(kept->data.find(u"<proxyUserName>pat</proxyUserName>"), std::u16string::npos);
  host->stop();
  std::ifstream log(home.path() / "state/host.log");
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("OpenKeyraJumpURL"), std::string::npos);
  EXPECT_EQ(logged.find("s3cret-pw"), std::string::npos);
}

TEST_F(LiveHostTest, AfterARestartThePanelShowsTheEnginesLastReportNotAnOlderOne) {
  // A first session leaves the public cloud synced with 160 files of 200 KB in its folders.
  {
    auto host = start();
    host->ui().start(false);
    host->signIn(u"ada");
    ASSERT_TRUE(host->waitIdle(kSettle));
    const std::filesystem::path folder = home.path() / "Tessary Files";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    const std::string block(200 * 1024, 'x');
    for (int i = 0; i < 160; ++i) {
      std::ofstream(folder / ("file-" + std::to_string(i) + ".bin")) << block << i;
    }
    ASSERT_TRUE(host->engine().syncNow());
    ASSERT_TRUE(host->waitIdle(kSettle));
    host->stop();
  }
  // The restart: the UI starts, the user signs in, and the container never shows the panel; the
  // engine first answers a status request with the job not yet running (disabled), then reports
  // it synced. What the UI was last sent is the synced view with its texts.
  auto host = start();
  host->ui().start(false);
  host->signIn(u"ada");
  ASSERT_TRUE(host->waitIdle(kSettle));
  ASSERT_TRUE(host->engine().syncNow());
  ASSERT_TRUE(host->waitIdle(kSettle));
  PanelView view = panelView(host->events());
  for (int round = 0; round < 500 && view.viewState != u"FA_STATE_SYNCED"; ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    view = panelView(host->events());
  }
  EXPECT_EQ(view.viewState, u"FA_STATE_SYNCED") << describe(view);
  EXPECT_FALSE(view.statusText.empty());
  EXPECT_FALSE(view.quotaText.empty());
  EXPECT_EQ(count(*host, "delivery", u"ShowView"), 0u);
}

TEST(FilePrefsExtensionTest, AFileThatCannotBeReadIsMovedAsideAndANewOneWritten) {
  testing::TempHome home;
  const std::filesystem::path file = home.path() / "preferences.xml";
  std::ofstream(file) << "<preferences><value appID=\"a\" key=\"k\">cut off";
  HostJournal journal(home.path() / "host.log", false, false);
  {
    FilePrefsExtension prefs(file, u"", journal);
    EXPECT_FALSE(prefs.value(u"a", u"k").has_value());
    EXPECT_TRUE(std::filesystem::exists(home.path() / "preferences.xml.damaged"));
    // Texts that need escaping and text outside ASCII come back as they were set.
    ASSERT_TRUE(prefs.setValue(u"a", u"k <&>", u"x & \"y\" <z> \u00e9\u4e2d\nnext line"));
  }
  FilePrefsExtension reloaded(file, u"", journal);
  EXPECT_EQ(reloaded.value(u"a", u"k <&>"),
            std::optional<std::u16string>(u"x & \"y\" <z> \u00e9\u4e2d\nnext line"));
}

}  // namespace
}  // namespace filespanel::livehost
