// A rendered output's text on its way out: the renderer's UTF-8 text becomes the output's
// String (`text`), and that String becomes its bytes (`bytes`, `encodeToBytes("UTF-8")`), once
// per run and over the whole output.
#include <benchmark/benchmark.h>

#include <string>

#include "../context/bench_context.h"
#include "core/runtime/vm_string.h"

namespace {

using vyl::core::runtime::VmString;

// About `megabytes` MB of indented JSON, ASCII as nearly every output is, or with one name of
// each record not ASCII ("café").
std::string renderedText(int64_t megabytes, bool ascii = true) {
  std::string text = "{\n  \"items\": [\n";
  const char* name = ascii ? "svc-" : "caf\xC3\xA9-";
  for (int64_t i = 0; text.size() < static_cast<size_t>(megabytes) << 20; ++i)
    text += "    {\n      \"name\": \"" + std::string(name) + std::to_string(i) + "\",\n      \"port\": " +
            std::to_string(8000 + i) + ",\n      \"enabled\": true\n    },\n";
  return text + "  ]\n}\n";
}

// The renderer's text made the output's String.
void BM_RenderedTextToString(benchmark::State& state) {
  const std::string text = renderedText(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(VmString::fromUtf8(text)->length());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_RenderedTextToString)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// A text that is not all ASCII goes the decoding way.
void BM_MixedTextToString(benchmark::State& state) {
  const std::string text = renderedText(state.range(0), false);
  for (auto _ : state) benchmark::DoNotOptimize(VmString::fromUtf8(text)->length());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_MixedTextToString)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// The output's String written back as UTF-8 (the text of a host's `evaluateOutputText`).
void BM_StringToUtf8(benchmark::State& state) {
  const auto string = VmString::fromUtf8(renderedText(state.range(0)));
  for (auto _ : state) {
    std::string out;
    string->appendUtf8(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(string->length()));
}
BENCHMARK(BM_StringToUtf8)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_MixedStringToUtf8(benchmark::State& state) {
  const auto string = VmString::fromUtf8(renderedText(state.range(0), false));
  for (auto _ : state) {
    std::string out;
    string->appendUtf8(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(string->length()));
}
BENCHMARK(BM_MixedStringToUtf8)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

vyl::bench::ModuleFixture& fixture() {
  // `text` is about n MB: 21 units a line, 49,932 lines a megabyte.
  static vyl::bench::ModuleFixture f("file:///bench/output_text.vyl",
                                     "local line = \"    \\\"name\\\": \\\"svc-1\\\",\\n\"\n"
                                     "local text1 = line.repeat(49932)\n"
                                     "local text16 = text1.repeat(16)\n"
                                     "bytes = (n) -> (if (n == 1) text1 else text16).encodeToBytes(\"UTF-8\").length\n"
                                     "local mixed1 = (line + \"caf\u00E9\\n\").repeat(38840)\n"
                                     "local mixed16 = mixed1.repeat(16)\n"
                                     "mixedBytes = (n) -> (if (n == 1) mixed1 else mixed16).encodeToBytes(\"UTF-8\").length\n");
  return f;
}

// The output's String made its bytes, as `output.bytes` does.
void BM_StringToBytes(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(fixture().call("bytes", vyl::core::runtime::Value::ofInt(state.range(0))).asInt());
  state.SetBytesProcessed(state.iterations() * (static_cast<int64_t>(21 * 49932) * state.range(0)));
}
BENCHMARK(BM_StringToBytes)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

// A String with a non-ASCII character on every line made its bytes.
void BM_MixedStringToBytes(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(fixture().call("mixedBytes", vyl::core::runtime::Value::ofInt(state.range(0))).asInt());
  state.SetBytesProcessed(state.iterations() * (static_cast<int64_t>(27 * 38840) * state.range(0)));
}
BENCHMARK(BM_MixedStringToBytes)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
