/*
 * Turns incoming engine messages into parsed requests, builds the XML documents that go back, and
 * converts between file paths and the addresses the panel handles. A request's type, request id
 * and cloud id are read once at parsing and echoed by its response, while a status notification
 * carries a cloud id but no request id. Both kinds of document go through one builder, so fields
 * and item errors are laid out alike. The address functions mirror each other: the decoding side
 * accepts only the prefixes that the encoding side writes. Nothing here keeps state between calls.
 */
#include "engine_wire.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "log_format.h"
#include "percent_decode.h"

namespace filespanel::standin::wire {

namespace fs = std::filesystem;

std::string utf8(const std::u16string& text) { return toDisplayUtf8(text); }
std::u16string number(int64_t value) { return fromUtf8(std::to_string(value)); }

// A missing element reads as an empty string, because pugixml lets lookups continue on a null
// node. Callers therefore can't tell an absent field from an empty one.
std::u16string Request::field(const char* name) const {
  return fromUtf8(doc.child("message").child(name).text().get());
}

std::unique_ptr<Request> parseRequest(const OutgoingMessage& message) {
  if (message.targetId != kEngineId) return nullptr;
  auto request = std::make_unique<Request>();
  request->type = message.name;
  for (const auto& [in, out] :
       {std::pair<std::u16string, std::u16string>{u"sync.in.request.", u"sync.out.response."},
        {u"fsui.in.request.", u"fsui.out.response."}}) {
    // Swaps the prefix and keeps the rest: "sync.in.request.app.ping" becomes
    // "sync.out.response.app.ping". A name with neither prefix leaves the response type empty,
    // which the check below turns into a null result.
    if (message.name.rfind(in, 0) == 0)
      request->responseType = out + message.name.substr(in.size());
  }
  if (request->responseType.empty() || !request->doc.load_string(utf8(message.data).c_str()) ||
      !request->doc.child("message")) {
    return nullptr;
  }
  request->cloudId = request->field("cloudid");
  request->requestId = request->field("requestid");
  return request;
}

std::u16string serialize(const pugi::xml_document& doc) {
  struct Writer : pugi::xml_writer {
    std::string out;
    // pugixml may hand over the output in several pieces, so each one is appended rather than
    // assigned.
    void write(const void* data, size_t size) override {
      out.append(static_cast<const char*>(data), size);
    }
  } writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
  return fromUtf8(writer.out);
}

void appendText(pugi::xml_node parent, const std::u16string& name, const std::u16string& text) {
  // The text is set raw; pugixml escapes characters such as "<" and "&" when the document is
  // saved, so escaping it beforehand would double it.
  parent.append_child(utf8(name).c_str()).text().set(utf8(text).c_str());
}

void appendErrors(pugi::xml_node message, const std::vector<EngineItemError>& items) {
  // Without errors there is no "errors" element at all, not an empty one.
  if (items.empty()) return;
  pugi::xml_node errors = message.append_child("errors");
  for (const EngineItemError& e : items) {
    pugi::xml_node error = errors.append_child("error");
    error.append_attribute("path") = e.path.c_str();
    error.append_attribute("type") = e.type.c_str();
    error.append_attribute("code") = e.code.c_str();
    error.append_attribute("isfilelocal") = e.isLocal ? "true" : "false";
  }
}

std::u16string fieldsDocument(const Fields& fields, const std::vector<EngineItemError>& errors) {
  pugi::xml_document doc;
  pugi::xml_node message = doc.append_child("message");
  for (const auto& [field, text] : fields) appendText(message, field, text);
  appendErrors(message, errors);
  return serialize(doc);
}

std::u16string responseDocument(const Request& request, const std::u16string& status,
                                const Fields& extra, const std::vector<EngineItemError>& errors) {
  Fields fields{{u"type", request.responseType},
                {u"requestid", request.requestId},
                {u"cloudid", request.cloudId},
                {u"status", status}};
  // Extra fields follow the four fixed ones and are not merged with them: a repeated name gives a
  // second element, and a reader that takes the first match still sees the fixed value.
  fields.insert(fields.end(), extra.begin(), extra.end());
  return fieldsDocument(fields, errors);
}

std::u16string statusDocument(const std::u16string& cloudId, const std::u16string& major,
                              const std::u16string& minor,
                              const std::vector<EngineItemError>& errors) {
  return fieldsDocument({{u"type", u"sync.out.notify.job.status"},
                         {u"cloudid", cloudId},
                         {u"majorstate", major},
                         {u"minorstate", minor}},
                        errors);
}

IncomingMessage engineMessage(const std::u16string& name, const std::u16string& data) {
  IncomingMessage incoming;
  incoming.sourceId = kEngineId;
  incoming.name = name;
  incoming.data = data;
  return incoming;
}

bool usableCloudId(const std::u16string& id) {
  // A GUID in braces has 38 characters, so it fits well within the limit.
  if (id.empty() || id.size() > 64) return false;
  for (char16_t c : id) {
    // Neither "." nor "/" is accepted, so an id can't be ".." or span several folders when it is
    // used as a folder name.
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'{' || c == u'}';
    if (!ok) return false;
  }
  return true;
}

bool insidePath(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    // A NUL would end the name early in system calls that take C strings, so the path checked here
    // would differ from the path opened.
    if (name == "." || name == ".." || name.find('\0') != std::string::npos) return false;
    // Only the last name may be empty: "a/" passes and so does "", but "/a" and "a//b" fail.
    if (name.empty() && end != path.size()) return false;
    start = end + 1;
  }
  return true;
}

