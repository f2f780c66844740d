/*
 * Finds texts that would reach a person unfinished. An event is first filtered by category, then
 * its payload is parsed as XML and broken into separate texts, and each text is tested alone for
 * one fault. A payload that does not parse is tested whole, as a single text. Nothing is kept
 * between calls, so the result depends on the event alone.
 */
#include "shown_text_check.h"

#include <array>

#include "log_format.h"
#include "xml_text.h"

namespace filespanel::livehost {
namespace {

bool isSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A "#" with nothing of a word on either side stood for something that was never put in.
bool holdsBareHash(const std::u16string& text) {
  // Closing punctuation counts as an open side: "Delete #?" is caught, while "#5" and "C#" pass
  // because a word character touches the sign.
  constexpr std::u16string_view kClosing = u".,;:!?)";
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'#') continue;
    const bool openBefore = i == 0 || isSpace(text[i - 1]) || text[i - 1] == u'(';
    const bool openAfter = i + 1 == text.size() || isSpace(text[i + 1]) ||
                           kClosing.find(text[i + 1]) != std::u16string_view::npos;
    if (openBefore && openAfter) return true;
  }
  return false;
}

// "1 minutes": a lone 1 (not 11, not 0.1) before a plural unit.
std::string pluralAfterOne(const std::u16string& text) {
  constexpr std::array<std::u16string_view, 6> kPlurals = {u"seconds", u"minutes", u"hours",
                                                           u"files",   u"folders", u"items"};
  // Searching on from i + 1 lets a skipped match be followed by a real one: in "11 files, 1 files"
  // the match at 1 follows a digit and is passed over, and the one at 10 is reported.
  for (size_t i = text.find(u"1 "); i != std::u16string::npos; i = text.find(u"1 ", i + 1)) {
    if (i > 0 && (isDigit(text[i - 1]) || text[i - 1] == u'.' || text[i - 1] == u',')) continue;
    for (std::u16string_view plural : kPlurals) {
      // The unit starts two characters after the 1. A letter right after it means a longer word,
      // so "1 itemset" is not taken for "1 items".
      const size_t end = i + 2 + plural.size();
      if (text.compare(i + 2, plural.size(), plural) == 0 &&
          (end == text.size() || !isLetter(text[end]))) {
        return "\"1 " + standin::toDisplayUtf8(std::u16string(plural)) + "\"";
      }
    }
  }
  return "";
}

void collectTexts(const pugi::xml_node& node, std::vector<std::u16string>& texts) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      texts.push_back(standin::fromUtf8(child.value()));
    } else if (child.type() == pugi::node_element) {
      // A click context is data for the peer to send back, never shown.
      if (std::string(child.name()) == "context") continue;
      for (pugi::xml_attribute attribute : child.attributes()) {
        texts.push_back(standin::fromUtf8(attribute.value()));
      }
      collectTexts(child, texts);
    }
  }
}

}  // namespace

std::string wrongInText(const std::u16string& text) {
  // Needs its own test, since the "#" of a marker touches an "@" and so never counts as bare. The
  // first fault found is the only one reported for a text.
  if (text.find(u"@#") != std::u16string::npos) return "an unfilled marker";
  if (holdsBareHash(text)) return "a bare \"#\"";
  const std::string plural = pluralAfterOne(text);
  if (!plural.empty()) return "the plural " + plural;
  return "";
}

std::vector<std::string> wrongShownTexts(const HostEvent& event) {
  static const std::array<std::string, 5> kShown = {"ui", "statusBar", "alert", "alertList",
                                                    "tray"};
  std::vector<std::string> wrong;
  bool shown = false;
  for (const std::string& category : kShown) shown = shown || category == event.category;
  if (!shown) return wrong;
  std::vector<std::u16string> texts;
  pugi::xml_document doc;
  if (parseXml(event.data, doc)) {
    collectTexts(doc, texts);
  } else {
    texts.push_back(event.data);
  }
  for (const std::u16string& text : texts) {
    const std::string fault = wrongInText(text);
    if (fault.empty()) continue;
    wrong.push_back(event.category + " " + standin::toDisplayUtf8(event.name) + ": " + fault +
                    " in \"" + standin::toDisplayUtf8(text) + "\"");
  }
  return wrong;
}

}  // namespace filespanel::livehost
