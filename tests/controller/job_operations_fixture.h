// A controller with recording ports, a sleep hook that counts the one-second rounds instead of
// sleeping, and the sync engine's authorization already granted.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "controller_fixture.h"
#include "foundation/clock.h"
#include "recording_ports.h"
#include "recording_view_updates.h"
#include "temp_home.h"

namespace filespanel {

struct ViewCall {
  int32_t state;
  std::u16string message;
  std::u16string cloud;
};

class JobOperationsTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    ports = std::make_shared<RecordingPorts>();
    ports->folderRoot = home.u16(u"folders");
    ports->bindTo(features());
    lifecycle().setAuthorized(true);
    Clock::setSleepHookForTesting([this](Milliseconds nominal) {
      std::function<void()> during;
      {
        std::lock_guard<std::mutex> lock(mutex);
        sleeps.push_back(nominal);
        during = duringSleep;
      }
      if (during) during();
    });
  }
  void TearDown() override {
    host.setOnSend(nullptr);
    Clock::setSleepHookForTesting(nullptr);
  }

  // Records the view updates instead of running them.
  void recordViewUpdates() {
    RecordingViewUpdates::bindTo(features(), [this](int32_t state, const std::u16string& message,
                                                    const std::u16string& cloud) {
      std::lock_guard<std::mutex> lock(mutex);
      viewCalls.push_back({state, message, cloud});
    });
  }
  std::vector<ViewCall> views() {
    std::lock_guard<std::mutex> lock(mutex);
    return viewCalls;
  }
  size_t sleepCount() {
    std::lock_guard<std::mutex> lock(mutex);
    return sleeps.size();
  }
  // The requests of one type that went to the sync engine, in order.
  std::vector<testing::RecordedMessage> toEngine(const std::u16string& type) {
    std::vector<testing::RecordedMessage> found;
    for (const auto& m : host.sentNamed(type)) {
      if (m.targetId == u"DRFW") found.push_back(m);
    }
    return found;
  }
  size_t engineRequests() {
    size_t n = 0;
    for (const auto& m : host.sent()) n += m.targetId == u"DRFW" ? 1 : 0;
    return n;
  }
  // The public cloud and one private cloud "p1" with its own addresses and parameters.
  void addClouds() {
    ASSERT_TRUE(cloudModel().parseCloudFeatureData(
        u"<plq-response><payload>[{\"id\":\"p1\",\"name\":\"Work\",\"private\":true,"
        u"\"features\":{\"files\":{\"sync\":{\"uri\":\"https://sync.p1\"},"
        u"\"view\":{\"uri\":\"https://view.p1\"}}},"
        u"\"parameters\":{\"quota\":\"q\",\"sharelink\":\"s\"}}]</payload></plq-response>"));
    cloudModel().updateClouds(true, true);
  }
  void operational() {
    signInAndLaunch();
    host.clear();
  }
  // The engine answers every destroy at once, from inside the send, echoing its request id.
  void engineConfirmsDestroys() {
    host.setOnSend([this](const testing::RecordedMessage& m) {
      if (m.targetId != u"DRFW" || m.name != u"sync.in.request.job.destroy") return;
      host.deliver(u"sync.out.response.job.destroy",
                   u"<message><requestid>" + valueOf(m.data, u"//requestid") +
                       u"</requestid><cloudid>" + valueOf(m.data, u"//cloudid") +
                       u"</cloudid><status>success</status></message>");
    });
  }

  testing::TempHome home;
  std::shared_ptr<RecordingPorts> ports;
  std::mutex mutex;
  std::vector<Milliseconds> sleeps;
  std::function<void()> duringSleep;
  std::vector<ViewCall> viewCalls;
};

}  // namespace filespanel
