#include "engine_peer.h"

#include <pugixml.hpp>

#include "log_format.h"

namespace filespanel::standin {
namespace {

constexpr const char16_t* kEngine = u"DRFW";

std::u16string childText(const pugi::xml_node& message, const char* name) {
  return fromUtf8(message.child(name).text().get());
}

std::u16string document(const std::vector<std::pair<std::u16string, std::u16string>>& fields) {
  pugi::xml_document doc;
  pugi::xml_node message = doc.append_child("message");
  for (const auto& [name, text] : fields) {
    message.append_child(toDisplayUtf8(name).c_str()).text().set(toDisplayUtf8(text).c_str());
  }
  struct Writer : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override {
      out.append(static_cast<const char*>(data), size);
    }
  } writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration);
  return fromUtf8(writer.out);
}

}  // namespace

void EnginePeer::queue(const std::u16string& name,
                       const std::vector<std::pair<std::u16string, std::u16string>>& fields) {
  IncomingMessage incoming;
  incoming.sourceId = kEngine;
  incoming.name = name;
  incoming.data = document(fields);
  queued_.push_back(std::move(incoming));
  queuedChanged_.notify_all();
}

std::optional<std::u16string> EnginePeer::answer(const OutgoingMessage& message) {
  if (message.targetId != kEngine) return std::nullopt;
  pugi::xml_document doc;
  if (!doc.load_string(toDisplayUtf8(message.data).c_str())) return std::u16string();
  const pugi::xml_node request = doc.child("message");
  const std::u16string cloud = childText(request, "cloudid");
  const std::u16string requestId = childText(request, "requestid");
  const std::u16string& type = message.name;
  const std::u16string prefix = u"sync.in.request.";
  if (type.rfind(prefix, 0) != 0) return std::u16string();
  const std::u16string responseType = u"sync.out.response." + type.substr(prefix.size());
  auto respond = [&](const std::u16string& status,
                     std::vector<std::pair<std::u16string, std::u16string>> extra = {}) {
    std::vector<std::pair<std::u16string, std::u16string>> fields{{u"type", responseType},
                                                                  {u"requestid", requestId},
                                                                  {u"cloudid", cloud},
                                                                  {u"status", status}};
    fields.insert(fields.end(), extra.begin(), extra.end());
    queue(responseType, fields);
  };

  std::lock_guard<std::mutex> lock(mutex_);
  if (type == u"sync.in.request.job.create") {
    const bool existed = jobs_.count(cloud) != 0;
    jobs_[cloud];
    respond(existed ? u"already_exists" : u"success");
  } else if (type == u"sync.in.request.job.destroy") {
    respond(jobs_.erase(cloud) != 0 ? u"success" : u"does_not_exist");
  } else if (type == u"sync.in.request.job.enable" || type == u"sync.in.request.job.disable") {
    auto job = jobs_.find(cloud);
    if (job == jobs_.end()) {
      respond(u"does_not_exist");
    } else if (type == u"sync.in.request.job.enable") {
      job->second = {u"idle", u"complete"};
      respond(u"success");
      queue(u"sync.out.notify.job.quota", {{u"cloudid", cloud},
                                           {u"total", fromUtf8(std::to_string(kTotalBytes))},
                                           {u"used", fromUtf8(std::to_string(kUsedBytes))}});
      queue(u"sync.out.notify.job.status",
            {{u"cloudid", cloud}, {u"majorstate", u"idle"}, {u"minorstate", u"complete"}});
    } else {
      job->second = {u"stopped", u"user_stop"};
      respond(u"success");
    }
  } else if (type == u"sync.in.request.job.restart") {
    respond(jobs_.count(cloud) ? u"success" : u"does_not_exist");
  } else if (type == u"sync.in.request.job.getquota") {
    respond(u"success", {{u"total", fromUtf8(std::to_string(kTotalBytes))},
                         {u"used", fromUtf8(std::to_string(kUsedBytes))}});
  } else if (type == u"sync.in.request.job.getstatus") {
    auto job = jobs_.find(cloud);
    if (job == jobs_.end()) {
      respond(u"does_not_exist");
    } else {
      respond(u"success", {{u"majorstate", job->second.major}, {u"minorstate", job->second.minor}});
    }
  } else if (type == u"sync.in.request.job.geturl") {
    respond(u"success", {{u"url", u"https://files.example.test" + childText(request, "path")}});
  } else if (type == u"sync.in.request.job.getpath") {
    respond(u"success", {{u"path", u"/"}});
  } else if (type == u"sync.in.request.observer.create") {
    respond(u"success", {{u"observerid", u"observer-" + fromUtf8(std::to_string(++observers_))}});
  } else if (type == u"sync.in.request.observer.destroy" ||
             type == u"sync.in.request.preferences.update") {
    respond(u"success");
  } else if (type == u"sync.in.request.preferences.get") {
    respond(u"success", {{u"downloaddatarate", u"max"}, {u"uploaddatarate", u"max"}});
  }
  return std::u16string();
}

bool EnginePeer::waitForMessages(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  return queuedChanged_.wait_for(lock, timeout, [this] { return !queued_.empty(); });
}

std::vector<IncomingMessage> EnginePeer::takeMessages() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<IncomingMessage> taken;
  taken.swap(queued_);
  return taken;
}

}  // namespace filespanel::standin
