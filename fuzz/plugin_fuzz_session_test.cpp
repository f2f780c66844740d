// The fuzz session's reset leaves nothing behind: every seed of the whole-plug-in target ends in
// the same state (what the plug-in sent, filesync.db's rows, the home's files) when it runs first
// in a fresh process and when it runs after all the others in another order. The seeds together
// deliver every message name the controller registers.
#include "plugin_fuzz_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace filespanel::fuzzing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> seeds() {
  std::vector<fs::path> paths;
  for (const auto& entry : fs::directory_iterator(FILESPANEL_FUZZ_CORPUS)) {
    paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::string> inputs;
  for (const fs::path& p : paths) {
    std::ifstream in(p, std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

class ScratchRoot {
 public:
  ScratchRoot() {
    std::string pattern = (fs::temp_directory_path() / "fuzz-session-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchRoot() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string run(PluginFuzzSession& session, const std::string& input) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
  EXPECT_TRUE(session.run(bytes, input.size()));
  return session.lastFingerprint();
}

TEST(PluginFuzzSession, EverySeedEndsTheSameAloneAndAfterTheOthers) {
  ScratchRoot root;
  ASSERT_FALSE(root.path().empty());
  const std::vector<std::string> inputs = seeds();
  ASSERT_GT(inputs.size(), 10u);
  PluginFuzzSession session(root.path());
  session.keepFingerprints();

  // Forward: the first seed runs alone in this process, each later one after those before it.
  std::vector<std::string> forward;
  for (const std::string& input : inputs) forward.push_back(run(session, input));
  // A handler that no seed reaches is fuzzed only once the fuzzer finds its index by chance; a
  // new handler gets a seed the day it is registered.
  ASSERT_GT(session.registeredNames().size(), 50u);
  std::vector<std::string> undelivered;
  for (const std::u16string& name : session.registeredNames()) {
    if (session.deliveredNames().count(name) == 0)
      undelivered.emplace_back(name.begin(), name.end());
  }
  EXPECT_TRUE(undelivered.empty()) << "no seed delivers " << ::testing::PrintToString(undelivered);
  // Backward, and each seed a second time at once: other predecessors, the same ends.
  for (size_t i = inputs.size(); i-- > 0;) {
    SCOPED_TRACE("seed " + std::to_string(i));
    EXPECT_EQ(run(session, inputs[i]), forward[i]);
    EXPECT_EQ(run(session, inputs[i]), forward[i]);
  }

  // The comparison sees what the inputs do: they end in many different states, some with the
  // user's records in the store and a view sent to the panel UI.
  const std::set<std::string> distinct(forward.begin(), forward.end());
  EXPECT_GT(distinct.size(), inputs.size() / 5);
  EXPECT_TRUE(std::any_of(forward.begin(), forward.end(), [](const std::string& f) {
    return f.find("UPDATE_VIEW") != std::string::npos && f.find("bucket-1") != std::string::npos;
  }));
}

}  // namespace
}  // namespace filespanel::fuzzing
