// What the rest of the system asks the installed-product database: the installed versions and
// build version of a product, and from them the sync engine's newest version and display name.
// Each lookup opens a read-only session and closes it again. Failures are logged through `log`
// with tag "PIMDBInterface".
#pragma once

#include <string>
#include <vector>

#include "filespanel/plugin.h"

namespace filespanel {

inline constexpr const char* kSyncEngineProductCode = "DRFW";

// 0 ("32Bit") for "WIN32", "OSX10" and "OSX" in any case; 1 ("64Bit") for any other platform.
int processorFamilyCodeForPlatform(const std::u16string& platform);

std::vector<std::u16string> getInstalledProductVersions(LogFn log, const std::string& sessionKey,
                                                        const std::string& productCode,
                                                        const std::u16string& platform);
// Empty on failure.
std::u16string getProductBuildVersion(LogFn log, const std::string& sessionKey,
                                      const std::string& productCode, const std::u16string& version,
                                      const std::u16string& platform);

// The highest installed version of the sync engine; false when none is installed.
bool getLatestSyncEngineVersion(LogFn log, std::u16string& version);
// "Tessary Sync " and the newest version's build version; false when either is missing.
bool getSyncEngineDisplayName(LogFn log, std::u16string& name);

}  // namespace filespanel
