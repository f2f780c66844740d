/*
 * Takes a shared library through its whole life: not loaded, loaded, asked for symbols, freed. It
 * uses the C math library as a real one and a path that does not exist as a failing one. The log
 * sink is sent to a recording host, so the tests can tell quiet outcomes from logged ones.
 */
#include "foundation/native_library.h"

#include <gtest/gtest.h>

#include "foundation/log_sink.h"
#include "recording_host.h"

namespace filespanel {
namespace {

using testing::RecordingHost;

class NativeLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override { setUtilityLogSink(RecordingHost::logCallback()); }
  void TearDown() override { setUtilityLogSink(nullptr); }
  RecordingHost host_;
};

TEST_F(NativeLibraryTest, LoadsOnceReachesSymbolsAndFrees) {
  NativeLibrary library;
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(library.symbol("cos"), nullptr);
  ASSERT_TRUE(library.load(u"libm.so.6"));
  // symbol() gives an untyped address, so the cast has to match the real signature of cos.
  auto cosine = reinterpret_cast<double (*)(double)>(library.symbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  // Loaded already: another path changes nothing.
  EXPECT_TRUE(library.load(u"/no/such/library.so"));
  EXPECT_NE(library.symbol("cos"), nullptr);
  EXPECT_EQ(library.symbol("no_such_symbol_here"), nullptr);
  library.free();
  EXPECT_FALSE(library.isLoaded());
  EXPECT_EQ(library.symbol("cos"), nullptr);
  // Failed lookups, before the load, after the free and for an unknown name, return null without
  // logging.
  EXPECT_TRUE(host_.logs().empty());
}

TEST_F(NativeLibraryTest, AFailedLoadIsLoggedWithThePath) {
  NativeLibrary library;
  EXPECT_FALSE(library.load(u"/no/such/library.so"));
  EXPECT_FALSE(library.isLoaded());
  const auto logs = host_.logs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].level, kLogWarning);
  EXPECT_EQ(logs[0].tag, u"NativeLibrary");
  // rfind from position 0 matches only at the start. The system's own error text follows and is
  // not compared.
  EXPECT_EQ(logs[0].line.rfind(u"Unable to load library at path: /no/such/library.so. Error: ", 0),
            0u);
  // A path with an embedded NUL names no library (it must not load the part before the NUL).
  EXPECT_FALSE(library.load(std::u16string(u"libm.so.6\0x", 11)));
  EXPECT_FALSE(library.load(u""));
}

}  // namespace
}  // namespace filespanel
