// RecordingViewUpdates: the sync features' view port with its view-state updates recorded instead
// of run; every other call goes on to the real presenter. bindTo() puts it in place of the
// presenter. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "panel_features_probe.h"

namespace filespanel {

class RecordingViewUpdates : public ViewUpdates {
 public:
  using Recorder = std::function<void(int32_t, const std::u16string&, const std::u16string&)>;

  RecordingViewUpdates(ViewUpdates& real, Recorder recorder)
      : real_(real), recorder_(std::move(recorder)) {}

  static void bindTo(testing::PanelFeaturesProbe features, Recorder recorder) {
    features.syncLinks.view.bind(
        std::make_shared<RecordingViewUpdates>(features.view, std::move(recorder)));
  }

  void updateViewState(int32_t state, const StatusFields& status,
                       const std::u16string& cloudId) override {
    recorder_(state, status.message, cloudId);
  }
  void updateQuotaTexts(const std::u16string& cloudId) override { real_.updateQuotaTexts(cloudId); }
  void refreshView(const std::u16string& cloudId) override { real_.refreshView(cloudId); }
  void hideStatusBar() override { real_.hideStatusBar(); }
  void showSyncProgress(const std::u16string& cloudId, const SyncProgressTexts& progress) override {
    real_.showSyncProgress(cloudId, progress);
  }
  void showPausedByUser() override { real_.showPausedByUser(); }
  void showResumedByUser() override { real_.showResumedByUser(); }

 private:
  ViewUpdates& real_;
  Recorder recorder_;
};

// The file-operation notifications of completed batches, handed to a function.
class FunctionFileOperationsNotifier : public FileOperationsNotifier {
 public:
  using Notify = std::function<void(const std::u16string&, const FileOperationTally&)>;
  explicit FunctionFileOperationsNotifier(Notify notify) : notify_(std::move(notify)) {}
  static void bindTo(testing::PanelFeaturesProbe features, Notify notify) {
    features.syncLinks.fileOperations.bind(
        std::make_shared<FunctionFileOperationsNotifier>(std::move(notify)));
  }
  void notifyFileOperations(const std::u16string& cloudId,
                            const FileOperationTally& operations) override {
    notify_(cloudId, operations);
  }

 private:
  Notify notify_;
};

}  // namespace filespanel
