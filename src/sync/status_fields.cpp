#include "sync/status_fields.h"

namespace filespanel {

bool StatusFields::parse(const std::u16string& text, StatusFields& fields) {
  fields = ofText(text);
  auto parser = std::make_shared<XMLParser>();
  if (!parser->initWithXMLString(text)) return false;
  parser->stringValueForXQuery(u"//message/cloudid", fields.cloudId);
  parser->stringValueForXQuery(u"//message/status", fields.status);
  parser->stringValueForXQuery(u"//message/majorstate", fields.majorState);
  parser->stringValueForXQuery(u"//message/minorstate", fields.minorState);
  parser->stringValueForXQuery(u"//message/doNotNotify", fields.doNotNotify);
  fields.document = std::move(parser);
  fields.read = true;
  return true;
}

}  // namespace filespanel
