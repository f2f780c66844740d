// Reads the entitlement service's cloud payload, a JSON array with one object per cloud, into
// cloud records. Only the member paths a CloudRecord names are read; everything else is ignored.
// Pure functions, no state.
#pragma once

#include <string>

#include "cloud/cloud_record.h"

namespace filespanel {

// False when the text is not JSON (comments allowed, any root). Otherwise the clouds of a
// top-level array are added to `clouds`; an id already there keeps its first record, and an
// element without an id is skipped. A root that is not an array adds nothing.
bool readCloudPayload(const std::string& utf8Json, CloudMap& clouds);

}  // namespace filespanel
