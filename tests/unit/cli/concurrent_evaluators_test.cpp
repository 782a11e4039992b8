// Several evaluators running at once, each on its own thread, over modules that read the shared
// standard library heavily. Run under ThreadSanitizer, these shapes show any sharing that is
// not synchronised.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "evaluator_fixtures.h"
#include "core/resource/resource.h"
#include "core/security_managers.h"
#include "core/vyl_exception.h"

namespace vyl::cli::test {

using core::ModuleSource;
using core::util::Uri;

namespace {

// Runs `body(i)` on `n` threads at once.
template <class F>
void onThreads(int n, F body) {
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) threads.emplace_back(body, i);
  for (auto& t : threads) t.join();
}

}  // namespace

// Interned member names and the shared empty values are read by every evaluator: as map keys
// (a `toMap`, a class's property mirrors), and, for a long name holding surrogates, by
// code-point position far from its start. Under ThreadSanitizer, several evaluators doing this
// at once showed the names' hash and marks written on first use by whichever thread came first.
TEST(ConcurrentEvaluators, SharedNamesAndEmptyValuesReadAtOnce) {
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "\xF0\x9F\x98\x80";
  const std::string module =
      "import \"vyl:reflect\"\n"
      "obj = new Dynamic { `" + longName + "` = 1; shared1 = 2; shared2 = 3 }\n"
      "keys = obj.toMap().keys\n"
      "k = keys.first\n"
      "props = reflect.Class(Regex).allProperties.keys.toList().sort()\n"
      "output { text = \"\\(k.length) \\(k.codePoints.length) \\(k.substring(298, 300)) \\(k.chars[299]) \\(keys.drop(1)) "
      "\\(Map(k, 1)[k]) \\(props) \\(Set(Bytes().base64, List().toBytes().hex, \"\").length)\" }\n";
  const std::string expected =
      "300 300 \xF0\x9F\x98\x80\xF0\x9F\x98\x80 \xF0\x9F\x98\x80 Set(\"shared1\", \"shared2\") 1 "
      "List(\"groupCount\", \"pattern\") 1";
  onThreads(6, [&](int) {
    for (int round = 0; round < 4; ++round) {
      auto evaluator = makeEvaluator();
      try {
        EXPECT_EQ(evaluator->evaluateOutputText(text(module)), expected);
      } catch (const core::VylException& e) {
        ADD_FAILURE() << e.what();
      }
      evaluator->close();
    }
  });
}

