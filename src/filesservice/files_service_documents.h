// The documents of the files service for other products: the response to a request (its status,
// the sync setting, the cloud and the error), and the clouds element that lists the user's clouds
// with their folders, sync settings and addresses.
#pragma once

#include <string>

#include "cloud/cloud_record.h"
#include "foundation/markup_writer.h"
#include "foundation/payload_builder.h"
#include "preferences/panel_preferences.h"

namespace filespanel {

enum class ResponseStatus { kSuccess, kFailure };

struct FilesServiceResponse {
  ResponseStatus status = ResponseStatus::kSuccess;
  std::u16string requestId;
  std::u16string sync;     // "on", "off" or empty (left out)
  std::u16string cloudId;  // left out when empty
  std::u16string errorId;  // with the message, only in a failure
  std::u16string errorMessage;
};

// The "response" document: request-id always, status, then sync and cloud-id when set, then the
// error when it is a failure.
std::u16string buildFilesServiceResponse(const FilesServiceResponse& response);

// A cloud's preference, empty when it has none; unlike a plain lookup it creates no entry, so the
// cloud ids other products send cannot grow the preferences.
CloudPreference existingCloudPreference(PanelPreferences& preferences,
                                        const std::u16string& cloudId);

// Appends to the innermost open element a "clouds" element with one "cloud" per cloud of
// `clouds`, in their order; nothing for an empty list. Only the private clouds carry their
// addresses and parameters. Written straight as text: the list names every cloud, a thousand for
// some users.
void appendCloudsElement(MarkupWriter& document, const CloudMap& clouds,
                         PanelPreferences& preferences);

}  // namespace filespanel
