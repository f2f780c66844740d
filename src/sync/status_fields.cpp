/*
 * Parses one engine message and copies five of its elements into plain text fields, keeping the
 * parsed document beside them for later readers.
 */
#include "sync/status_fields.h"

namespace filespanel {

bool StatusFields::parse(std::u16string_view text, StatusFields& fields) {
  // Clears what an earlier parse left, so a failure cannot leave old values behind; `text` must
  // therefore not point into `fields.message`.
  fields = StatusFields();
  fields.message.assign(text);
  return fields.readMessage();
}

bool StatusFields::readMessage() {
  auto parser = std::make_shared<XMLParser>();
  if (!parser->initWithXMLString(message)) return false;
  XMLParser::XQueryValue queries[] = {{u"//message/cloudid", &cloudId},
                                      {u"//message/status", &status},
                                      {u"//message/majorstate", &majorState},
                                      {u"//message/minorstate", &minorState},
                                      {u"//message/doNotNotify", &doNotNotify}};
  parser->stringValuesForXQueries(queries);
  // Moved only after the queries have run, since the move empties `parser`.
  document = std::move(parser);
  read = true;
  return true;
}

}  // namespace filespanel
