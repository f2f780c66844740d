#include "expected_texts.h"

#include <algorithm>

#include "localization_peer.h"
#include "log_format.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

using standin::fromUtf8;
using standin::toDisplayUtf8;

constexpr const char* kKeys[] = {
    "QuotaText",
    "PercentageText",
    "SyncingStatusText",
    "StatusBarSyncingText",
    "StatusBarSyncingText_One",
    "StatusBarSyncingTimeLeftText",
    "StatusBarSyncingTimeLeftText_One",
    "BytesText",
    "KBText",
    "MBText",
    "GBText",
    "TBText",
    "SecondText",
    "SecondText_One",
    "MinuteText",
    "MinuteText_One",
    "HourText",
    "HourText_One",
    "DecimalSeperator",
};
constexpr const char16_t* kPrefix = u"$$$/FilesPanel/";

void replaceAll(std::u16string& text, const std::u16string& marker, const std::u16string& by) {
  for (size_t at = text.find(marker); at != std::u16string::npos;
       at = text.find(marker, at + by.size())) {
    text.replace(at, marker.size(), by);
  }
}

std::u16string number(int64_t value) { return fromUtf8(std::to_string(value)); }

bool holdsMarker(const std::u16string& text) { return text.find(u"@#") != std::u16string::npos; }

}  // namespace

ExpectedTexts::ExpectedTexts(const std::filesystem::path& appletDirectory) {
  // Asked as the plug-in asks the container's extension, so a key the dictionary lacks reads as
  // it would there: the key itself.
  std::u16string request =
      u"<localize><path>" +
      escapeXml(fromUtf8((appletDirectory / "resource" / "Dictionary").string())) +
      u"</path><localizeData>";
  for (const char* key : kKeys)
    request += u"<data>" + std::u16string(kPrefix) + fromUtf8(key) + u"</data>";
  request += u"</localizeData></localize>";
  standin::OutgoingMessage message;
  message.kind = u"Applet";
  message.targetId = u"LocManager_CoreExt";
  message.targetVersion = u"1.0";
  message.name = u"LocalizeData";
  message.data = request;
  standin::LocalizationPeer localization;
  pugi::xml_document reply;
  if (!parseXml(localization.answer(message).value_or(u""), reply)) return;
  for (pugi::xml_node data : reply.child("localizedData").children("data")) {
    std::string key = data.attribute("toLocalize").value();
    key = key.substr(key.rfind('/') + 1);
    std::u16string text = fromUtf8(data.text().get());
    // An answer that is the key itself is no text: the panel keeps it empty.
    if (text == std::u16string(kPrefix) + fromUtf8(key)) text.clear();
    texts_[key] = text;
  }
}

std::u16string ExpectedTexts::text(const std::string& key) const {
  auto found = texts_.find(key);
  return found == texts_.end() ? std::u16string() : found->second;
}

std::u16string ExpectedTexts::counted(const std::string& plural, int64_t count) const {
  const std::u16string one = text(plural + "_One");
  return count == 1 && !one.empty() ? one : text(plural);
}

// Two decimals at most, cut and not rounded, none when they are zero.
std::u16string ExpectedTexts::decimal(double value) const {
  std::u16string shown = number(static_cast<int64_t>(value));
  const int64_t hundredths = static_cast<int64_t>(value * 100.0) % 100;
  if (hundredths <= 0) return shown;
  shown += text("DecimalSeperator") + number(hundredths / 10);
  if (hundredths % 10 != 0) shown += number(hundredths % 10);
  return shown;
}

std::u16string ExpectedTexts::size(int64_t bytes) const {
  std::u16string shown;
  if (bytes < 1024) {
    shown = text("BytesText");
    replaceAll(shown, u"@#<space>@#", number(bytes));
    return shown;
  }
  const char* units[] = {"KBText", "MBText", "GBText", "TBText"};
  double value = static_cast<double>(bytes);
  int unit = 0;
  for (int64_t rest = bytes / 1024; unit < 3 && rest / 1024 != 0; ++unit) rest /= 1024;
  for (int i = 0; i <= unit; ++i) value *= 0.0009765625;
  shown = text(units[unit]);
  replaceAll(shown, u"@#<space>@#", decimal(value));
  return shown;
}

// Whole seconds under a minute, whole minutes under an hour, else whole hours.
std::u16string ExpectedTexts::duration(int64_t seconds) const {
  const int64_t minutes = seconds / 60;
  std::u16string shown;
  int64_t count = seconds;
  if (minutes == 0) {
    shown = counted("SecondText", count);
  } else if (minutes / 60 != 0) {
    count = minutes / 60;
    shown = counted("HourText", count);
  } else {
    count = minutes;
    shown = counted("MinuteText", count);
  }
  replaceAll(shown, u"@#<time>@#", number(count));
  return shown;
}

std::u16string ExpectedTexts::quota(int64_t used, int64_t total) const {
  std::u16string shown = text("QuotaText");
  replaceAll(shown, u"@#<usedSpace>@#", size(used));
  replaceAll(shown, u"@#<totalSpace>@#", size(total));
  return shown;
}

std::u16string ExpectedTexts::percentage(int64_t used, int64_t total) const {
  double percent = 0;
  if (total > 0) {
    percent =
        std::clamp(static_cast<double>(used) / static_cast<double>(total) * 100.0, 0.0, 100.0);
  }
  std::u16string shown = text("PercentageText");
  replaceAll(shown, u"@#<percentage>@#", decimal(percent));
  return shown;
}

std::u16string ExpectedTexts::filledProgress(const std::string& key,
                                             const ReportedProgress& progress) const {
  std::u16string shown = counted(key, *progress.total);
  replaceAll(shown, u"@#<filesSynced>@#", number(*progress.items));
  replaceAll(shown, u"@#<totalFiles>@#", number(*progress.total));
  if (progress.secondsLeft) replaceAll(shown, u"@#<timeLeft>@#", duration(*progress.secondsLeft));
  return shown;
}

// Both counts fill the syncing text; without them, or where a marker would stay, the bar says
// only that it syncs.
std::u16string ExpectedTexts::progressMessage(const ReportedProgress& progress) const {
  if (!progress.items || !progress.total) return text("SyncingStatusText");
  const std::u16string shown = filledProgress("StatusBarSyncingText", progress);
  return shown.empty() || holdsMarker(shown) ? text("SyncingStatusText") : shown;
}

// With a time left, the line that says it; else the message again.
std::u16string ExpectedTexts::progressLine(const ReportedProgress& progress) const {
  if (!progress.items || !progress.total || !progress.secondsLeft) return progressMessage(progress);
  const std::u16string shown = filledProgress("StatusBarSyncingTimeLeftText", progress);
  return shown.empty() || holdsMarker(shown) ? progressMessage(progress) : shown;
}

}  // namespace filespanel::livehost
