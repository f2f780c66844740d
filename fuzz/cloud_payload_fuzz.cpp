// Feeds arbitrary bytes to the reader of the entitlement service's cloud payload, as the JSON text
// of a "plq-response" arrives, and checks what the reader promises: no cloud without an id, and a
// second read of the same text into the same list changes nothing (a known id keeps its record).
#include <cstddef>
#include <cstdint>
#include <string>

#include "cloud/cloud_payload_reader.h"

using filespanel::CloudMap;
using filespanel::readCloudPayload;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string json(reinterpret_cast<const char*>(data), size);
  CloudMap clouds;
  const bool parsed = readCloudPayload(json, clouds);
  if (!parsed && !clouds.empty()) __builtin_trap();
  for (const auto& entry : clouds) {
    if (entry.first.empty()) __builtin_trap();
  }
  const CloudMap first = clouds;
  if (readCloudPayload(json, clouds) != parsed || clouds != first) __builtin_trap();
  return 0;
}
