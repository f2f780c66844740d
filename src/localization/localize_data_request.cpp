#include "localization/localize_data_request.h"

#include "foundation/markup_writer.h"
#include "foundation/xml_parser.h"

namespace filespanel {

std::u16string localizeDataPayload(const std::u16string& dictionaryPath,
                                   const std::vector<std::u16string>& keys) {
  // The dictionary belongs to the panel UI applet, so its identity heads the request. Written as
  // text, not built as a document: a start sends 46 of these.
  MarkupWriter writer(u"localize");
  writer.add(u"appletID", u"FilesPanel_UI");
  writer.add(u"appletVersion", u"1.0");
  writer.add(u"path", dictionaryPath);
  writer.open(u"localizeData");
  for (const std::u16string& key : keys) writer.add(u"data", key);
  writer.close();
  return writer.finish();
}

std::vector<std::pair<std::u16string, std::u16string>> readLocalizedData(
    const std::u16string& reply) {
  std::vector<std::pair<std::u16string, std::u16string>> answers;
  XMLParser parser;
  if (reply.empty() || !parser.initWithXMLString(reply)) return answers;
  long count = 0;
  XMLNodeList matches = parser.getNodeListForXQuery(u"//localizedData/data", count);
  answers.reserve(static_cast<size_t>(count));
  for (long i = 0; i < count; ++i) {
    XMLNode data = parser.getNodeAtIndexFromNodeList(matches, i);
    answers.emplace_back(XMLParser::attributeOf(data, u"toLocalize"), XMLParser::textOf(data));
  }
  return answers;
}

}  // namespace filespanel
