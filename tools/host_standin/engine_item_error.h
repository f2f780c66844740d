// An item a sync job could not sync, with the type and code the engine reports for it in a
// status's error list.
#pragma once

#include <string>

namespace filespanel::standin {

struct EngineItemError {
  std::string path;
  std::string type;
  std::string code;
  bool isLocal = true;
  bool operator==(const EngineItemError&) const = default;
};

}  // namespace filespanel::standin
