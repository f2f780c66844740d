// How much one status-sized payload costs to parse and query, and to build and serialize.
#include <benchmark/benchmark.h>

#include "foundation/xml_parser.h"

namespace filespanel {
namespace {

// Built before the benchmarks start, so the loop does not pay for making the text.
const std::u16string kStatus =
    u"<message><requestid>{6F9619FF-8B86-D011-B42D-00C04FC964FF}</requestid>"
    u"<cloudid>00000000-0000-0000-0000-000000000000</cloudid><status>success</status>"
    u"<jobid>{1B4E28BA-2FA1-11D2-883F-0016D3CCA427}</jobid><major>Syncing</major>"
    u"<minor>Uploading</minor></message>";

// The parser and result strings are created inside the loop, so each iteration starts from nothing
// and its time includes their construction and destruction as well as the parse and three queries.
void BM_ParseAndQueryStatus(benchmark::State& state) {
  for (auto _ : state) {
    XMLParser parser;
    std::u16string major, minor, cloud;
    parser.initWithXMLString(kStatus);
    parser.stringValueForXQuery(u"//message/major", major);
    parser.stringValueForXQuery(u"//message/minor", minor);
    parser.stringValueForXQuery(u"//message/cloudid", cloud);
    benchmark::DoNotOptimize(major);
  }
}
BENCHMARK(BM_ParseAndQueryStatus);

void BM_BuildAndSerialize(benchmark::State& state) {
  for (auto _ : state) {
    XMLParser parser;
    XMLNode root;
    parser.initWithXMLString(u"<message/>");
    // The root handle comes from the parsed document, so parsing has to come first; the children
    // are then added under it.
    parser.getRootNode(root);
    parser.addChildToNode(u"requestid", u"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", root);
    parser.addChildToNode(u"cloudid", u"00000000-0000-0000-0000-000000000000", root);
    // The ampersand and less-than sign must be escaped in markup, so this text makes serialization
    // do that work too.
    parser.addChildToNode(u"jobid", u"a & b < c", root);
    std::u16string markup;
    parser.getXMLString(markup);
    benchmark::DoNotOptimize(markup);
  }
}
BENCHMARK(BM_BuildAndSerialize);

}  // namespace
}  // namespace filespanel
