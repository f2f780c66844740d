// The pieces of the engine's messages that every engine behind "DRFW" builds the same way: the
// request's fields, the response and notification documents, and the checks on the names and
// paths a request carries, so that no engine trusts a peer's text to stay inside its folders.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine_item_error.h"
#include "peer.h"

namespace filespanel::standin {

namespace wire {

using Fields = std::vector<std::pair<std::u16string, std::u16string>>;

constexpr const char16_t* kEngineId = u"DRFW";
constexpr const char16_t* kSuccess = u"success";

// A request to the engine: its type, the response type of the same name, and its document.
struct Request {
  std::u16string type, responseType, cloudId, requestId;
  pugi::xml_document doc;
  std::u16string field(const char* name) const;
};
// The request when `message` is one for the engine that parses; nothing otherwise.
std::unique_ptr<Request> parseRequest(const OutgoingMessage& message);

std::string utf8(const std::u16string& text);
std::u16string number(int64_t value);
std::u16string serialize(const pugi::xml_document& doc);
void appendText(pugi::xml_node parent, const std::u16string& name, const std::u16string& text);
void appendErrors(pugi::xml_node message, const std::vector<EngineItemError>& items);
// A "message" document holding `fields` in order, then the item errors.
std::u16string fieldsDocument(const Fields& fields,
                              const std::vector<EngineItemError>& errors = {});
// The response to `request`: its type, request id, cloud id and `status`, then `extra` and the
// item errors.
std::u16string responseDocument(const Request& request, const std::u16string& status,
                                const Fields& extra, const std::vector<EngineItemError>& errors);
// "sync.out.notify.job.status" for one cloud.
std::u16string statusDocument(const std::u16string& cloudId, const std::u16string& major,
                              const std::u16string& minor,
                              const std::vector<EngineItemError>& errors);
// An engine message from "DRFW".
IncomingMessage engineMessage(const std::u16string& name, const std::u16string& data);

// Cloud ids name folders, so only the characters of a GUID (and a few more) are taken.
bool usableCloudId(const std::u16string& id);
// A relative path with "/" between names and no empty, "." or ".." name; empty is the folder.
bool insidePath(const std::string& path);
std::string withoutLeadingSlashes(std::string path);
// True when one path is the other or lies inside it, links and dot names resolved.
bool nested(const std::filesystem::path& a, const std::filesystem::path& b);
std::string percentEncode(const std::string& text);
// The "file://" address an engine answers "geturl" with for a folder or file it can see.
std::string fileUrl(const std::filesystem::path& path);
// Where a page server shows the clouds' folders read-only, as "<origin>/cloud/<cloud id>/<path>
// ?token=<token>", and their archives as "<origin>/archive/..."; an empty origin when no server
// runs.
struct CloudView {
  std::string origin;  // "http://127.0.0.1:<port>"
  std::string token;
};
// The web address of `relative` (empty: the folder itself) in the cloud `cloudId` on `view`.
std::string cloudUrl(const CloudView& view, const std::u16string& cloudId,
                     const std::string& relative);
// The same in the cloud's archive of removed files.
std::string archiveUrl(const CloudView& view, const std::u16string& cloudId,
                       const std::string& relative);
// What an engine answers "geturl" with for `relative` in the cloud `cloudId`, whose files lie in
// `cloudFolder`: the web address while a page server shows the clouds, else the "file://" one.
std::string cloudAddress(const CloudView& view, const std::u16string& cloudId,
                         const std::filesystem::path& cloudFolder, const std::string& relative);
// The same for the cloud's archive, whose files lie in `archiveFolder`.
std::string archiveAddress(const CloudView& view, const std::u16string& cloudId,
                           const std::filesystem::path& archiveFolder);
// The path inside `cloudFolder` that a "getpath" request's address names (as the panel sends it,
// percent-encoded once more): a "file://" address inside the folder or, with a view, the web
// address `cloudUrl` gives for the cloud `cloudId`; false when it names nothing inside.
bool pathInCloudFolder(const std::string& encodedUrl, const std::filesystem::path& cloudFolder,
                       const std::u16string& cloudId, const CloudView& view, std::string& relative);
// The engines' state folders live under the user's data folder ($XDG_DATA_HOME, else
// ~/.local/share), in "filespanel-standin/<name>".
std::filesystem::path dataFolder(const std::string& name);

}  // namespace wire
}  // namespace filespanel::standin