std::string withoutLeadingSlashes(std::string path) {
  // For a path of slashes alone the search finds nothing, and erasing up to npos empties the
  // string.
  path.erase(0, path.find_first_not_of('/'));
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path;
}

// Compares whole names, not text, so "/a/b" lies inside "/a" but "/a/bc" does not lie inside
// "/a/b". An empty path has no names that could differ, so it counts as containing the other one
// and the answer is true.
bool nested(const fs::path& a, const fs::path& b) {
  std::error_code ignored;
  const fs::path x = fs::weakly_canonical(a, ignored), y = fs::weakly_canonical(b, ignored);
  auto within = [](const fs::path& inner, const fs::path& outer) {
    auto o = outer.begin(), i = inner.begin();
    for (; o != outer.end() && i != inner.end(); ++o, ++i) {
      if (o->empty()) break;  // a trailing separator
      if (*o != *i) return false;
    }
    return o == outer.end() || o->empty();
  };
  return within(x, y) || within(y, x);
}

std::string percentEncode(const std::string& text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  // The byte must be unsigned: a negative char is not valid for isalnum and would give a wrong
  // index into the hex digits. UTF-8 is encoded byte by byte, so "é" (C3 A9) becomes "%C3%A9".
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

fs::path dataFolder(const std::string& name) {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && *data != '\0') return fs::path(data) / "filespanel-standin" / name;
  const char* home = std::getenv("HOME");
  // Without a usable home folder the state goes under the system's temporary folder. A variable
  // set to an empty string counts as unset.
  const fs::path base = home != nullptr && *home != '\0' ? fs::path(home) / ".local/share"
                                                         : fs::temp_directory_path();
  return base / "filespanel-standin" / name;
}

std::string fileUrl(const fs::path& path) { return "file://" + percentEncode(path.string()); }

namespace {

std::string viewUrl(const CloudView& view, const char* section, const std::u16string& cloudId,
                    const std::string& relative) {
  // A "?" in a name is written as "%3F", so the first literal "?" starts the query;
  // pathInCloudFolder relies on this.
  return view.origin + section + percentEncode(utf8(cloudId)) + "/" + percentEncode(relative) +
         "?token=" + view.token;
}

}  // namespace

std::string cloudUrl(const CloudView& view, const std::u16string& cloudId,
                     const std::string& relative) {
  return viewUrl(view, "/cloud/", cloudId, relative);
}

std::string archiveUrl(const CloudView& view, const std::u16string& cloudId,
                       const std::string& relative) {
  return viewUrl(view, "/archive/", cloudId, relative);
}

std::string cloudAddress(const CloudView& view, const std::u16string& cloudId,
                         const fs::path& cloudFolder, const std::string& relative) {
  if (!view.origin.empty()) return cloudUrl(view, cloudId, relative);
  // Joining an empty path would add a trailing slash to the folder's address, so the folder itself
  // is handled apart.
  return fileUrl(relative.empty() ? cloudFolder : cloudFolder / relative);
}

std::string archiveAddress(const CloudView& view, const std::u16string& cloudId,
                           const fs::path& archiveFolder) {
  if (!view.origin.empty()) return archiveUrl(view, cloudId, "");
  return fileUrl(archiveFolder);
}

bool pathInCloudFolder(const std::string& encodedUrl, const fs::path& cloudFolder,
                       const std::u16string& cloudId, const CloudView& view,
                       std::string& relative) {
  // This removes the panel's extra layer of encoding; the address's own layer stays until the
  // branches below. That is why the web prefix is compared in encoded form and the file prefix
  // only after a second decoding.
  const std::string url = percentDecode(encodedUrl);
  std::string path;
  const std::string filePrefix = "file://" + cloudFolder.string();
  const std::string webPrefix = view.origin + "/cloud/" + percentEncode(utf8(cloudId));
  if (url.rfind("file://", 0) == 0) {
    path = percentDecode(url);
    if (path.rfind(filePrefix, 0) != 0) return false;
    path.erase(0, filePrefix.size());
  } else if (!view.origin.empty() && url.rfind(webPrefix, 0) == 0) {
    // The query (the page's token, the browser parameters) is no part of the path; a "?" in a
    // name arrives encoded, so the first one starts the query.
    path = url.substr(webPrefix.size());
    // The query is cut before decoding: "/a%3Fb?token=x" gives "/a?b", whereas decoding first
    // would cut the name to "/a".
    path = percentDecode(path.substr(0, path.find('?')));
  } else {
    return false;
  }
  if (!path.empty() && path.front() != '/') return false;  // another folder with the same start
  relative = withoutLeadingSlashes(path);
  // Checked on the fully decoded path, since "%2E%2E" only shows as ".." by then. `relative` is
  // already written when this fails, so callers must not use it after a false answer.
  return insidePath(relative);
}

}  // namespace filespanel::standin::wire
