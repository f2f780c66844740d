/*
 * Keeps values in a map keyed by application id and key, and turns the plug-in's preference
 * messages into reads and writes of that map. The constructor fills the map from the XML file;
 * after that the file is only written, so a change made to it by hand while the host runs is not
 * seen and is lost at the next save. answer() unpacks a request and goes through value() and
 * setValue(), which take the lock; the functions ending in Locked expect it to be held already.
 */
#include "file_prefs_extension.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "log_format.h"
#include "xml_text.h"

namespace filespanel::livehost {

using standin::fromUtf8;
using standin::toDisplayUtf8;

FilePrefsExtension::FilePrefsExtension(std::filesystem::path file, std::u16string localConfigPath,
                                       HostJournal& journal)
    : file_(std::move(file)), localConfigPath_(std::move(localConfigPath)), journal_(journal) {
  std::lock_guard<std::mutex> lock(mutex_);
  loadLocked();
}

// Leaves the map empty when the file does not exist. A file that parses but has no "preferences"
// root is treated like one that does not parse.
void FilePrefsExtension::loadLocked() {
  std::error_code ec;
  if (!std::filesystem::exists(file_, ec)) return;
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_file(file_.c_str());
  pugi::xml_node root = doc.child("preferences");
  if (!parsed || !root) {
    // Keep what was there for a person to look at; the extension starts empty.
    std::filesystem::path aside = file_;
    aside += ".damaged";
    std::filesystem::rename(file_, aside, ec);
    journal_.line("preferences: " + file_.string() + " cannot be read (" + parsed.description() +
                  "), moved to " + aside.string() + "; starting empty");
    return;
  }
  // Entries go in through operator[], so when the file holds the same appID and key twice, the
  // later one wins.
  for (pugi::xml_node entry : root.children("value")) {
    values_[{fromUtf8(entry.attribute("appID").value()),
             fromUtf8(entry.attribute("key").value())}] = fromUtf8(entry.text().get());
  }
}

// Writes the whole map, not just the changed entry, so the cost of one change grows with the
// number of stored values. On any failure the previous file stays in place and the temporary one
// is removed.
bool FilePrefsExtension::saveLocked() {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("preferences");
  for (const auto& [id, text] : values_) {
    pugi::xml_node entry = root.append_child("value");
    entry.append_attribute("appID").set_value(toDisplayUtf8(id.first).c_str());
    entry.append_attribute("key").set_value(toDisplayUtf8(id.second).c_str());
    entry.text().set(toDisplayUtf8(text).c_str());
  }
  std::ostringstream out;
  doc.save(out, "  ");
  const std::string bytes = out.str();

  std::filesystem::path temporary = file_;
  temporary += ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool written = fd >= 0;
  size_t done = 0;
  // write() may accept fewer bytes than asked: if 4096 of 10000 are taken, the next round
  // continues at offset 4096 with 5904 left.
  while (written && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) written = false;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // The data must be on disk before the rename; otherwise a crash could leave the new name on an
  // incomplete file.
  if (written && ::fsync(fd) != 0) written = false;
  if (fd >= 0) ::close(fd);
  if (written && std::rename(temporary.c_str(), file_.c_str()) != 0) written = false;
  if (!written) {
    std::remove(temporary.c_str());
    journal_.line("preferences: cannot write " + file_.string());
  }
  return written;
}

std::optional<std::u16string> FilePrefsExtension::value(const std::u16string& appId,
                                                        const std::u16string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = values_.find({appId, key});
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

bool FilePrefsExtension::setValue(const std::u16string& appId, const std::u16string& key,
                                  const std::u16string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The map changes before the file is written, so after a false result value() still returns the
  // new text for as long as this object lives.
  values_[{appId, key}] = value;
  return saveLocked();
}

// Takes no lock itself: value() and setValue() lock mutex_, which is not recursive, so holding it
// here would deadlock.
std::optional<std::u16string> FilePrefsExtension::answer(const standin::OutgoingMessage& message) {
  if (message.name == u"GetLocalConfigXmlPath") {
    pugi::xml_document doc;
    doc.append_child("output").text().set(toDisplayUtf8(localConfigPath_).c_str());
    return markup(doc);
  }
  pugi::xml_document doc;
  pugi::xml_node request;
  // When the payload does not parse, request stays a null node, whose children and texts read as
  // empty. "GetValue" then falls back to an empty default, and "SetValue" is refused below.
  if (parseXml(message.data, doc)) request = doc.child("k7prefs");
  const std::u16string appId = fromUtf8(request.child("appID").text().get());
  const std::u16string key = fromUtf8(request.child("key").text().get());
  if (message.name == u"GetValue") {
    std::optional<std::u16string> stored = value(appId, key);
    return stored ? *stored : fromUtf8(request.child("default").text().get());
  }
  if (message.name == u"SetValue") {
    if (!request || key.empty()) return std::u16string(u"false");
    const bool saved = setValue(appId, key, fromUtf8(request.child("value").text().get()));
    return std::u16string(saved ? u"true" : u"false");
  }
  return std::u16string();
}

}  // namespace filespanel::livehost
