// The evaluator: output text, bytes, values and files, module caching, time-outs and use after close.
#include <gtest/gtest.h>
#include <unicode/regex.h>

#include <pthread.h>

#include <chrono>
#include <functional>

#include "cli_process.h"
#include "evaluator_fixtures.h"
#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/resource/resource_readers.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/vyl_exception.h"
#include "../thread_with_stack.h"

namespace vyl::cli::test {

using core::ModuleSource;
using core::util::Uri;

namespace {

// The threads of this process named as the time-out thread.
int timeoutThreads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
    count += readFile(task.path() / "comm") == "Vyl Timeout Sch\n";
  return count;
}

const char* const kSlow = "function f(n: Int): Int = if (n == 0) 1 else f(n - 1) + f(n - 1)\nresult = f(60)\n";

}  // namespace

TEST(EvaluatorTest, OutputTextBytesAndFiles) {
  auto evaluator = makeEvaluator();
  EXPECT_EQ(evaluator->evaluateOutputText(text("output { text = \"hi\" }")), "hi");
  std::vector<uint8_t> bytes = evaluator->evaluateOutputBytes(text("output { text = \"\\u{E9}\" }"));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xC3, 0xA9}));
  auto files = evaluator->evaluateOutputFiles(
      text("output { files { [\"a.txt\"] { text = \"A\" } [\"b.txt\"] { text = \"B\" } } }"));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].first, "a.txt");
  EXPECT_EQ(files[1].second->getBytes(), (std::vector<uint8_t>{'B'}));
  evaluator->close();
  try {
    files[0].second->getBytes();
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_STREQ(e.what(), "The evaluator is no longer available");
  }
}

