// A random identifier in registry form ("{XXXXXXXX-XXXX-4XXX-YXXX-XXXXXXXXXXXX}", upper case),
// for the instance ids the live host hands out.
#pragma once

#include <string>

namespace filespanel::livehost {

std::u16string randomGuidText();

}  // namespace filespanel::livehost