// Modules that read much of the standard library give, on evaluators running at once, what
// they give on one evaluator alone.
TEST(ConcurrentEvaluators, StandardLibraryModulesAgreeWithASingleEvaluator) {
  const std::vector<std::string> modules = {
      // strings with surrogates, read far from their start
      "s = \"\\u{1F600}\".repeat(3000) + \"abc\"\n"
      "output { text = \"\\(s.length) \\(s.substring(2990, 3003)) \\(s.chars[2999]) \\(s.codePoints.length)\" }\n",
      // regexes
      "r = Regex(#\"(\\w+)@(\\w+)\\.com\"#)\n"
      "m = r.findMatchesIn(\"a@b.com, cc@dd.com, e@f.com\")\n"
      "output { text = \"\\(m.map((it) -> it.groups[1].value).join(\",\")) \\(\"aXbXc\".replaceAll(Regex(\"X\"), \"-\")) \\(\"x1y22\".split(Regex(#\"\\d+\"#)))\" }\n",
      // json and yaml parsers
      "import \"vyl:json\"\nimport \"vyl:yaml\"\n"
      "j = new json.Parser {}.parse(#\"{\"a\": [1, 2.5, \"\\ud83d\\ude00\"], \"b\": {\"c\": null}}\"#)\n"
      "y = new yaml.Parser {}.parseAll(\"a: [1, 2]\\nb: &x {c: d}\\ne: *x\\n---\\n- 1\\n- yes\\n\")\n"
      "output { text = \"\\(j.a) \\(j.b.c) \\(y[0].e.c) \\(y[1]) \\(new yaml.Parser { useMapping = true }.parse(\"k: v\"))\" }\n",
      // reflection of standard classes and modules
      "import \"vyl:reflect\"\nimport \"vyl:math\"\n"
      "cs = List(String, Int, Float, List, Map, Set, Dynamic, Listing, Mapping, Duration, DataSize, Regex, IntSeq, Pair, Bytes)\n"
      "names = cs.map((c) -> reflect.Class(c)).map((c) -> \"\\(c.name):\\(c.methods.length):\\(c.allMethods.length):\\(c.allProperties.length)\")\n"
      "mm = reflect.Module(math)\n"
      "output { text = \"\\(names.join(\" \")) \\(mm.moduleClass.properties.length) \\(mm.moduleClass.methods.keys.take(3)) \\(reflect.stringType.nullable.member) \\(reflect.Class(String).superclass.name)\" }\n",
      // math
      "import \"vyl:math\"\n"
      "output { text = \"\\(math.sqrt(2)) \\(math.pi) \\(math.gcd(12, 18)) \\(math.atan2(1, 2)) \\(math.maxInt) \\(math.log2(1024)) \\(math.minPositiveFloat)\" }\n",
      // large lists and member tables of standard classes
      "l = IntSeq(1, 200000).toList()\n"
      "m = l.map((x) -> x * 2)\n"
      "output { text = \"\\(m[150000]) \\(m.length) \\(l.fold(0, (a, b) -> a + b)) \\(m.toSet().length) \\(l.take(5).toMap((x) -> x, (x) -> x.toString())) \\(1.5.min.toUnit(\"s\")) \\(5.mb.value) \\(l.sortWith((a, b) -> b < a).first) \\(Bytes(1, 2, 3).base64) \\(Set(Bytes().base64, List().toBytes().hex).length) \\(\"abc\".sha256.take(8))\" }\n",
      // renderers of the standard library
      "res = new Dynamic { a = List(1, \"x\", true) b = new Mapping { [\"k\"] = 1 } }\n"
      "output { text = new JsonRenderer {}.renderDocument(res) + new YamlRenderer {}.renderDocument(res) + new PListRenderer {}.renderDocument(res) + new PropertiesRenderer {}.renderDocument(new Dynamic { a = 1 b = \"x\" }) }\n",
  };
  std::vector<std::string> expected;
  {
    auto evaluator = makeEvaluator();
    for (const std::string& m : modules) expected.push_back(evaluator->evaluateOutputText(text(m)));
    evaluator->close();
  }
  onThreads(6, [&](int t) {
    for (int round = 0; round < 2; ++round) {
      auto evaluator = makeEvaluator();
      for (size_t n = 0; n < modules.size(); ++n) {
        size_t i = (n + t) % modules.size();
        try {
          EXPECT_EQ(evaluator->evaluateOutputText(text(modules[i])), expected[i]) << modules[i];
        } catch (const core::VylException& e) {
          ADD_FAILURE() << e.what();
        }
      }
      evaluator->close();
    }
  });
}

// Time-outs, and closes from another thread, that end evaluations on several evaluators at once.
TEST(ConcurrentEvaluators, TimeOutsAndClosesEndEvaluationsAtOnce) {
  onThreads(6, [&](int t) {
    auto evaluator = makeEvaluator(std::chrono::milliseconds(200 + 50 * t));
    try {
      evaluator->evaluateOutputText(text("import \"vyl:json\"\nfunction f(n: Int): Int = if (n == 0) new json.Parser {}.parse(\"1\") else f(n - 1) + f(n - 1)\noutput { text = \"\\(f(60))\" }\n"));
      ADD_FAILURE();
    } catch (const core::VylException& e) {
      EXPECT_NE(std::string(e.what()).find("Evaluation timed out after"), std::string::npos) << e.what();
    }
    evaluator->close();
  });
  onThreads(6, [&](int t) {
    auto evaluator = makeEvaluator();
    std::thread closer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300 + 30 * t));
      evaluator->close();
    });
    EXPECT_ANY_THROW(evaluator->evaluateOutputText(text("import \"vyl:yaml\"\nfunction f(n: Int): Int = if (n == 0) new yaml.Parser {}.parse(\"a: 1\").a else f(n - 1) + f(n - 1)\noutput { text = \"\\(f(60))\" }\n")));
    closer.join();
  });
}

