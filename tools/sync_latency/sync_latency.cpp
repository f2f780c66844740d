// Measures how long a file takes from being written into a job's local folder to arriving whole
// in the cloud's folder, for the mirror stand-in and for the Syncthing engine: the median of a
// number of small files written one after the other, and one large file. Runs in a temporary
// folder of its own, which it removes.
//   filespanel-sync-latency [--engine mirror|syncthing] [--files N] [--big-mb N] [--scan-ms N]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_peer.h"
#include "log_format.h"
#include "syncthing_engine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using filespanel::standin::fromUtf8;

// Creating the job, enabling it and looking up its cloud folder must all use this same id.
constexpr const char16_t* kCloud = u"00000000-0000-0000-0000-000000000000";

// Puts `fields` into the message as ready markup, so the caller supplies whole elements. The
// engine's answer is dropped, which is why one fixed request id serves for both requests.
void ask(filespanel::standin::SyncEngine& engine, const std::u16string& name,
         const std::u16string& fields) {
  filespanel::standin::OutgoingMessage m;
  m.targetId = u"DRFW";
  m.name = name;
  m.data = u"<message><type>" + name + u"</type><requestid>r</requestid>" + fields + u"</message>";
  engine.answer(m);
}

// Compares sizes first, so a file still growing is turned away without being read. A missing file
// sets `ec` and counts as not arrived.
bool holds(const fs::path& path, const std::string& text) {
  std::error_code ec;
  if (fs::file_size(path, ec) != text.size() || ec) return false;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {}) == text;
}

// Seconds from the file's rename into place until the other side holds all of it.
double crossing(filespanel::standin::SyncEngine& engine, const fs::path& from, const fs::path& to,
                const std::string& name, const std::string& text) {
  // The content is written under another name, and the temporary stream closes at the end of its
  // statement. The rename within one folder then shows the final name only with all its bytes
  // behind it.
  const fs::path partial = from / ("." + name + ".partial");
  std::ofstream(partial, std::ios::binary) << text;
  // Taken after the write, so the time spent putting a big file on disk is not counted.
  const auto start = Clock::now();
  fs::rename(partial, from / name);
  const auto deadline = start + std::chrono::minutes(5);
  while (!holds(to / name, text)) {
    engine.takeMessages();  // nobody delivers them here
    // A steady clock never runs backwards, so -1 cannot be a real duration, and callers test for a
    // negative value.
    if (Clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::string engineName = "mirror";
  int files = 20, bigMb = 50, scanMs = 1000;
  // Arguments are read as name and value pairs. A last name without a value is not looked at, and
  // an unknown name is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string arg = argv[i];
    if (arg == "--engine") engineName = argv[i + 1];
    // At least one file keeps the list of times non-empty, which the median, minimum and maximum
    // below rely on. Text that is no number reads as 0 and becomes 1.
    if (arg == "--files") files = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--big-mb") bigMb = std::max(1, std::atoi(argv[i + 1]));
    if (arg == "--scan-ms") scanMs = std::max(10, std::atoi(argv[i + 1]));
  }
  std::string pattern = (fs::temp_directory_path() / "filespanel-latency-XXXXXX").string();
  // Replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path work = pattern;
  const fs::path local = work / "local";
  fs::create_directories(local);

  std::unique_ptr<filespanel::standin::SyncEngine> engine;
  fs::path cloud;
  if (engineName == "syncthing") {
    filespanel::syncthing::SyncthingEngineOptions options;
    options.stateFolder = work / "engine";
    auto syncthing = std::make_unique<filespanel::syncthing::SyncthingEngine>(options);
    if (!syncthing->waitUntilReady(std::chrono::minutes(2))) {
      std::cerr << "the daemons did not come up\n";
      return 1;
    }
    engine = std::move(syncthing);
  } else {
    filespanel::standin::EngineOptions options;
    options.stateFolder = work / "engine";
    // Only the mirror engine takes the scan period; --scan-ms changes nothing for syncthing.
    options.scanPeriod = std::chrono::milliseconds(scanMs);
    engine = std::make_unique<filespanel::standin::EnginePeer>(options);
  }
  ask(*engine, u"sync.in.request.job.create",
      u"<cloudid>" + std::u16string(kCloud) + u"</cloudid><localpath>" + fromUtf8(local.string()) +
          u"</localpath>");
  ask(*engine, u"sync.in.request.job.enable",
      u"<cloudid>" + std::u16string(kCloud) + u"</cloudid>");
  cloud = engine->cloudFolder(kCloud);
  engine->syncNow(std::chrono::minutes(2));

  std::vector<double> small;
  for (int i = 0; i < files; ++i) {
    const double s = crossing(*engine, local, cloud, "small-" + std::to_string(i) + ".txt",
                              "a small file, number " + std::to_string(i) + "\n");
    if (s < 0) {
      std::cerr << "a small file did not arrive\n";
      return 1;
    }
    small.push_back(s);
  }
  // The median is the element at size / 2 of the sorted times: with 20 files that is index 10, the
  // upper of the two middle values, not their average.
  std::sort(small.begin(), small.end());
  // The cast comes before the shift because 2048 MB would no longer fit an int. 50 gives
  // 52,428,800 bytes.
  std::string big(static_cast<size_t>(bigMb) << 20, '\0');
  // The fixed seed gives the same bytes on each run, and random bytes leave compression nothing to
  // gain. The size is a multiple of 8, so the loop fills it to the end.
  std::mt19937_64 random(24);
  for (size_t i = 0; i + 8 <= big.size(); i += 8) {
    const uint64_t word = random();
    std::memcpy(&big[i], &word, 8);
  }
  const double large = crossing(*engine, local, cloud, "big.bin", big);
  std::cout << engineName << ": " << files << " small files, median " << small[small.size() / 2]
            << " s (min " << small.front() << ", max " << small.back() << "); one " << bigMb
            << " MB file " << large << " s" << std::endl;
  // The engine goes before the work folder, because its state folder lies inside it.
  engine.reset();
  std::error_code ec;
  fs::remove_all(work, ec);
  return large < 0 ? 1 : 0;
}