TEST(EvaluatorTest, OutputValueAsAnExpectedClass) {
  auto evaluator = makeEvaluator();
  core::ExportedValue value = evaluator->evaluateOutputValueAs(
      text("output { value = new Dynamic { name = \"Pigeon\"; age = 42; tags = List(\"a\") } }"),
      *core::VClassInfo::baseClass("Dynamic"));
  const core::VObject* object = value.asObject();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->toString(), "Dynamic { name = Pigeon; age = 42; tags = [a] }");
  try {
    evaluator->evaluateOutputValueAs(text("x = 1\n"), core::VClassInfo("vyl.settings", "ModuleClass", "vyl:settings"));
    FAIL();
  } catch (const core::VylException& e) {
    std::string report = e.what();
    EXPECT_NE(report.find("Expected `output.value` of module `repl:text` to be of type `vyl.settings`"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Try adding `amends \"vyl:settings\"` to the module header."), std::string::npos) << report;
  }
  // A module that already amends another one has its class, but no room for a second `amends`.
  TempDir dir;
  dir.write("plain.vyl", "x = 1\n");
  auto amending = dir.write("amending.vyl", "amends \"plain.vyl\"\nx = 2\n");
  try {
    evaluator->evaluateOutputValueAs(ModuleSource::ofPath(amending),
                                     core::VClassInfo("vyl.settings", "ModuleClass", "vyl:settings"));
    FAIL();
  } catch (const core::VylException& e) {
    std::string report = e.what();
    EXPECT_NE(report.find("to be of type `vyl.settings`, but got type `plain`."), std::string::npos) << report;
    EXPECT_EQ(report.find("Try adding"), std::string::npos) << report;
  }
}

// A value nested far deeper than a host thread's stack could recurse, built by a fold: exported,
// shown, compared, hashed and freed on a thread with the common 8 MiB stack.
TEST(EvaluatorTest, DeepOutputValueOnAHostStack) {
#ifdef VYL_SANITIZED
  constexpr int kDepth = 8000;  // the evaluation's own stack holds fewer of the larger frames
#else
  constexpr int kDepth = 40000;
#endif
  auto evaluator = makeEvaluator();
  std::function<void()> body = [&] {
    auto deep = [&](const char* leaf) {
      return evaluator->evaluateOutputValueAs(
          text("output { value = IntSeq(1, " + std::to_string(kDepth) + ").fold(new Dynamic { a = \"" + leaf +
               "\" }, (acc, i) -> new Dynamic { a = acc }) }"),
          *core::VClassInfo::baseClass("Dynamic"));
    };
    try {
      core::ExportedValue value = deep("x");
      std::string expected;
      for (int i = 0; i < kDepth; ++i) expected += "Dynamic { a = ";
      expected += "Dynamic { a = x }";
      for (int i = 0; i < kDepth; ++i) expected += " }";
      EXPECT_EQ(value.toString(), expected);
      core::ExportedValue same = deep("x");
      core::ExportedValue other = deep("y");
      EXPECT_TRUE(value == same);
      EXPECT_FALSE(value == other);
      EXPECT_EQ(value.hashCode(), same.hashCode());
    } catch (const core::VylException& e) {
      ADD_FAILURE() << e.what();
    }
  };
  vyl::test::runOnThreadWithStack(8u << 20, body);
}

TEST(EvaluatorTest, ModulesStayCachedBetweenCalls) {
  TempDir dir;
  auto file = dir.write("m.vyl", "output { text = \"one\" }\n");
  auto evaluator = makeEvaluator();
  auto source = ModuleSource::ofUri(Uri::parse("file://" + file.string()));
  EXPECT_EQ(evaluator->evaluateOutputText(source), "one");
  dir.write("m.vyl", "output { text = \"two\" }\n");
  EXPECT_EQ(evaluator->evaluateOutputText(source), "one");
  evaluator->close();
}

TEST(EvaluatorTest, TimeOutClosesTheEvaluator) {
  auto evaluator = makeEvaluator(std::chrono::milliseconds(1500));
  auto start = std::chrono::steady_clock::now();
  try {
    evaluator->evaluateOutputText(text(std::string(kSlow) + "output { text = \"\\(result)\" }"));
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_STREQ(e.what(), "Evaluation timed out after 1.5 second(s).");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_THROW(evaluator->evaluateOutputText(text("output { text = \"x\" }")), std::logic_error);
  // The time-out thread closed the evaluator and leaves on its own; `close` waits for it, so the
  // count of such threads below does not depend on how soon it left.
  evaluator->close();
  // A loop inside a native member (the fold) is cancelled as well.
  auto native = makeEvaluator(std::chrono::milliseconds(1500));
  try {
    native->evaluateExpressionString(text("x = 1"), "IntSeq(1, 100000000000).fold(0, (a, b) -> a + b)");
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_STREQ(e.what(), "Evaluation timed out after 1.5 second(s).");
  }
  native->close();
  // An evaluation that ends in time leaves the evaluator usable.
  auto quick = makeEvaluator(std::chrono::seconds(30));
  EXPECT_EQ(quick->evaluateOutputText(text("output { text = \"a\" }")), "a");
  EXPECT_EQ(quick->evaluateOutputText(text("output { text = \"b\" }")), "b");
  // Its waiting time-out thread is joined by `close`, not left behind.
  EXPECT_EQ(timeoutThreads(), 1);
  quick->close();
  EXPECT_EQ(timeoutThreads(), 0);
}

// A `for` or a spread over a sequence of Ints runs in native code, and its iterations may call
// no function at all; the time-out still ends it.
TEST(EvaluatorTest, TimeOutStopsGeneratorLoops) {
  for (const char* expr : {"new Listing { for (i in IntSeq(0, 9223372036854775807)) { when (false) { i } } }.length",
                           // A spread that fits an object's element count (a longer one is refused at once).
                           "new Listing { ...IntSeq(0, 2000000000) }.length"}) {
    SCOPED_TRACE(expr);
    auto evaluator = makeEvaluator(std::chrono::milliseconds(1500));
    try {
      evaluator->evaluateExpressionString(text("x = 1"), expr);
      FAIL();
    } catch (const core::VylException& e) {
      EXPECT_STREQ(e.what(), "Evaluation timed out after 1.5 second(s).");
    }
    evaluator->close();
  }
}

TEST(EvaluatorTest, LongestTimeOutsNeverFire) {
  // The largest time-out the command line and the server accept lies far beyond the clock's
  // range from now; it is a time-out that never comes, not an overflow.
  for (auto seconds : {std::chrono::seconds(9223372036), std::chrono::seconds(9223372036 / 2)}) {
    auto evaluator = makeEvaluator(std::chrono::duration_cast<std::chrono::nanoseconds>(seconds));
    EXPECT_EQ(evaluator->evaluateOutputText(text("output { text = \"a\" }")), "a");
    evaluator->close();
  }
}

TEST(EvaluatorTest, CommandLineTimeout) {
  TempDir dir;
  dir.write("slow.vyl", std::string(kSlow) + "output { text = \"\\(result)\" }\n");
  ProcessResult r = runVyl({"eval", "--timeout", "1", "slow.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Evaluation timed out after 1 second(s).\n");
}

TEST(EvaluatorTest, DependencyNotationNeedsAProject) {
  auto evaluator = makeEvaluator();
  try {
    evaluator->evaluateOutputText(ModuleSource::ofUri(Uri::parse("@dep/x.vyl")));
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot resolve dependency because there is no project found."),
              std::string::npos)
        << e.what();
  }
}

TEST(EvaluatorTest, ExpressionsAsTextAndInTheBinaryEncoding) {
  auto evaluator = makeEvaluator();
  ModuleSource module = text("local n = 2\nfoo { bar = n * 3 }\noutput { text = \"hi\" }\n");
  EXPECT_EQ(evaluator->evaluateExpressionString(module, "foo.bar + n"), "8");
  EXPECT_EQ(evaluator->evaluateExpressionString(module, "output.text"), "hi");
  EXPECT_EQ(evaluator->evaluateExpressionString(module, "\"\\(foo.bar)!\""), "6!");
  using Bytes = std::vector<uint8_t>;
  EXPECT_EQ(evaluator->evaluateExpressionVylBinary(module, "List(1, foo.bar)"), (Bytes{0x92, 0x04, 0x92, 0x01, 0x06}));
  EXPECT_EQ(evaluator->evaluateExpressionVylBinary(module, "output.text"), (Bytes{0xA2, 'h', 'i'}));
  // The `Bytes` value, not its raw content.
  EXPECT_EQ(evaluator->evaluateExpressionVylBinary(module, "output.bytes"),
            (Bytes{0x92, 0x0F, 0xC4, 0x02, 'h', 'i'}));
  Bytes whole = evaluator->evaluateExpressionVylBinary(module, "module");
  ASSERT_GE(whole.size(), 2u);
  EXPECT_EQ(whole[0], 0x94);  // an object: code, class name, module URI, members
  EXPECT_EQ(whole[1], 0x01);
  try {
    evaluator->evaluateExpressionVylBinary(module, "new Dynamic { x = throw(\"boom\") }");
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos) << e.what();
  }
  try {
    evaluator->evaluateExpressionString(module, "foo.");
    FAIL();
  } catch (const core::VylException& e) {
    EXPECT_NE(std::string(e.what()).find("repl:text"), std::string::npos) << e.what();
  }
  evaluator->close();
}

// A server evaluates expressions on one evaluator without end, and each expression's own nodes
// are freed when its evaluation ends. What the expressions made for the module stays: a module
// they import, the classes and methods of the standard library they were the first to use, the
// module's values they forced, a failed import. Every round gives the same results and reports,
// whatever the round before freed; the first round meets each of those for the first time.
TEST(EvaluatorTest, RepeatedExpressionsKeepTheirResultsAndReports) {
  TempDir dir;
  auto lib = dir.write("lib.vyl", "y = \"from lib\"\nfunction fail(n) = throw(\"lib failed \\(n)\")\n");
  auto main = dir.write("main.vyl",
                        "local base = 40\n"
                        "people { [\"ann\"] = 31; [\"bob\"] = 45 }\n"
                        "scores = new Mapping { [\"ann\"] = 31; [\"bob\"] = 45 }\n"
                        "function older(n) = people.toMap().filter((_, a) -> a > n).keys\n"
                        "lib = import(\"lib.vyl\")\n");
  ModuleSource source = ModuleSource::ofUri(Uri::parse("file://" + main.string()));
  std::string libUri = "file://" + lib.string();
  std::string missingUri = "file://" + (dir.path() / "missing.vyl").string();
  const std::string expressions[] = {
      "List(3, 1, 2).map((x) -> x * base).fold(0, (a, b) -> a * 1000 + b)",
      "new Listing { 1; 2; base }.toList().reverse()",
      "IntSeq(1, 4).toList().toSet().contains(3)",
      "\"abc\".toUpperCase().padStart(6, \"-\")",
      "import(\"vyl:math\").sqrt(16)",
      "older(40).toList()",
      "(scores as Mapping<String, Int>)[\"bob\"] + scores[\"ann\"]",
      "new Dynamic { f = (x) -> x + base; g = f.apply(2) }.g",
      "import(\"" + libUri + "\").y + \" / \" + lib.y",
      // A mapping of the module keeps the key type that checked it last, for the next check.
      "(scores is Mapping<String, Int>) && !(scores is Mapping<String(length < 3), Int>)",
      "people[\"carl\"]",
      "lib.fail(base)",
      "import(\"" + missingUri + "\")",
      "scores.toMap().mapValues((_, v) -> v.nope)",
      "older(",
  };
  auto evaluator = makeEvaluator();
  auto results = [&] {
    std::vector<std::string> out;
    for (const std::string& expression : expressions) {
      try {
        out.push_back(evaluator->evaluateExpressionString(source, expression));
      } catch (const core::VylException& e) {
        out.push_back(std::string("error: ") + e.what());
      }
      std::vector<uint8_t> bytes;
      try {
        bytes = evaluator->evaluateExpressionVylBinary(source, expression);
      } catch (const core::VylException& e) {
        out.push_back(std::string("error: ") + e.what());
        continue;
      }
      out.emplace_back(bytes.begin(), bytes.end());
    }
    return out;
  };
  std::vector<std::string> first = results();
  ASSERT_EQ(first.size(), 30u);
  EXPECT_EQ(first[0], "120040080");
  EXPECT_EQ(first[2], "List(40, 2, 1)");
  EXPECT_EQ(first[4], "true");
  EXPECT_EQ(first[6], "---ABC");
  EXPECT_EQ(first[8], "4.0");
  EXPECT_EQ(first[10], "List(\"bob\")");
  EXPECT_EQ(first[12], "76");
  EXPECT_EQ(first[14], "42");
  EXPECT_EQ(first[16], "from lib / from lib");
  EXPECT_EQ(first[18], "true");
  for (size_t i = 20; i < first.size(); ++i) EXPECT_TRUE(first[i].starts_with("error: ")) << i << ": " << first[i];
  EXPECT_NE(first[20].find("carl"), std::string::npos) << first[20];
  // The trace runs through the library's function to the expression as it was written.
  EXPECT_NE(first[22].find("lib failed 40"), std::string::npos) << first[22];
  EXPECT_NE(first[22].find("lib.vyl"), std::string::npos) << first[22];
  EXPECT_NE(first[22].find("lib.fail(base)"), std::string::npos) << first[22];
  EXPECT_NE(first[24].find("missing.vyl"), std::string::npos) << first[24];
  EXPECT_NE(first[26].find("nope"), std::string::npos) << first[26];
  EXPECT_NE(first[28].find("repl:text"), std::string::npos) << first[28];
  for (int round = 0; round < 3; ++round) EXPECT_EQ(results(), first) << "round " << round;
  EXPECT_EQ(evaluator->evaluateExpressionString(source, "lib.y"), "from lib");
  evaluator->close();
}

TEST(EvaluatorTest, ExportedValuesOfEveryBuiltInKind) {
  auto evaluator = makeEvaluator();
  core::ExportedValue value = evaluator->evaluateOutputValueAs(
      text("output { value = new Dynamic { i = 1; f = 1.5; b = true; s = \"x\"; n = null; l = List(1); "
           "set = Set(2); m = Map(\"k\", 3); p = Pair(1, 2); d = 2.s; size = 3.kb; r = Regex(#\"a\\d\"#); "
           "listing = new Listing { 4 }; mapping = new Mapping { [\"e\"] = 5 } } }"),
      *core::VClassInfo::baseClass("Dynamic"));
  const core::VObject* object = value.asObject();
  ASSERT_TRUE(object);
  EXPECT_EQ(object->toString(),
            "Dynamic { i = 1; f = 1.5; b = true; s = x; n = null; l = [1]; set = [2]; m = {k=3}; p = Pair(1, 2); "
            "d = 2.s; size = 3.kb; r = a\\d; listing = [4]; mapping = {e=5} }");
  const core::VRegex* regex = object->getProperty("r").asRegex();
  ASSERT_TRUE(regex);
  EXPECT_EQ(regex->pattern(), "a\\d");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(regex->compiled().matcher(icu::UnicodeString("a7"), status));
  EXPECT_TRUE(U_SUCCESS(status) && matcher->matches(status));
  for (auto [expression, kind] : {std::pair{"IntSeq(1, 3)", "IntSeq"}, std::pair{"(x) -> x", "Function1"}}) {
    try {
      evaluator->evaluateOutputValueAs(text(std::string("output { value = new Dynamic { x = ") + expression + " } }"),
                                       *core::VClassInfo::baseClass("Dynamic"));
      FAIL() << expression;
    } catch (const core::VylException& e) {
      EXPECT_NE(std::string(e.what()).find("A value of type `" + std::string(kind) + "` cannot be exported."),
                std::string::npos)
          << e.what();
    }
  }
  evaluator->close();
}

// A listing or mapping that holds itself, or collections nested past the stack, end in the
// stack-overflow error of the export instead of exhausting the stack.
TEST(EvaluatorTest, ValuesThatNestWithoutEndAreRefusedByTheExport) {
  auto evaluator = makeEvaluator();
  for (const char* value : {"new Dynamic { l = new Listing { l } }", "new Dynamic { m = new Mapping { [\"k\"] = m } }",
                            "new Dynamic { d = IntSeq(1, 300000).fold(List(), (acc, i) -> List(acc)) }",
                            "new Dynamic { d = IntSeq(1, 300000).fold(List(), (acc, i) -> Pair(1, acc)) }"}) {
    try {
      evaluator->evaluateOutputValueAs(text(std::string("output { value = ") + value + " }"),
                                       *core::VClassInfo::baseClass("Dynamic"));
      FAIL() << value;
    } catch (const core::VylException& e) {
      EXPECT_STREQ(e.what(), "\u2013\u2013 Vyl Error \u2013\u2013\nA stack overflow occurred.\n") << value;
    }
  }
  // The evaluator is still usable.
  EXPECT_EQ(evaluator->evaluateOutputText(text("output { text = \"ok\" }")), "ok");
  evaluator->close();
}

// The evaluator reports each refusal of its security manager with the manager's own words.
TEST(EvaluatorTest, SecurityRefusals) {
  TempDir dir;
  TempDir outside;
  outside.write("x.vyl", "x = 1\n");
  namespace SM = core::SecurityManagers;
  auto evaluatorWith = [](std::shared_ptr<core::SecurityManager> manager) {
    auto builder = core::EvaluatorBuilder::unconfigured();
    builder.setSecurityManager(std::move(manager))
        .setStackFrameTransformer(core::StackFrameTransformers::identity())
        .addModuleKeyFactory(core::module::ModuleKeyFactories::standardLibrary())
        .addModuleKeyFactory(core::module::ModuleKeyFactories::file())
        .addResourceReader(core::resource::ResourceReaders::environmentVariable());
    return builder.build();
  };
  auto reportOf = [](core::Evaluator& evaluator, const std::string& source) {
    try {
      evaluator.evaluateExpressionString(text(source), "y");
    } catch (const core::VylException& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  std::string x = "file://" + (outside.path() / "x.vyl").string();
  auto narrow = evaluatorWith(SM::standard({core::UriPattern::compile("repl:"), core::UriPattern::compile("vyl:")},
                                           {}, SM::getDefaultTrustLevel, std::nullopt));
  EXPECT_NE(reportOf(*narrow, "import \"" + x + "\"\ny = x.x\n")
                .find("Refusing to load module `" + x +
                      "` because it does not match any entry in the module allowlist (`--allowed-modules`)."),
            std::string::npos);
  EXPECT_NE(reportOf(*narrow, "y = read(\"env:HOME\")\n")
                .find("Refusing to read resource `env:HOME` because it does not match any entry in the resource "
                      "allowlist (`--allowed-resources`)."),
            std::string::npos);
  auto rooted = evaluatorWith(SM::standard({core::UriPattern::compile("repl:"), core::UriPattern::compile("vyl:"),
                                            core::UriPattern::compile("file:")},
                                           {}, SM::getDefaultTrustLevel, dir.path()));
  EXPECT_NE(reportOf(*rooted, "import \"" + x + "\"\ny = x.x\n")
                .find("Refusing to load module `" + x + "` because it is not within the root directory (`--root-dir`)."),
            std::string::npos);
  narrow->close();
  rooted->close();
}

// With a root directory, the check of a path that can name no file (it holds a NUL character)
// reports the same I/O error as the import or read would without one.
TEST(EvaluatorTest, RootDirectoryAndAPathWithNul) {
  TempDir dir;
  namespace SM = core::SecurityManagers;
  auto builder = core::EvaluatorBuilder::unconfigured();
  builder
      .setSecurityManager(SM::standard({core::UriPattern::compile("repl:"), core::UriPattern::compile("vyl:"),
                                        core::UriPattern::compile("file:")},
                                       {core::UriPattern::compile("file:")}, SM::getDefaultTrustLevel, dir.path()))
      .setStackFrameTransformer(core::StackFrameTransformers::identity())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::standardLibrary())
      .addModuleKeyFactory(core::module::ModuleKeyFactories::file())
      .addResourceReader(core::resource::ResourceReaders::file());
  auto evaluator = builder.build();
  auto reportOf = [&](const std::string& source) {
    try {
      evaluator->evaluateExpressionString(text(source), "y");
    } catch (const core::VylException& e) {
      return std::string(e.what());
    }
    return std::string("(no error)");
  };
  std::string uri = "file://" + dir.path().string() + "/a%00b";
  std::string import = reportOf("y = import(\"" + uri + ".vyl\")\n");
  EXPECT_NE(import.find("I/O error loading module `" + uri + ".vyl`."), std::string::npos) << import;
  EXPECT_NE(import.find("Nul character not allowed"), std::string::npos) << import;
  std::string read = reportOf("y = read(\"" + uri + ".txt\")\n");
  EXPECT_NE(read.find("I/O error reading resource `" + uri + ".txt`."), std::string::npos) << read;
  evaluator->close();
}

}  // namespace vyl::cli::test
