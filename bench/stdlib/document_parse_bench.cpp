// Parsing documents with `vyl:json` and `vyl:yaml`: each run parses one text, made once by the
// module, into values. n is the number of records (objects of a string, numbers, a Boolean, a
// null and a list of two strings each) in the document.
#include <benchmark/benchmark.h>

#include "../context/bench_context.h"

namespace {

vyl::bench::ModuleFixture& fixture() {
  static vyl::bench::ModuleFixture f(
      "file:///bench/document_parse.vyl",
      "import \"vyl:json\"\n"
      "import \"vyl:yaml\"\n"
      "local jsonRecord = (i) -> \"{\\\"id\\\": \\(i), \\\"name\\\": \\\"item-\\(i)\\\", \\\"price\\\": \\(i).125, "
      "\\\"ratio\\\": 1.5e-\\(i % 300), \\\"big\\\": -\\(i)1234567, \\\"active\\\": \\(i % 3 == 0), \\\"note\\\": null, "
      "\\\"tags\\\": [\\\"a\\\", \\\"b\\\\n\\\\u00e9\\(i % 10)\\\"]}\"\n"
      "local yamlRecord = (i) -> \"- id: \\(i)\\n  name: item-\\(i)\\n  price: \\(i).125\\n  active: \\(i % 3 == 0)\\n"
      "  note: ~\\n  quoted: \\\"q\\\\t\\(i)\\\"\\n  tags: [a, 'b\\(i % 10)']\\n\"\n"
      "local jsonDocs = new Mapping { for (n in List(1000, 100000)) { [n] = \"[\" + IntSeq(1, n).map(jsonRecord).join(\",\\n\") + \"]\" } }\n"
      "local yamlDocs = new Mapping { for (n in List(1000, 20000)) { [n] = IntSeq(1, n).map(yamlRecord).join(\"\") } }\n"
      "local anchorDocs = new Mapping { for (n in List(2000, 8000)) { [n] = IntSeq(1, n).map((i) -> \"- &a\\(i) x\\(i)\\n- *a\\(i)\\n\").join(\"\") } }\n"
      "parseJson = (n) -> new json.Parser {}.parse(jsonDocs[n]).length\n"
      "parseJsonMapping = (n) -> new json.Parser { useMapping = true }.parse(jsonDocs[n]).length\n"
      "parseYaml = (n) -> new yaml.Parser {}.parse(yamlDocs[n]).length\n"
      "parseYamlMapping = (n) -> new yaml.Parser { useMapping = true }.parse(yamlDocs[n]).length\n"
      "parseYamlAnchors = (n) -> new yaml.Parser {}.parse(anchorDocs[n]).length\n");
  return f;
}

void run(benchmark::State& state, const char* name) {
  fixture().call(name, vyl::core::runtime::Value::ofInt(state.range(0)));  // makes the text outside the timing
  vyl::bench::callPerItem(state, fixture(), name);
}

// A JSON array of n records into Dynamics and Listings (about 150 bytes a record).
void BM_JsonRecords(benchmark::State& state) { run(state, "parseJson"); }
BENCHMARK(BM_JsonRecords)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The same with `useMapping`: objects into Mappings.
void BM_JsonRecordsUseMapping(benchmark::State& state) { run(state, "parseJsonMapping"); }
BENCHMARK(BM_JsonRecordsUseMapping)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A YAML block sequence of n records into Dynamics and Listings (about 110 bytes a record).
void BM_YamlRecords(benchmark::State& state) { run(state, "parseYaml"); }
BENCHMARK(BM_YamlRecords)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same with `useMapping`.
void BM_YamlRecordsUseMapping(benchmark::State& state) { run(state, "parseYamlMapping"); }
BENCHMARK(BM_YamlRecordsUseMapping)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

// A YAML sequence of n anchored scalars, each followed by an alias of it (2n items).
void BM_YamlAnchors(benchmark::State& state) { run(state, "parseYamlAnchors"); }
BENCHMARK(BM_YamlAnchors)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
