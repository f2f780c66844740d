/*
 * Produces a repeatable stream of peer messages and drives it through processMessage while
 * measuring time and memory. The running count sent_ decides both the kind of each message and
 * which cloud it names, while the seeded generator only fills in the words. The soak takes its
 * warm-up and its measured messages from the same peer, so the count runs on and fresh ids do not
 * repeat between the two.
 */
#include "hostile_peer.h"

#include <fstream>
#include <iterator>
#include <string>

// Weak, as in the recording host: a binary that never soaks links without the plug-in.
#pragma weak processMessage

namespace filespanel::testing {
namespace {

// Must match the branches in next(): kinds 0 to 5 come from its table, 6 to 17 from the switch and
// 18 from the default. Sharing no factor with kKnownCloudEvery, it lets every kind meet the known
// cloud within 19 * 4 = 76 deliveries.
constexpr size_t kKinds = 19;

// The text goes in unescaped. Generated words and ids hold only letters, digits and hyphens, but a
// known cloud id containing markup characters would change the message's structure.
std::u16string element(const char16_t* name, const std::u16string& text) {
  return u"<" + std::u16string(name) + u">" + text + u"</" + name + u">";
}

std::u16string engineMessage(const std::u16string& body) {
  return u"<message>" + body + u"</message>";
}

}  // namespace

HostilePeer::HostilePeer(uint64_t seed, std::u16string knownCloud, uint64_t longIdEvery)
    : random_(seed), knownCloud_(std::move(knownCloud)), longIdEvery_(longIdEvery) {}

size_t HostilePeer::kinds() { return kKinds; }

std::u16string HostilePeer::word() {
  std::uniform_int_distribution<int> length(1, 12);
  std::uniform_int_distribution<int> letter(0, 25);
  std::u16string text(static_cast<size_t>(length(random_)), u'a');
  for (char16_t& c : text) c = static_cast<char16_t>(u'a' + letter(random_));
  return text;
}

std::u16string HostilePeer::freshId() {
  // next() has already raised sent_, so the count starts at 1 here and an interval of 0 turns long
  // ids off. With 97, the 97th delivery gets a long id, but the 194th (n = 193, 193 % 4 = 1) names
  // the known cloud and never comes here.
  if (longIdEvery_ != 0 && sent_ % longIdEvery_ == 0) {
    std::u16string id(kLongIdUnits, u'L');
    // Distinct from every other long id: the count is written at its front.
    const std::string count = std::to_string(sent_);
    // The filler L ends the number, so 97 and 970 cannot yield the same id.
    for (size_t i = 0; i < count.size(); ++i) id[i] = static_cast<char16_t>(count[i]);
    return id;
  }
  const std::string count = std::to_string(sent_);
  return u"stray-" + std::u16string(count.begin(), count.end()) + u"-" + word();
}

Delivery HostilePeer::next() {
  const uint64_t n = sent_++;
  const bool known = !knownCloud_.empty() && n % kKnownCloudEvery == 1;
  const std::u16string cloud = known ? knownCloud_ : freshId();
  lastCloudId_ = cloud;
  const std::u16string id = element(u"cloudid", cloud);
  const auto status = [this] { return element(u"status", word()); };
  Delivery d;
  d.kind = u"CmdCtr";
  d.sourceId = u"DRFW";
  const size_t kind = n % kKinds;
  // The engine's messages whose body is the cloud and a status word.
  static constexpr const char16_t* kCloudAndStatus[] = {
      u"sync.out.response.job.getstatus", u"sync.out.response.job.destroy",
      u"sync.out.response.job.restart",   u"fsui.out.response.favorite.create",
      u"sync.out.response.job.enable",    u"sync.out.response.job.disable"};
  // The table index is the kind, so adding an entry here means renumbering the cases below and
  // raising kKinds.
  if (kind < std::size(kCloudAndStatus)) {
    d.name = kCloudAndStatus[kind];
    d.data = engineMessage(element(u"type", d.name) + id + status());
    return d;
  }
  switch (kind) {
    case 6:
      d.name = u"sync.out.notify.job.status";
      d.data = engineMessage(id + element(u"majorstate", word()) + element(u"minorstate", word()) +
                             status());
      break;
    case 7:
      d.name = u"sync.out.notify.job.quota";
      d.data = engineMessage(id + element(u"total", word()) + element(u"used", word()));
      break;
    case 8:
      d.name = u"sync.out.notify.job.progress";
      d.data = engineMessage(id + element(u"items", word()) + element(u"total", word()) +
                             element(u"timeleft", word()));
      break;
    case 9:
      d.name = u"sync.out.notify.job.fileevent";
      d.data = engineMessage(id + u"<events><event stage=\"after\" operation=\"" + word() +
                             u"\" path=\"/" + word() + u"\" to=\"/" + word() +
                             u"\" side=\"local\"/></events>");
      break;
    case 10:
      d.name = u"sync.out.response.job.create";
      d.data = engineMessage(element(u"requestid", word()) + id + status());
      break;
    case 11:
      // Words have no scheme, so the address is refused rather than opened.
      d.name = u"sync.out.response.job.geturl";
      d.data = engineMessage(id + element(u"status", u"success") + element(u"url", word()) +
                             element(u"targetclientid", word()));
      break;
    case 12:
      d.name = u"sync.out.notify.job.menuselected";
      d.data = engineMessage(id + element(u"path", u"/" + word()) + element(u"action", word()));
      break;
    case 13:
      d.name = u"sync.out.response.auth.grant";
      // The cloud id travels as the bucket id here, with no cloudid element; the observer answer
      // below likewise carries it only as observerid.
      d.data = engineMessage(status() + element(u"bucketid", cloud));
      break;
    case 14:
      d.name = u"sync.out.response.observer.create";
      d.data = engineMessage(element(u"observerid", cloud));
      break;
    case 15:
    case 16: {
      // Another product asks about a cloud, or to switch it with a word that is neither on nor
      // off (a stranger's cloud is refused before its word is read).
      const bool set = kind == 15;
      d.sourceId = u"Product_" + word();
      d.name =
          set ? u"hubc.files.setFilesSyncStatusRequest" : u"hubc.files.getFilesSyncStatusRequest";
      d.data = u"<request>" + element(u"request-id", word()) + element(u"cloud-id", cloud) +
               (set ? element(u"sync", u"status") : u"") + u"</request>";
      break;
    }
    case 17:
      d.name = word() + u"." + word();
      d.data = engineMessage(id);
      break;
    default:
      d.name = u"sync.out.response.app.ping";
      d.data = engineMessage(status());
      break;
  }
  return d;
}

// processMessage is a weak symbol, so this may run only in a binary that links the plug-in. With a
// count of 0 the longest time stays zero.
SoakFigures soak(HostilePeer& peer, uint64_t count) {
  const auto deliverOne = [](const Delivery& d) {
    // The record is given pointers into d, which therefore has to outlive the processMessage call.
    HostMessage record = hostRecord(d.name.c_str(), d.data.c_str(), u"");
    record.kind = d.kind.c_str();
    record.sourceId = d.sourceId.c_str();
    ReleaseStringFn release = nullptr;
    const char16_t* reply = processMessage(&record, &release);
    // Replies go back through the function the plug-in supplied; unreleased ones would show up as
    // memory growth.
    if (release != nullptr) release(reply);
  };
  // Any 19 deliveries in a row cover every kind, so memory that a kind allocates on first use is
  // already in the starting figure.
  for (size_t i = 0; i < HostilePeer::kinds(); ++i) deliverOne(peer.next());
  SoakFigures figures;
  figures.rssBeforeKb = residentKilobytes();
  for (uint64_t i = 0; i < count; ++i) {
    const Delivery d = peer.next();
    // The clock starts after the message is built, so generating a 32000-unit id is not counted,
    // while releasing the reply is.
    const auto start = std::chrono::steady_clock::now();
    deliverOne(d);
    const auto held = std::chrono::steady_clock::now() - start;
    if (held > figures.longest) figures.longest = held;
  }
  figures.deliveries = count;
  figures.rssAfterKb = residentKilobytes();
  return figures;
}

size_t residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the six characters of the label; stoul then passes over the blanks and stops at the
    // unit, so "VmRSS:  5120 kB" gives 5120.
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  }
  return 0;
}

}  // namespace filespanel::testing
