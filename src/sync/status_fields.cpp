#include "sync/status_fields.h"

namespace filespanel {

bool StatusFields::parse(const std::u16string& text, StatusFields& fields) {
  fields = StatusFields();
  fields.message = text;
  auto parser = std::make_shared<XMLParser>();
  if (!parser->initWithXMLString(text)) return false;
  XMLParser::XQueryValue queries[] = {{u"//message/cloudid", &fields.cloudId},
                                      {u"//message/status", &fields.status},
                                      {u"//message/majorstate", &fields.majorState},
                                      {u"//message/minorstate", &fields.minorState},
                                      {u"//message/doNotNotify", &fields.doNotNotify}};
  parser->stringValuesForXQueries(queries);
  fields.document = std::move(parser);
  fields.read = true;
  return true;
}

}  // namespace filespanel
