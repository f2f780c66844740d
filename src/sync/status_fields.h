// StatusFields: what was read from one message of the engine that settles a cloud's state (a
// status notification, a failed answer). Its receiver parses the text once, and what it read goes
// along the status's road (the rules, the view update), so nothing on the road parses it again.
//
// Text that does not parse, or no message at all, leaves `read` false and no document: the view
// update then has no item errors to read. The parsed document is used by one thread at a time:
// the intake hands it from the thread that accepted the status to the one that drains it under
// its lock.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml_parser.h"

namespace filespanel {

struct StatusFields {
  std::u16string message;  // the text as the engine sent it
  bool read = false;       // the fields below and the document were read from it
  std::u16string cloudId;
  std::u16string status;
  std::u16string majorState;
  std::u16string minorState;
  std::u16string doNotNotify;
  std::shared_ptr<XMLParser> document;

  // Parses the text and reads every field (an absent element reads as empty); false, with only
  // the text kept, when it does not parse.
  static bool parse(std::u16string_view text, StatusFields& fields);
  // The same for the text already kept in `message`, which is left as it is.
  bool readMessage();
  // The same, for a caller that needs the fields whether or not the text parsed.
  static StatusFields parsed(std::u16string_view text) {
    StatusFields fields;
    parse(text, fields);
    return fields;
  }
};

}  // namespace filespanel
