// The one analytics event the local store raises (when it has to recreate filesync.db) goes out
// through this callback, which the owner fills with its container client. Parameters are sent in
// the order of their names.
#pragma once

#include <functional>
#include <map>
#include <string>

namespace filespanel {

using AnalyticsEventSender = std::function<void(
    const std::u16string& eventName, const std::map<std::u16string, std::u16string>& parameters)>;

}  // namespace filespanel
