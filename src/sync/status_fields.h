// StatusFields: what the status intake read from one engine status notification. The intake
// parses the text once, keeps what it read with the waiting status and hands it along the
// status's road (the rules, the view update), so nothing on the road parses the text again.
//
// A status that did not come through the intake carries only its text (`read` is false), and
// whoever needs more parses the text as before. The parsed document is used by one thread at a
// time: the intake hands it from the thread that accepted the status to the one that drains it
// under its lock.
#pragma once

#include <memory>
#include <string>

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

  // Only the text: the readers parse it themselves.
  static StatusFields ofText(const std::u16string& text) {
    StatusFields fields;
    fields.message = text;
    return fields;
  }
  // Parses the text and reads every field (an absent element reads as empty); false, with only
  // the text kept, when it does not parse.
  static bool parse(const std::u16string& text, StatusFields& fields);
};

}  // namespace filespanel
