// Throughput of the YAML emitter (bytes written per second) on typical configuration strings.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/util/text_sink.h"
#include "core/util/yaml/yaml_emitter.h"

using vyl::core::util::yaml::YamlEmitter;

namespace {

// Writes 14 sample strings 1000 times per pass, each once before a colon and once after it, to a
// sink over a reused buffer. The samples mix plain words with text that looks like numbers or
// booleans, holds line breaks or has YAML punctuation.
void BM_YamlEmitterStrings(benchmark::State& state) {
  std::vector<std::u16string> strings = {u"name", u"my-service", u"yes", u"8080", u"0.0.0.0", u"/var/log/app.log",
                                         u"a value with: a colon", u"it's", u"line one\nline two\n", u"caf\u00e9",
                                         u"1.2.3", u"https://example.com/path?q=1#frag", u"tab\there", u"true"};
  std::string buffer;
  vyl::core::util::TextSink sink(buffer);
  auto emitter = YamlEmitter::create(sink, "compat", "  ");
  std::string indent = "  ";
  for (auto _ : state) {
    buffer.clear();
    for (int i = 0; i < 1000; ++i) {
      for (const auto& s : strings) {
        emitter->emit(s, indent, true);
        sink.append(": ");
        emitter->emit(s, indent, false);
        sink.put('\n');
      }
    }
    // The buffer is read and measured only after this flush, so that the sink holds nothing back.
    sink.flush();
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
}
BENCHMARK(BM_YamlEmitterStrings);

}  // namespace
