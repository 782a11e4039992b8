// Throughput of the JSON writer (bytes of JSON written per second) on a document of records.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/util/json/json_writer.h"

using vyl::core::util::json::JsonWriter;

namespace {

// Times JsonWriter on records that mix strings, integers, doubles and booleans, both indented and
// compact, and on an array of long plain strings. Each pass clears one reused output string,
// writes through a new writer, and closes it before the output is looked at. The test data is made
// before the timed loop.
struct Record {
  std::u16string name, description, uri;
  int64_t size;
  double score;
  bool active;
};

// The descriptions hold quotes, a tab and a non-ASCII letter, so the writer has characters to
// escape. Record 2, for example, gets size 15838, score 2/7 and active true.
std::vector<Record> makeRecords(size_t n) {
  std::vector<Record> records;
  for (size_t i = 0; i < n; ++i) {
    std::u16string id;
    for (char c : std::to_string(i)) id.push_back(c);
    records.push_back({u"package-" + id, u"A package with a \"quoted\" word, a tab\tand caf\u00e9 number " + id,
                       u"https://example.com/packages/package-" + id + u"@1.2.3", int64_t(i) * 7919,
                       double(i) / 7.0, i % 2 == 0});
  }
  return records;
}

// Leaves closing the writer to the caller, and ends the array before the object that holds it.
void write(JsonWriter& w, const std::vector<Record>& records) {
  w.beginObject().name(u"schemaVersion").value(1).name(u"packages").beginArray();
  for (const auto& r : records) {
    w.beginObject();
    w.name(u"name").value(r.name);
    w.name(u"description").value(r.description);
    w.name(u"uri").value(r.uri);
    w.name(u"size").value(r.size);
    w.name(u"score").value(r.score);
    w.name(u"active").value(r.active);
    w.endObject();
  }
  w.endArray().endObject();
}

void BM_JsonWriterIndented(benchmark::State& state) {
  auto records = makeRecords(state.range(0));
  std::string out;
  for (auto _ : state) {
    out.clear();
    JsonWriter w(out);
    w.setIndent("  ");
    write(w, records);
    w.close();
    benchmark::DoNotOptimize(out.data());
  }
  // Each pass writes the same text, so the length left by the last one stands for all of them.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_JsonWriterIndented)->Arg(100)->Arg(10000);

void BM_JsonWriterCompact(benchmark::State& state) {
  auto records = makeRecords(state.range(0));
  std::string out;
  for (auto _ : state) {
    out.clear();
    JsonWriter w(out);
    write(w, records);
    w.close();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_JsonWriterCompact)->Arg(100)->Arg(10000);

// Long plain strings: the escaper's bulk path.
void BM_JsonWriterLongStrings(benchmark::State& state) {
  std::vector<std::u16string> texts(1000, std::u16string(1000, u'x'));
  std::string out;
  for (auto _ : state) {
    out.clear();
    JsonWriter w(out);
    w.beginArray();
    for (const auto& t : texts) w.value(t);
    w.endArray().close();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}
BENCHMARK(BM_JsonWriterLongStrings);

}  // namespace
