// The web page's server: its token and the JSON form of the events it streams.
#include "web_ui_server.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "temp_home.h"

namespace filespanel::webui {
namespace {

TEST(WebUiTokenTest, TokensAreFreshAndOnlyTheWholeTokenMatches) {
  const std::string token = randomToken();
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(token, randomToken());

  std::string lastChanged = token;
  lastChanged.back() = lastChanged.back() == '0' ? '1' : '0';
  const struct {
    std::string given;
    bool same;
  } cases[] = {{token, true},        {lastChanged, false}, {token.substr(0, 63), false},
               {token + "0", false}, {"", false},          {std::string(64, '\0'), false}};
  for (const auto& c : cases) {
    EXPECT_EQ(sameToken(c.given, token), c.same) << "given \"" << c.given << "\"";
  }
}

TEST(WebUiEventJsonTest, EveryTextArrivesUnchangedAndNothingInTheStreamReadsAsMarkup) {
  livehost::HostEvent event;
  event.sequence = 42;
  event.category = "ui";
  event.name = u"UpdateCloudList";
  event.source = u"FilesPanel_BL";
  event.target = u"FilesPanel_UI";
  event.data =
      u"<name>a \"b\" \\ c</script><img onerror=x>\n\t\u00e9\u2028\u2029 \U0001F600</name>";
  event.reply = u"&amp;";
  const std::string json = eventJson(event);

  // One line per event in the stream, and no markup or line separator in it at all.
  EXPECT_EQ(json.find_first_of("<>&\n\r"), std::string::npos) << json;
  EXPECT_EQ(json.find("\xE2\x80\xA8"), std::string::npos);
  EXPECT_EQ(json.find("\xE2\x80\xA9"), std::string::npos);

  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value value;
  std::string errors;
  ASSERT_TRUE(reader->parse(json.data(), json.data() + json.size(), &value, &errors)) << errors;
  EXPECT_EQ(value["seq"].asUInt64(), 42u);
  EXPECT_EQ(value["category"].asString(), "ui");
  EXPECT_EQ(value["name"].asString(), "UpdateCloudList");
  EXPECT_EQ(value["target"].asString(), "FilesPanel_UI");
  EXPECT_EQ(value["data"].asString(),
            "<name>a \"b\" \\ c</script><img onerror=x>\n\t\xC3\xA9\xE2\x80\xA8\xE2\x80\xA9 "
            "\xF0\x9F\x98\x80</name>");
  EXPECT_EQ(value["reply"].asString(), "&amp;");
}

// A host that ends at once (its input already closed) stops the server right after starting it;
// the server must still end.
TEST(WebUiServerTest, AServerStoppedRightAfterItStartsEnds) {
  testing::TempHome home;
  livehost::LiveHostOptions options;
  options.stateDirectory = home.path() / "state";
  livehost::LiveHost host(options);
  for (int i = 0; i < 20; ++i) {
    WebUiServer server(host, home.path());
    std::string error;
    ASSERT_TRUE(server.start(0, error)) << error;
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.address().rfind("http://127.0.0.1:", 0), 0u);
    server.stop();
  }
}

}  // namespace
}  // namespace filespanel::webui
