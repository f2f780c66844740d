#include "folder_mirror.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

namespace filespanel::standin {
namespace {

namespace fs = std::filesystem;
using ItemState = FolderMirror::ItemState;

constexpr const char* kScratchPrefix = ".drfw~";
constexpr const char* kPartSuffix = ".part";
constexpr const char* kAsideMark = "aside~";
constexpr size_t kChunkBytes = 64 * 1024;

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

ItemState stateFrom(const struct stat& st) {
  ItemState s;
  s.exists = true;
  s.isFolder = S_ISDIR(st.st_mode);
  s.size = s.isFolder ? 0 : static_cast<int64_t>(st.st_size);
  s.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  return s;
}

// The item at `path` without following a link; anything but a file or a folder reads as absent,
// so links and devices are never synced.
ItemState stateAt(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return {};
  return stateFrom(st);
}

std::string randomTag() {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
  return text;
}

std::string parentOf(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string nameOf(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  return slash == std::string::npos ? rel : rel.substr(slash + 1);
}

// The longest name a folder entry may have on the file systems we sync.
constexpr size_t kMaxName = 255;

// `text` cut to at most `bytes`, never inside a UTF-8 sequence.
std::string cutName(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// A scratch file beside `rel`: hidden from every scan and on the same file system as its target,
// so putting it in place is one rename. The name it carries is cut so that the scratch's own
// name, with the partial copy's suffix, stays within the limit; a file moved aside under a cut
// name that a crash leaves behind comes back under that cut name, its content kept.
fs::path scratchBeside(const fs::path& root, const std::string& rel, const std::string& kind) {
  const std::string parent = parentOf(rel);
  const fs::path folder = parent.empty() ? root : root / parent;
  const std::string prefix = std::string(kScratchPrefix) + kind + randomTag() + "~";
  return folder / (prefix + cutName(nameOf(rel), kMaxName - prefix.size() - strlen(kPartSuffix)));
}

// Opens `rel` below the folder `root` one name at a time, each folder relative to the one before
// and none through a link, so a folder swapped for a link to somewhere else is never entered:
// what is opened lies below `root`. `flags` are for the last name, which is not followed either.
int openBeneath(const fs::path& root, const std::string& rel, int flags, mode_t mode = 0) {
  int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  size_t start = 0;
  while (at >= 0) {
    const size_t slash = rel.find('/', start);
    const std::string name = rel.substr(start, slash == std::string::npos ? slash : slash - start);
    const bool last = slash == std::string::npos;
    const int next = name.empty() || name == "." || name == ".."
                         ? (errno = EINVAL, -1)
                         : ::openat(at, name.c_str(),
                                    last ? flags | O_NOFOLLOW | O_CLOEXEC
                                         : O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                    mode);
    const int error = errno;
    ::close(at);
    errno = error;
    if (last) return next;
    at = next;
    start = slash + 1;
  }
  return -1;
}

// rename(2) that never replaces: fails with EEXIST when `to` exists.
int renameNoReplace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link fails the same way when `to` exists.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Creates the folders of `rel`'s parent below `root`, one level at a time; the root itself must
// exist, so a removed sync folder is never brought back by a file copied into it.
int makeParents(const fs::path& root, const std::string& rel) {
  if (!stateAt(root).isFolder) return ENOENT;
  fs::path at = root;
  const std::string parent = parentOf(rel);
  size_t start = 0;
  while (start < parent.size()) {
    size_t end = parent.find('/', start);
    if (end == std::string::npos) end = parent.size();
    at /= parent.substr(start, end - start);
    if (::mkdir(at.c_str(), 0755) != 0 && errno != EEXIST) return errno;
    if (!stateAt(at).isFolder) return ENOTDIR;
    start = end + 1;
  }
  return 0;
}

bool sameContent(const fs::path& a, const fs::path& b) {
  std::ifstream ia(a, std::ios::binary), ib(b, std::ios::binary);
  if (!ia || !ib) return false;
  std::vector<char> ba(kChunkBytes), bb(kChunkBytes);
  while (true) {
    ia.read(ba.data(), static_cast<std::streamsize>(ba.size()));
    ib.read(bb.data(), static_cast<std::streamsize>(bb.size()));
    if (ia.gcount() != ib.gcount()) return false;
    if (!std::equal(ba.begin(), ba.begin() + ia.gcount(), bb.begin())) return false;
    if (ia.gcount() == 0 || !ia || !ib) return ia.eof() && ib.eof();
  }
}

// The files some process has open for writing, by device and inode, read from /proc.
std::set<std::pair<dev_t, ino_t>> filesOpenForWriting() {
  std::set<std::pair<dev_t, ino_t>> open;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return open;
  while (const dirent* process = ::readdir(proc)) {
    if (process->d_name[0] < '0' || process->d_name[0] > '9') continue;
    const std::string base = std::string("/proc/") + process->d_name;
    DIR* fds = ::opendir((base + "/fd").c_str());
    if (fds == nullptr) continue;
    while (const dirent* fd = ::readdir(fds)) {
      if (fd->d_name[0] == '.') continue;
      struct stat st {};
      if (::stat((base + "/fd/" + fd->d_name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      std::ifstream info(base + "/fdinfo/" + fd->d_name);
      std::string key;
      unsigned long flags = 0;  // the kernel writes them in octal
      while (info >> key) {
        if (key == "flags:") {
          info >> std::oct >> flags;
          break;
        }
      }
      if ((flags & O_ACCMODE) != O_RDONLY) open.insert({st.st_dev, st.st_ino});
    }
    ::closedir(fds);
  }
  ::closedir(proc);
  return open;
}

MirrorItemError errorFor(int error, const std::string& rel, bool local, bool writing) {
  MirrorItemError e;
  e.path = rel;
  e.isLocal = local;
  if (error == EACCES || error == EPERM) {
    e.type = "access_denied";
    if (writing) e.code = "folder_not_writable";
  } else if (error == ENOSPC || error == EDQUOT) {
    e.type = local ? "out_of_local_disk_space" : "server_err";
    if (local) e.code = "out_of_local_disk_space";
  } else if (error == ENAMETOOLONG || error == EILSEQ) {
    e.type = "local_err";
    e.code = "bad_file_name";
  } else {
    e.type = "local_err";
  }
  return e;
}

// Lists the folder open at `dirFd` (which it takes) and below. Each entry is looked at relative to
// its folder without following a link, and a folder is entered through what was opened, its
// state taken from that, so swapping it for a link meanwhile never lists what the link names.
void scanOpenFolder(int dirFd, const std::string& rel, std::map<std::string, ItemState>& items,
                    std::set<std::string>& unreadable) {
  DIR* dir = dirFd >= 0 ? ::fdopendir(dirFd) : nullptr;
  if (dir == nullptr) {
    if (dirFd >= 0) ::close(dirFd);
    unreadable.insert(rel);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int at = ::dirfd(dir);
  for (const std::string& name : names) {
    if (FolderMirror::isScratchName(name)) {
      // Left behind by a pass that was cut short: a partial copy goes, a file moved aside to be
      // replaced returns under its name when that is free.
      const std::string tail = name.substr(std::strlen(kScratchPrefix));
      if (tail.rfind(kAsideMark, 0) == 0) {
        const size_t cut = tail.find('~', std::strlen(kAsideMark));
        if (cut != std::string::npos) {
          ::renameat2(at, name.c_str(), at, tail.substr(cut + 1).c_str(), RENAME_NOREPLACE);
        }
      } else {
        ::unlinkat(at, name.c_str(), 0);
      }
      continue;
    }
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
    const std::string child = rel.empty() ? name : rel + "/" + name;
    if (!S_ISDIR(st.st_mode)) {
      items[child] = stateFrom(st);
      continue;
    }
    const int sub = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened {};
    if (sub >= 0 &&
        (::fstat(sub, &opened) != 0 || opened.st_ino != st.st_ino || opened.st_dev != st.st_dev)) {
      ::close(sub);  // not the folder that was looked at: seen again on the next pass
      continue;
    }
    if (sub < 0 && (errno == ELOOP || errno == ENOTDIR || errno == ENOENT)) continue;  // swapped
    items[child] = stateFrom(sub >= 0 ? opened : st);
    scanOpenFolder(sub, child, items, unreadable);
  }
  ::closedir(dir);
}

void scanFolder(const fs::path& root, std::map<std::string, ItemState>& items,
                std::set<std::string>& unreadable) {
  scanOpenFolder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), "", items, unreadable);
}

}  // namespace

bool FolderMirror::ItemState::sameAs(const ItemState& other) const {
  if (exists != other.exists) return false;
  if (!exists) return true;
  if (isFolder != other.isFolder) return false;
  if (isFolder) return true;
  return size == other.size && mtimeNs == other.mtimeNs && device == other.device &&
         inode == other.inode;
}

bool FolderMirror::Scan::covers(const std::string& path) const {
  for (const std::string& folder : unreadable) {
    if (folder.empty() ||
        (path.size() > folder.size() && path.rfind(folder, 0) == 0 && path[folder.size()] == '/')) {
      return false;
    }
  }
  return true;
}

bool FolderMirror::isScratchName(const std::string& name) {
  return name.rfind(kScratchPrefix, 0) == 0;
}

int64_t FolderMirror::bytesUnder(const fs::path& root) {
  std::map<std::string, ItemState> items;
  std::set<std::string> unreadable;
  scanFolder(root, items, unreadable);
  int64_t total = 0;
  for (const auto& [path, state] : items) total += state.size;
  return total;
}

FolderMirror::FolderMirror(fs::path local, fs::path cloud, fs::path archive)
    : local_(std::move(local)), cloud_(std::move(cloud)), archive_(std::move(archive)) {}

// One run of the mirror: the two scans, the steps decided from them and the journal, and the
// work of each step, checked against the item as the scan saw it.
class FolderMirror::Pass {
 public:
  Pass(FolderMirror& mirror, int64_t quota, const std::map<std::string, MirrorItemError>& failing,
       MirrorListener& listener)
      : m_(mirror), quota_(quota), failing_(failing), listener_(listener) {}

  MirrorPassResult run();

 private:
  using Side = MirrorOperation::Side;
  enum class StepKind { kCopy, kMakeFolder, kRemove, kMove, kConflict, kAdopt, kForget };
  struct Step {
    StepKind kind;
    std::string path, to;
    Side target;  // the side the step changes
  };

  const fs::path& root(Side side) const { return side == Side::kLocal ? m_.local_ : m_.cloud_; }
  Scan& scanOf(Side side) { return side == Side::kLocal ? local_ : cloud_; }
  static Side other(Side side) { return side == Side::kLocal ? Side::kCloud : Side::kLocal; }
  static ItemState& journalSide(JournalEntry& e, Side side) {
    return side == Side::kLocal ? e.local : e.cloud;
  }
  ItemState seen(Side side, const std::string& rel) {
    const auto& items = scanOf(side).items;
    auto it = items.find(rel);
    return it == items.end() ? ItemState{} : it->second;
  }
  void record(const std::string& rel) {
    const ItemState l = stateAt(m_.local_ / rel), c = stateAt(m_.cloud_ / rel);
    if (!l.exists && !c.exists) {
      m_.journal_.erase(rel);
    } else {
      m_.journal_[rel] = {l, c};
    }
  }
  void report(MirrorOperation::Kind kind, Side side, const std::string& path, bool folder,
              const std::string& to = "") {
    result_.operations.push_back({kind, side, path, to, folder});
  }
  void fail(const MirrorItemError& error) {
    if (std::find(result_.errors.begin(), result_.errors.end(), error) == result_.errors.end()) {
      result_.errors.push_back(error);
    }
  }
  bool heldForWriting(const ItemState& state) {
    if (!writers_) writers_ = filesOpenForWriting();
    return writers_->count({state.device, state.inode}) != 0;
  }

  void detectMoves(Side side, std::set<std::string>& handled);
  void decide(const std::string& rel);
  void execute(const Step& step);
  bool copy(Side from, const std::string& rel, const std::string& targetRel);
  int install(const fs::path& scratch, Side target, const std::string& rel,
              const ItemState& expected);
  bool remove(Side side, const std::string& rel, const ItemState& expected);
  void conflict(const std::string& rel);
  std::string conflictedName(const std::string& rel);

  FolderMirror& m_;
  int64_t quota_;
  const std::map<std::string, MirrorItemError>& failing_;
  MirrorListener& listener_;
  Scan local_, cloud_;
  std::vector<Step> steps_, removals_;
  std::optional<std::set<std::pair<dev_t, ino_t>>> writers_;
  int64_t cloudBytes_ = 0;
  MirrorPassResult result_;
};

MirrorPassResult FolderMirror::Pass::run() {
  struct stat st {};
  if (::stat(m_.local_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    result_.outcome = MirrorPassResult::Outcome::kLocalFolderMissing;
    return result_;
  }
  if (::access(m_.local_.c_str(), R_OK | W_OK | X_OK) != 0) {
    result_.outcome = MirrorPassResult::Outcome::kLocalFolderInaccessible;
    return result_;
  }
  std::error_code ignored;
  fs::create_directories(m_.cloud_, ignored);
  scanFolder(m_.local_, local_.items, local_.unreadable);
  scanFolder(m_.cloud_, cloud_.items, cloud_.unreadable);
  for (const auto& [rel, state] : cloud_.items) cloudBytes_ += state.size;
  for (const std::string& rel : local_.unreadable) {
    fail(errorFor(EACCES, rel, /*local=*/true, /*writing=*/false));
  }
  for (const auto& [rel, error] : failing_) fail(error);

  std::set<std::string> handled;
  detectMoves(Side::kLocal, handled);
  detectMoves(Side::kCloud, handled);
  std::set<std::string> paths;
  for (const auto& entry : local_.items) paths.insert(entry.first);
  for (const auto& entry : cloud_.items) paths.insert(entry.first);
  for (const auto& entry : m_.journal_) paths.insert(entry.first);
  for (const std::string& rel : paths) {
    if (handled.count(rel) == 0 && failing_.count(rel) == 0) decide(rel);
  }
  // Removals run last and deepest first, so a folder is emptied before it goes and a file that
  // arrived in it meanwhile keeps it.
  std::reverse(removals_.begin(), removals_.end());
  steps_.insert(steps_.end(), removals_.begin(), removals_.end());

  int planned = 0;
  int64_t plannedBytes = 0;
  for (const Step& step : steps_) {
    if (step.kind == StepKind::kAdopt || step.kind == StepKind::kForget) continue;
    ++planned;
    if (step.kind == StepKind::kCopy) plannedBytes += seen(other(step.target), step.path).size;
  }
  if (planned > 0) listener_.transfersPlanned(planned, plannedBytes);
  int finished = 0;
  for (const Step& step : steps_) {
    execute(step);
    if (step.kind != StepKind::kAdopt && step.kind != StepKind::kForget) {
      listener_.itemFinished(++finished, planned);
    }
  }
  result_.cloudBytes = bytesUnder(m_.cloud_);
  return result_;
}

// A file that left one side while a new one with the same inode, size and time appeared there is
// a rename: the other side is renamed too instead of sending the file again.
void FolderMirror::Pass::detectMoves(Side side, std::set<std::string>& handled) {
  const Scan& here = scanOf(side);
  const Scan& there = scanOf(other(side));
  std::map<std::tuple<dev_t, ino_t, int64_t, int64_t>, std::string> vanished;
  for (auto& [rel, entry] : m_.journal_) {
    const ItemState& was = journalSide(entry, side);
    if (!was.exists || was.isFolder || handled.count(rel) || failing_.count(rel)) continue;
    if (!here.covers(rel) || !there.covers(rel) || seen(side, rel).exists) continue;
    if (!seen(other(side), rel).sameAs(journalSide(entry, other(side)))) continue;
    vanished[{was.device, was.inode, was.size, was.mtimeNs}] = rel;
  }
  if (vanished.empty()) return;
  for (const auto& [rel, state] : here.items) {
    if (state.isFolder || m_.journal_.count(rel) || seen(other(side), rel).exists) continue;
    if (handled.count(rel) || failing_.count(rel)) continue;
    auto match = vanished.find({state.device, state.inode, state.size, state.mtimeNs});
    if (match == vanished.end()) continue;
    steps_.push_back({StepKind::kMove, match->second, rel, other(side)});
    handled.insert(match->second);
    handled.insert(rel);
    vanished.erase(match);
  }
}

void FolderMirror::Pass::decide(const std::string& rel) {
  if (!local_.covers(rel) || !cloud_.covers(rel)) return;
  const ItemState l = seen(Side::kLocal, rel), c = seen(Side::kCloud, rel);
  auto entry = m_.journal_.find(rel);
  const bool known = entry != m_.journal_.end();
  const bool localChanged = known ? !l.sameAs(entry->second.local) : l.exists;
  const bool cloudChanged = known ? !c.sameAs(entry->second.cloud) : c.exists;
  if (!localChanged && !cloudChanged) {
    if (!l.exists && !c.exists && known)
      steps_.push_back({StepKind::kForget, rel, "", Side::kLocal});
    return;
  }
  // One side changed: it goes across. Both changed: an item on one side only wins over its
  // removal on the other, two equal files are taken as they are, two different ones conflict.
  Side from = Side::kLocal;
  if (localChanged && cloudChanged) {
    if (!l.exists && !c.exists) {
      steps_.push_back({StepKind::kForget, rel, "", Side::kLocal});
      return;
    }
    if (l.exists && c.exists) {
      if (l.isFolder && c.isFolder) {
        steps_.push_back({StepKind::kAdopt, rel, "", Side::kLocal});
      } else if (!l.isFolder && !c.isFolder && l.size == c.size &&
                 sameContent(m_.local_ / rel, m_.cloud_ / rel)) {
        steps_.push_back({StepKind::kAdopt, rel, "", Side::kLocal});
      } else {
        steps_.push_back({StepKind::kConflict, rel, "", Side::kLocal});
      }
      return;
    }
    from = l.exists ? Side::kLocal : Side::kCloud;
  } else {
    from = localChanged ? Side::kLocal : Side::kCloud;
  }
  const ItemState source = from == Side::kLocal ? l : c;
  const ItemState target = from == Side::kLocal ? c : l;
  if (!source.exists) {
    removals_.push_back({StepKind::kRemove, rel, "", other(from)});
  } else if (target.exists && target.isFolder != source.isFolder) {
    // A file became a folder or the reverse: handled as a conflict, which keeps both.
    steps_.push_back({StepKind::kConflict, rel, "", Side::kLocal});
  } else if (source.isFolder) {
    steps_.push_back(
        {target.exists ? StepKind::kAdopt : StepKind::kMakeFolder, rel, "", other(from)});
  } else {
    steps_.push_back({StepKind::kCopy, rel, "", other(from)});
  }
}

void FolderMirror::Pass::execute(const Step& step) {
  switch (step.kind) {
    case StepKind::kAdopt:
      record(step.path);
      return;
    case StepKind::kForget:
      m_.journal_.erase(step.path);
      return;
    case StepKind::kConflict:
      conflict(step.path);
      return;
    case StepKind::kCopy:
      copy(other(step.target), step.path, step.path);
      return;
    case StepKind::kMakeFolder: {
      const fs::path at = root(step.target) / step.path;
      const int error = makeParents(root(step.target), step.path);
      if (error == 0 && (::mkdir(at.c_str(), 0755) == 0 || errno == EEXIST) &&
          stateAt(at).isFolder) {
        record(step.path);
        report(MirrorOperation::Kind::kCreate, step.target, step.path, /*folder=*/true);
      } else {
        fail(errorFor(error != 0 ? error : errno, step.path, step.target == Side::kLocal,
                      /*writing=*/true));
      }
      return;
    }
    case StepKind::kMove: {
      const Side target = step.target;
      auto entry = m_.journal_.find(step.path);
      if (entry == m_.journal_.end()) return;
      const ItemState expected = journalSide(entry->second, target);
      const fs::path from = root(target) / step.path, to = root(target) / step.to;
      if (!stateAt(from).sameAs(expected)) return;  // changed since the scan: the next pass sees it
      const int error = makeParents(root(target), step.to);
      if (error != 0 || renameNoReplace(from, to) != 0) return;
      m_.journal_.erase(step.path);
      record(step.to);
      report(MirrorOperation::Kind::kMove, target, step.path, /*folder=*/false, step.to);
      return;
    }
    case StepKind::kRemove: {
      const ItemState expected = seen(step.target, step.path);
      if (expected.isFolder) {
        // A folder that was brought back on the other side meanwhile (a file arrived in it)
        // stays; one that still holds something is left for a later pass.
        if (seen(other(step.target), step.path).exists ||
            stateAt(root(other(step.target)) / step.path).exists) {
          record(step.path);
          return;
        }
        if (::rmdir((root(step.target) / step.path).c_str()) == 0) {
          m_.journal_.erase(step.path);
          report(MirrorOperation::Kind::kDelete, step.target, step.path, /*folder=*/true);
        }
        return;
      }
      if (remove(step.target, step.path, expected)) {
        m_.journal_.erase(step.path);
        report(MirrorOperation::Kind::kDelete, step.target, step.path, /*folder=*/false);
      }
      return;
    }
  }
}

// Copies the file `rel` of side `from` to `targetRel` on the other side.
bool FolderMirror::Pass::copy(Side from, const std::string& rel, const std::string& targetRel) {
  const Side target = other(from);
  const bool toLocal = target == Side::kLocal;
  const ItemState source = stateAt(root(from) / rel);
  const ItemState expected = stateAt(root(target) / targetRel);
  if (!source.exists || source.isFolder) return false;
  if (expected.exists && expected.isFolder) return false;
  if (target == Side::kCloud) {
    const int64_t after = cloudBytes_ - (expected.exists ? expected.size : 0) + source.size;
    if (after > quota_) {
      result_.quotaExceeded = true;
      return false;
    }
  }
  if ((from == Side::kLocal && heldForWriting(source)) ||
      (toLocal && expected.exists && heldForWriting(expected))) {
    fail({rel, "local_err", "file_locked", true});
    return false;
  }
  Fd in(openBeneath(root(from), rel, O_RDONLY));
  if (!in.valid()) {
    if (errno != ENOENT) fail(errorFor(errno, rel, from == Side::kLocal, /*writing=*/false));
    return false;
  }
  struct stat opened {};
  if (::fstat(in.get(), &opened) != 0 || !stateFrom(opened).sameAs(source)) return false;
  if (int error = makeParents(root(target), targetRel); error != 0) {
    fail(errorFor(error, targetRel, toLocal, /*writing=*/true));
    return false;
  }
  const fs::path scratch = scratchBeside(root(target), targetRel, "");
  const fs::path part = scratch.string() + kPartSuffix;
  ItemState copied;  // the copy as written, which keeps its inode when it is put in place
  {
    const std::string partRel =
        (parentOf(targetRel).empty() ? "" : parentOf(targetRel) + "/") + part.filename().string();
    Fd out(openBeneath(root(target), partRel, O_WRONLY | O_CREAT | O_EXCL, opened.st_mode & 07777));
    if (!out.valid()) {
      fail(errorFor(errno, targetRel, toLocal, /*writing=*/true));
      return false;
    }
    std::vector<char> buffer(kChunkBytes);
    int64_t done = 0;
    while (true) {
      const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
      if (got < 0 && errno == EINTR) continue;
      int error = got < 0 ? errno : 0;
      for (ssize_t put = 0; error == 0 && put < got;) {
        const ssize_t wrote = ::write(out.get(), buffer.data() + put, got - put);
        if (wrote < 0 && errno != EINTR) error = errno;
        if (wrote > 0) put += wrote;
      }
      if (error != 0) {
        ::unlink(part.c_str());
        fail(errorFor(error, targetRel, got < 0 ? from == Side::kLocal : toLocal, got >= 0));
        return false;
      }
      if (got == 0) break;
      done += got;
      listener_.copying(rel, done, source.size);
    }
    const timespec times[2] = {opened.st_atim, opened.st_mtim};
    ::futimens(out.get(), times);
    struct stat written {};
    if (::fstat(out.get(), &written) == 0) copied = stateFrom(written);
  }
  // The source must still be the file the copy began with, under the same name: one written to
  // or renamed meanwhile is copied on a later pass, as it is then.
  struct stat after {};
  if (::fstat(in.get(), &after) != 0 || !stateFrom(after).sameAs(source) ||
      !stateAt(root(from) / rel).sameAs(source)) {
    ::unlink(part.c_str());
    return false;
  }
  const int64_t replaced = expected.exists ? expected.size : 0;
  if (install(part, target, targetRel, expected) != 0) {
    ::unlink(part.c_str());
    return false;
  }
  if (target == Side::kCloud) cloudBytes_ += source.size - replaced;
  listener_.installed(targetRel);
  if (rel == targetRel && copied.exists) {
    // Noted as the pass made them, not as they are now: a version written on either side once
    // the copy is in place is a change for the next pass, not taken as in step.
    m_.journal_[rel] =
        from == Side::kLocal ? JournalEntry{source, copied} : JournalEntry{copied, source};
  } else {
    record(targetRel);
    if (rel != targetRel) record(rel);
  }
  report(expected.exists ? MirrorOperation::Kind::kOverwrite : MirrorOperation::Kind::kCreate,
         target, targetRel, /*folder=*/false);
  return true;
}

// Puts `scratch` in place of `rel` on `target`, where the pass expects `expected`, and answers 0.
// An item that is no longer that one (changed or created meanwhile) is kept, the new file takes a
// conflicted-copy name beside it, which a later pass sends across, and the answer is EEXIST.
int FolderMirror::Pass::install(const fs::path& scratch, Side target, const std::string& rel,
                                const ItemState& expected) {
  const fs::path at = root(target) / rel;
  // Back under its name, or under a conflicted-copy name when that is taken.
  auto keep = [&](const fs::path& file) {
    if (renameNoReplace(file, at) != 0) renameNoReplace(file, root(target) / conflictedName(rel));
  };
  auto placeAsCopy = [&] {
    const int error = renameNoReplace(scratch, root(target) / conflictedName(rel));
    return error == 0 ? EEXIST : error;
  };
  if (expected.exists) {
    const fs::path aside = scratchBeside(root(target), rel, kAsideMark);
    if (::rename(at.c_str(), aside.c_str()) == 0) {
      if (!stateAt(aside).sameAs(expected)) {
        keep(aside);
        return placeAsCopy();
      }
      if (renameNoReplace(scratch, at) != 0) {
        keep(aside);
        return placeAsCopy();
      }
      ::unlink(aside.c_str());
      return 0;
    }
    if (errno != ENOENT) return errno;
    // Removed meanwhile: the new version takes its place.
  }
  const int error = renameNoReplace(scratch, at);
  return error == EEXIST ? placeAsCopy() : error;
}

// Removes the file `rel` from `side` if it is still `expected`: a file removed from the cloud
// goes to the archive; one changed meanwhile stays, and the next pass sends it back.
bool FolderMirror::Pass::remove(Side side, const std::string& rel, const ItemState& expected) {
  if (side == Side::kLocal && heldForWriting(expected)) {
    fail({rel, "local_err", "file_locked", true});
    return false;
  }
  const fs::path at = root(side) / rel;
  const fs::path aside = scratchBeside(root(side), rel, kAsideMark);
  if (::rename(at.c_str(), aside.c_str()) != 0) return errno == ENOENT;
  if (!stateAt(aside).sameAs(expected)) {
    if (renameNoReplace(aside, at) != 0) renameNoReplace(aside, root(side) / conflictedName(rel));
    return false;
  }
  if (side == Side::kLocal) return ::unlink(aside.c_str()) == 0;
  fs::path archived = m_.archive_ / rel;
  std::error_code ignored;
  fs::create_directories(archived.parent_path(), ignored);
  for (int n = 2; renameNoReplace(aside, archived) == EEXIST; ++n) {
    archived = m_.archive_ / (rel + " (" + std::to_string(n) + ")");
  }
  return !stateAt(aside).exists;
}

// Both sides changed `rel` differently: the local version moves to a conflicted-copy name on
// both sides and the cloud's version takes the name.
void FolderMirror::Pass::conflict(const std::string& rel) {
  const ItemState l = seen(Side::kLocal, rel);
  const std::string copyName = conflictedName(rel);
  if (!stateAt(m_.local_ / rel).sameAs(l)) return;  // changed again since the scan
  if (renameNoReplace(m_.local_ / rel, m_.local_ / copyName) != 0) return;
  report(MirrorOperation::Kind::kMove, Side::kLocal, rel, l.isFolder, copyName);
  if (!l.isFolder) copy(Side::kLocal, copyName, copyName);
  if (seen(Side::kCloud, rel).isFolder) {
    if (::mkdir((m_.local_ / rel).c_str(), 0755) == 0) {
      report(MirrorOperation::Kind::kCreate, Side::kLocal, rel, /*folder=*/true);
    }
    record(rel);
  } else {
    copy(Side::kCloud, rel, rel);
  }
}

std::string FolderMirror::Pass::conflictedName(const std::string& rel) {
  const std::string parent = parentOf(rel), name = nameOf(rel);
  const size_t dot = name.rfind('.');
  const bool hasExtension = dot != std::string::npos && dot != 0;
  const std::string stem = hasExtension ? name.substr(0, dot) : name;
  const std::string extension = hasExtension ? name.substr(dot) : "";
  for (int n = 1;; ++n) {
    const std::string label =
        n == 1 ? " (conflicted copy)" : " (conflicted copy " + std::to_string(n) + ")";
    // A long name gives up the end of its stem (and of a long extension) to stay a legal name.
    const std::string tail = cutName(extension, kMaxName / 2);
    const std::string kept = cutName(stem, kMaxName - label.size() - tail.size());
    const std::string candidate = (parent.empty() ? "" : parent + "/") + kept + label + tail;
    if (m_.journal_.count(candidate) || stateAt(m_.local_ / candidate).exists ||
        stateAt(m_.cloud_ / candidate).exists) {
      continue;
    }
    return candidate;
  }
}

MirrorPassResult FolderMirror::runPass(int64_t quotaBytes,
                                       const std::map<std::string, MirrorItemError>& failing,
                                       MirrorListener& listener) {
  Pass pass(*this, quotaBytes, failing, listener);
  return pass.run();
}

}  // namespace filespanel::standin
