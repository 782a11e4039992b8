// Throughput of the JSON reader (UTF-16 units read per second), with a handler that builds nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "core/util/json/json.h"
#include "core/util/json/json_parser.h"

using namespace vyl::core::util::json;

namespace {

// Times two ways of reading the same document of 10,000 records: an event parse whose handler only
// adds up numbers, and Json::parseObject, whose result is dropped after each pass. The document is
// built before timing starts. Both rates count UTF-16 units, so they compare directly.
std::u16string makeDocument() {
  std::u16string doc = u"{\"schemaVersion\": 1, \"packages\": [";
  for (int i = 0; i < 10000; ++i) {
    std::u16string id;
    for (char c : std::to_string(i)) id.push_back(c);
    if (i) doc += u",";
    doc += u"\n  {\"name\": \"package-" + id + u"\", \"description\": \"A \\\"quoted\\\" word and caf\u00e9 " + id +
           u"\", \"size\": 1" + id + u", \"score\": 0." + id + u", \"active\": true, \"tags\": [\"a\", \"b\", null]}";
  }
  return doc + u"\n]}";
}

// The text callbacks add the length of the view they get and the other end callbacks add one, so
// the string "ab" adds 2 and a null adds 1. The sum gives the benchmark a result to keep alive.
// The ints from startArray and startObject carry nothing, and the end callbacks ignore them.
struct CountingHandler : JsonHandler<int, int> {
  size_t events = 0;
  void endArray(int&) override { ++events; }
  void endArrayValue(int&) override { ++events; }
  void endBoolean(bool) override { ++events; }
  void endNull() override { ++events; }
  void endNumber(std::u16string_view t) override { events += t.size(); }
  void endObject(int&) override { ++events; }
  void endObjectValue(int&, std::u16string_view n) override { events += n.size(); }
  void endString(std::u16string_view t) override { events += t.size(); }
  int startArray() override { return 0; }
  int startObject() override { return 0; }
};

void BM_JsonParserEvents(benchmark::State& state) {
  std::u16string doc = makeDocument();
  for (auto _ : state) {
    CountingHandler h;
    JsonParser<int, int> p(h);
    p.parse(doc);
    benchmark::DoNotOptimize(h.events);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_JsonParserEvents);

void BM_JsonParseObjectTree(benchmark::State& state) {
  std::u16string doc = makeDocument();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parseObject(doc));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_JsonParseObjectTree);

}  // namespace
