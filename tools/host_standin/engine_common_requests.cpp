/*
 * Serves requests that need no sync job, from two maps held in memory: observers by id, and the
 * transfer rates. answer() reads or changes them and replies through the callback, or returns
 * false without replying; observes() consults the observer map to tell whether a user's jobs are
 * heard.
 */
#include "engine_common_requests.h"

#include <system_error>

namespace filespanel::standin {

bool EngineCommonRequests::observes(const std::u16string& userId) const {
  for (const auto& [id, user] : observers_) {
    if (user.empty() || user == userId) return true;
  }
  return false;
}

bool EngineCommonRequests::answer(const wire::Request& request, const Respond& respond,
                                  std::optional<std::u16string>& observerFor) {
  const std::u16string& type = request.type;
  if (type == u"sync.in.request.observer.create") {
    // The counter outlives forgetObservers(), so an id is not reused: once "observer-2" is
    // forgotten, the next one is "observer-3".
    const std::u16string id = u"observer-" + wire::number(++observersCreated_);
    const std::u16string user = request.field("filteruserid");
    observers_[id] = user;
    observerFor = user;
    respond(wire::kSuccess, {{u"observerid", id}});
  } else if (type == u"sync.in.request.observer.destroy") {
    respond(observers_.erase(request.field("observerid")) != 0 ? wire::kSuccess : u"does_not_exist",
            {});
  } else if (type == u"sync.in.request.preferences.get") {
    respond(wire::kSuccess, {{u"downloaddatarate", rates_[u"downloaddatarate"]},
                             {u"uploaddatarate", rates_[u"uploaddatarate"]}});
  } else if (type == u"sync.in.request.preferences.update") {
    // A field that comes back empty leaves that rate as it was.
    for (auto& [name, value] : rates_) {
      const std::u16string given = request.field(wire::utf8(name).c_str());
      if (!given.empty()) value = given;
    }
    respond(wire::kSuccess, {});
  } else if (type == u"fsui.in.request.favorite.create" ||
             type == u"fsui.in.request.customfoldericon.create") {
    // With the error_code overload a failed lookup does not throw; it counts as no folder.
    std::error_code error;
    respond(std::filesystem::is_directory(wire::utf8(request.field("path")), error)
                ? wire::kSuccess
                : u"does_not_exist",
            {});
  } else if (type == u"fsui.in.request.favorite.destroy") {
    respond(wire::kSuccess, {});
  } else {
    return false;
  }
  return true;
}

}  // namespace filespanel::standin