// The files of one output, handed to several host threads that each read their own at once:
// each read is an evaluation in the one context, so they take turns. Calls that entered the
// context together corrupted its values (a crash of the heap, or the bug-report text); under
// ThreadSanitizer, reads of the same member caches and frames from every thread.
TEST(ConcurrentEvaluators, FilesOfOneOutputReadOnSeveralThreads) {
  const std::string module =
      "output { files { for (i in IntSeq(1, 6)) { [\"f\\(i).txt\"] { text = IntSeq(1, 5000).toList().map((x) -> x * i).join(\",\") } } } }\n";
  std::vector<std::vector<uint8_t>> expected;
  {
    auto evaluator = makeEvaluator();
    for (auto& [path, file] : evaluator->evaluateOutputFiles(text(module))) expected.push_back(file->getBytes());
    evaluator->close();
  }
  ASSERT_EQ(expected.size(), 6u);
  for (int round = 0; round < 3; ++round) {
    auto evaluator = makeEvaluator();
    auto files = evaluator->evaluateOutputFiles(text(module));
    ASSERT_EQ(files.size(), expected.size());
    std::vector<std::vector<uint8_t>> read(files.size());
    onThreads(static_cast<int>(files.size()), [&](int t) {
      try {
        read[t] = files[t].second->getBytes();
      } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
      }
    });
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(read[i], expected[i]) << files[i].first;
    evaluator->close();
  }
}

// A host callback that runs inside an evaluation (here a resource reader) may call the same
// evaluator on that thread: the inner call is taken at once, not made to wait for the
// evaluation it runs in, and the evaluation goes on after it.
TEST(ConcurrentEvaluators, ACallFromInsideTheRunningEvaluationIsTakenAtOnce) {
  struct Again final : core::resource::ResourceReader {
    core::Evaluator* evaluator = nullptr;
    std::string getUriScheme() const override { return "again"; }
    bool hasHierarchicalUris() const override { return false; }
    bool isGlobbable() const override { return false; }
    std::optional<core::resource::ReadResult> read(const Uri&) override {
      return evaluator->evaluateExpressionString(text("x = 6 * 7\n"), "x");
    }
  };
  auto reader = std::make_shared<Again>();
  auto builder = core::EvaluatorBuilder::unconfigured();
  builder
      .setSecurityManager(core::SecurityManagers::standard(
          {core::UriPattern::compile("repl:"), core::UriPattern::compile("vyl:")},
          {core::UriPattern::compile("again:")}, core::SecurityManagers::getDefaultTrustLevel, std::nullopt))
      .setStackFrameTransformer(core::StackFrameTransformers::identity())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::standardLibrary())
      .addResourceReader(reader);
  auto evaluator = builder.build();
  reader->evaluator = evaluator.get();
  std::string result;
  std::thread caller([&] {
    try {
      result = evaluator->evaluateOutputText(text("a = read(\"again:x\")\noutput { text = \"\\(a) \\(List(1, 2).length)\" }\n"));
    } catch (const std::exception& e) {
      result = e.what();
    }
  });
  caller.join();
  EXPECT_EQ(result, "42 2");
  // The evaluator serves a later call as before.
  EXPECT_EQ(evaluator->evaluateOutputText(text("output { text = \"ok\" }\n")), "ok");
  evaluator->close();
}

// A file read that waits for another call of its evaluator, which then closes it, tells that
// the evaluator is no longer available, as a read after the close does; it let the evaluator's
// own "The evaluator has been closed." through.
TEST(ConcurrentEvaluators, FileReadWaitingForAClosedEvaluator) {
  auto evaluator = makeEvaluator();
  auto files = evaluator->evaluateOutputFiles(text("output { files { [\"a.txt\"] { text = \"a\" } } }\n"));
  ASSERT_EQ(files.size(), 1u);
  std::thread running([&] {
    EXPECT_ANY_THROW(evaluator->evaluateOutputText(
        text("function f(n: Int): Int = if (n == 0) 1 else f(n - 1) + f(n - 1)\noutput { text = \"\\(f(60))\" }\n")));
  });
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    try {
      files[0].second->getBytes();  // on a machine slow enough, before the other call started
    } catch (const core::VylException& e) {
      EXPECT_STREQ(e.what(), "The evaluator is no longer available");
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  evaluator->close();
  running.join();
  reader.join();
}

}  // namespace vyl::cli::test
