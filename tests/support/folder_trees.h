// Folder trees for tests on real folders: written from a table of relative paths and read back
// byte for byte, with a comparison that names what differs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "log_format.h"

namespace filespanel::testing {

namespace fs = std::filesystem;

// Relative path → content for files, "-> target" for links, "<dir>" for folders, "<special>" for
// anything else.
using Tree = std::map<std::string, std::string>;

inline std::u16string u16(const fs::path& path) { return standin::fromUtf8(path.string()); }
inline std::string utf8(const std::u16string& text) { return standin::toDisplayUtf8(text); }

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

inline void writeTree(const fs::path& root, const Tree& tree) {
  fs::create_directories(root);
  for (const auto& [relative, content] : tree) {
    if (content == "<dir>") {
      fs::create_directories(root / relative);
    } else {
      writeFile(root / relative, content);
    }
  }
}

inline Tree readTree(const fs::path& root) {
  Tree tree;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "<dir>";
    } else if (!it->is_regular_file()) {
      tree[relative] = "<special>";  // reading a FIFO would block
    } else {
      tree[relative] = readFile(it->path());
    }
  }
  return tree;
}

// Byte-for-byte equality of two trees; a difference is shown by name and size, not by content.
inline ::testing::AssertionResult sameTree(const Tree& actual, const Tree& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  for (const auto& [name, content] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      failure << "missing " << name << "; ";
    } else if (found->second != content) {
      failure << "differs " << name << " (" << found->second.size() << " bytes, expected "
              << content.size() << "); ";
    }
  }
  for (const auto& entry : actual) {
    if (!expected.count(entry.first)) failure << "extra " << entry.first << "; ";
  }
  return failure;
}

// A tree with a nested folder, an empty folder, a larger file and a link.
inline Tree sampleTree(const std::string& tag) {
  return {{"a.txt", "alpha " + tag},
          {"docs", "<dir>"},
          {"docs/deep", "<dir>"},
          {"docs/b.bin", std::string("\0\x01\xff", 3) + tag},
          {"docs/deep/c.txt", std::string(70000, 'c') + tag},
          {"empty", "<dir>"}};
}

}  // namespace filespanel::testing
