// `vyl test` end to end: fact reports, example files across runs, reporters, JUnit files and exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "cli_process.h"

namespace vyl::cli::test {

namespace fs = std::filesystem;

namespace {

ProcessResult runTest(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"test", "--color", "never", "--no-power-assertions"});
  return runVyl(args, dir.path());
}

std::string uriOf(const TempDir& dir, const std::string& name) { return "file://" + (dir.path() / name).string(); }

}  // namespace

TEST(TestCommandTest, FactsAreCountedAndReported) {
  TempDir dir;
  dir.write("calc.vyl", R"(amends "vyl:test"

facts {
  ["math"] {
    1 + 1 == 2
    local x = 3
    x == 4
    throw("boom")
    "not a boolean"
  }
  ["empty"] {}
}
)");
  ProcessResult r = runTest(dir, {"calc.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "");
  std::string at = uriOf(dir, "calc.vyl");
  // The local member is neither evaluated nor counted; the error and the non-Boolean value
  // are errors of the group, the false fact its one failure; all four count as asserts.
  EXPECT_TRUE(r.out.starts_with("module calc\n  facts\n    ✘ math\n       x == 4 (" + at + ", line 7)\n"
                                "       –– Vyl Error ––\n       boom\n\n       8 | throw(\"boom\")\n"))
      << r.out;
  EXPECT_NE(r.out.find("       Expected value of type `Boolean`, but got type `String`."), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\n    ✔ empty\n\n50.0% tests pass [1/2 failed], 25.0% asserts pass [3/4 failed]\n"))
      << r.out;
}

TEST(TestCommandTest, PowerAssertionDiagramEndsItsFirstLineWithTheLocation) {
  TempDir dir;
  dir.write("p.vyl", "amends \"vyl:test\"\nfacts { [\"f\"] { local n = 3\n n + 1 == 5 } }\n");
  ProcessResult r = runVyl({"test", "--color", "never", "p.vyl"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("    ✘ f\n       n + 1 == 5 (" + uriOf(dir, "p.vyl") + ", line 3)\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("       │ 4   false\n       3\n"), std::string::npos) << r.out;
}

TEST(TestCommandTest, AFactThatOverridesAnElementByIndexShowsItsExpression) {
  TempDir dir;
  dir.write("o.vyl", "amends \"vyl:test\"\nlocal n = 3\nlocal base = new Listing<Boolean> { true }\n"
                     "facts { [\"g\"] = (base) { [0] = n + 1 == 5 } }\n");
  std::string at = uriOf(dir, "o.vyl");
  // The fact is the expression after the index, in the message as in the diagram.
  ProcessResult plain = runTest(dir, {"o.vyl"});
  EXPECT_EQ(plain.exitCode, 1);
  EXPECT_NE(plain.out.find("       n + 1 == 5 (" + at + ", line 4)\n"), std::string::npos) << plain.out;
  ProcessResult diagram = runVyl({"test", "--color", "never", "o.vyl"}, dir.path());
  EXPECT_EQ(diagram.exitCode, 1);
  EXPECT_EQ(diagram.err, "");
  EXPECT_NE(diagram.out.find("       n + 1 == 5 (" + at + ", line 4)\n       │ │   │\n       │ 4   false\n       3\n"),
            std::string::npos)
      << diagram.out;
}

TEST(TestCommandTest, AnOverriddenElementIsOneFactOrExample) {
  TempDir dir;
  dir.write("o.vyl", R"(amends "vyl:test"
local base = new Listing<Boolean> { true; 1 == 1; true }
facts {
  ["index"] = (base) { [1] = 1 == 2 }
  ["predicate"] = (base) { [[true]] = false }
}
examples { ["e"] = (new Listing { 1; 2 }) { [0] = 10 } }
)");
  std::string at = uriOf(dir, "o.vyl");
  // Each element is run once, by the definition that computes it: the overridden definitions
  // of the base listing are neither counted nor shown.
  ProcessResult first = runTest(dir, {"o.vyl"});
  EXPECT_EQ(first.exitCode, 1);
  EXPECT_EQ(first.out, "module o\n  facts\n    ✘ index\n       1 == 2 (" + at + ", line 4)\n    ✘ predicate\n       false (" +
                           at + ", line 5)\n       false (" + at + ", line 5)\n       false (" + at +
                           ", line 5)\n  examples\n    ✍️ e\n\n"
                           "0.0% tests pass [3/3 failed], 28.5% asserts pass [5/7 failed]\n");
  dir.write("o.vyl", "amends \"vyl:test\"\nexamples { [\"e\"] = (new Listing { 1; 2 }) { [0] = 11 } }\n");
  ProcessResult second = runTest(dir, {"o.vyl"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_NE(second.out.find("    ✘ e\n       #0: (" + at + ", line 2)\n"), std::string::npos) << second.out;
  EXPECT_TRUE(second.out.ends_with("0.0% tests pass [1/1 failed], 50.0% asserts pass [1/2 failed]\n")) << second.out;
}

TEST(TestCommandTest, AGroupsDefaultFunctionIsNoFactOrExample) {
  TempDir dir;
  dir.write("d.vyl", R"(amends "vyl:test"
facts { ["f"] { default = (_) -> false; true } }
examples { ["e"] { default = (_) -> 5; 1 } }
)");
  // `default` is the listing's hidden property, set in the body: it is neither counted as a fact
  // nor compared as an example, so the run that follows a recording one matches it.
  ProcessResult first = runTest(dir, {"d.vyl"});
  EXPECT_EQ(first.exitCode, 10);
  EXPECT_EQ(first.out, "module d\n  facts\n    ✔ f\n  examples\n    ✍️ e\n\n1 examples written\n");
  ProcessResult second = runTest(dir, {"d.vyl"});
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, "module d\n  facts\n    ✔ f\n  examples\n    ✔ e\n\n"
                        "100.0% tests pass [2 passed], 100.0% asserts pass [2 passed]\n");
}

TEST(TestCommandTest, ExamplesAreRecordedThenValidated) {
  TempDir dir;
  fs::path module = dir.write("ex.vyl", R"(amends "vyl:test"
examples {
  ["create Pigeons"] {
    new { name = "Pigeon"; age = 21 }
    new { name = "Pigeon"; age = 42 }
  }
  ["text"] { "a" }
}
)");
  fs::path expected = dir.path() / "ex.vyl-expected.tcn";
  fs::path actual = dir.path() / "ex.vyl-actual.tcn";
  ProcessResult first = runTest(dir, {"ex.vyl"});
  EXPECT_EQ(first.exitCode, 10);
  EXPECT_EQ(first.out, "module ex\n  examples\n    ✍️ create Pigeons\n    ✍️ text\n\n2 examples written\n");
  const std::string recorded = R"(examples {
  ["create Pigeons"] {
    new {
      name = "Pigeon"
      age = 21
    }
    new {
      name = "Pigeon"
      age = 42
    }
  }
  ["text"] {
    "a"
  }
}
)";
  EXPECT_EQ(readFile(expected), recorded);

  // A left-over actual file goes away when everything matches.
  dir.write("ex.vyl-actual.tcn", "stale");
  ProcessResult second = runTest(dir, {"ex.vyl"});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out,
            "module ex\n  examples\n    ✔ create Pigeons\n    ✔ text\n\n"
            "100.0% tests pass [2 passed], 100.0% asserts pass [3 passed]\n");
  EXPECT_FALSE(fs::exists(actual));

  // Two differences: the actual file is written once and both failures point into it.
  std::string text = readFile(module);
  text.replace(text.find("age = 42"), 8, "age = 43");
  text.replace(text.find("\"a\""), 3, "\"b\"");
  dir.write("ex.vyl", text);
  ProcessResult changed = runTest(dir, {"ex.vyl"});
  EXPECT_EQ(changed.exitCode, 1);
  std::string at = uriOf(dir, "ex.vyl");
  EXPECT_NE(changed.out.find("    ✘ create Pigeons\n       #1: (" + at + ", line 5)\n         Expected: (" +
                             uriOf(dir, "ex.vyl-expected.tcn") +
                             ", line 7)\n         new {\n           name = \"Pigeon\"\n           age = 42\n"
                             "         }\n         Actual: (" +
                             uriOf(dir, "ex.vyl-actual.tcn") +
                             ", line 7)\n         new {\n           name = \"Pigeon\"\n           age = 43\n         }\n"),
            std::string::npos)
      << changed.out;
  EXPECT_NE(changed.out.find("       #0: (" + at + ", line 7)\n         Expected: ("), std::string::npos)
      << changed.out;
  EXPECT_EQ(readFile(expected), recorded);
  std::string actualText = readFile(actual);
  EXPECT_NE(actualText.find("age = 43"), std::string::npos) << actualText;
  EXPECT_NE(actualText.find("\"b\""), std::string::npos) << actualText;
}

TEST(TestCommandTest, ObjectsInsideCollectionsAndKeysReadBackFromTheExpectedFile) {
  TempDir dir;
  dir.write("c.vyl", R"(amends "vyl:test"
local class P { name: String }
examples {
  ["objects"] {
    List(new P { name = "a" }, Set(new Listing { new { y = 1 } }))
    Map(new Dynamic { x = 1 }, new Mapping { ["k"] = 2 })
    Pair(new Mapping { [1] = 1 }, 2)
    new Mapping { [new Dynamic { a = 1 }] = 2 }
    new Listing { new P { name = "b" } }
  }
}
)");
  ASSERT_EQ(runTest(dir, {"c.vyl"}).exitCode, 10);
  // Where a `new` could not find its parent when the file is loaded again (an entry key, a
  // member of a list, set or map, a pair component), the object names it; elements of an
  // object body stay as they were.
  EXPECT_EQ(readFile(dir.path() / "c.vyl-expected.tcn"), R"(examples {
  ["objects"] {
    List(new Dynamic {
      name = "a"
    }, Set(new Listing {
      new {
        y = 1
      }
    }))
    Map(new Dynamic {
      x = 1
    }, new Mapping {
      ["k"] = 2
    })
    Pair(new Mapping {
      [1] = 1
    }, 2)
    new {
      [new Dynamic {
        a = 1
      }] = 2
    }
    new {
      new {
        name = "b"
      }
    }
  }
}
)");
  ProcessResult second = runTest(dir, {"c.vyl"});
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.out, "module c\n  examples\n    ✔ objects\n\n"
                        "100.0% tests pass [1 passed], 100.0% asserts pass [5 passed]\n");
  // A difference is shown in the compared form, which names no parent, and the actual file
  // written for it is read back as well.
  std::string text = readFile(dir.path() / "c.vyl");
  text.replace(text.find("name = \"a\""), 10, "name = \"A\"");
  dir.write("c.vyl", text);
  ProcessResult changed = runTest(dir, {"c.vyl"});
  EXPECT_EQ(changed.err, "");
  EXPECT_EQ(changed.exitCode, 1);
  EXPECT_NE(changed.out.find(", line 3)\n         List(new {\n           name = \"a\"\n"), std::string::npos)
      << changed.out;
  EXPECT_NE(changed.out.find(", line 3)\n         List(new {\n           name = \"A\"\n"), std::string::npos)
      << changed.out;
  EXPECT_TRUE(changed.out.ends_with("0.0% tests pass [1/1 failed], 80.0% asserts pass [1/5 failed]\n")) << changed.out;
}

TEST(TestCommandTest, GroupsThatDoNotMatchTheExpectedFile) {
  TempDir dir;
  dir.write("g.vyl", "amends \"vyl:test\"\nexamples { [\"len\"] { 1; 2 } [\"gone\"] { 3 } }\n");
  ASSERT_EQ(runTest(dir, {"g.vyl"}).exitCode, 10);
  dir.write("g.vyl", "amends \"vyl:test\"\nexamples { [\"len\"] { 1; 2; 3 } [\"new\"] { 4 } }\n");
  ProcessResult r = runTest(dir, {"g.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  std::string at = uriOf(dir, "g.vyl");
  EXPECT_EQ(r.out, "module g\n  examples\n    ✘ len\n       (" + at +
                       ", line 2)\n       Output mismatch: Expected \"len\" to contain 2 examples, but found 3\n"
                       "    ✘ new\n       (" + at +
                       ", line 2)\n       Output mismatch: \"new\" exists in actual but not in expected output\n"
                       "    ✘ gone\n       (" + uriOf(dir, "g.vyl-expected.tcn") +
                       ", line 6)\n       Output mismatch: \"gone\" exists in expected but not in actual output\n\n"
                       "0.0% tests pass [3/3 failed], 0.0% asserts pass [3/3 failed]\n");
  // Only the missing group made the actual file be written.
  EXPECT_TRUE(fs::exists(dir.path() / "g.vyl-actual.tcn"));
}

TEST(TestCommandTest, MembersMadeBySpreadsAreShownAtTheirGroupOrModule) {
  TempDir dir;
  const std::string module = R"(amends "vyl:test"
facts {
  ["spread"] {
    ...List(true, false)
  }
}
examples {
  ...Map("made", new Listing { 1 })
  ["kept"] {
    ...List(1, 2)
  }
}
)";
  dir.write("s.vyl", module);
  std::string at = uriOf(dir, "s.vyl");
  // Neither the spread fact nor the spread group has source text of its own: the fact is shown
  // at its group, the group at the module.
  for (const char* powerAssertions : {"--no-power-assertions", "--power-assertions"}) {
    fs::remove(dir.path() / "s.vyl-expected.tcn");
    ProcessResult first = runVyl({"test", "--color", "never", powerAssertions, "s.vyl"}, dir.path());
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "module s\n  facts\n    ✘ spread\n       (" + at + ", line 3)\n  examples\n    ✍️ made\n"
                         "    ✍️ kept\n\n0.0% tests pass [3/3 failed], 25.0% asserts pass [3/4 failed]\n")
        << powerAssertions;
  }
  std::string changed = module;
  changed.replace(changed.find("List(1, 2)"), 10, "List(1, 3)");
  changed.replace(changed.find("Listing { 1 }"), 13, "Listing { 1; 2 }");
  dir.write("s.vyl", changed);
  ProcessResult second = runTest(dir, {"s.vyl"});
  EXPECT_EQ(second.exitCode, 1);
  EXPECT_EQ(second.err, "");
  EXPECT_NE(second.out.find("    ✘ made\n       (" + at +
                            ", line 1)\n       Output mismatch: Expected \"made\" to contain 1 examples, but found 2\n"
                            "    ✘ kept\n       #1: (" + at + ", line 9)\n         Expected: (" +
                            uriOf(dir, "s.vyl-expected.tcn") + ", line 7)\n         2\n"),
            std::string::npos)
      << second.out;
}

TEST(TestCommandTest, AFailedRecordingKeepsTheExpectedFileAndClaimsNoWrite) {
  TempDir dir;
  dir.write("k.vyl", "amends \"vyl:test\"\nexamples { [\"a\"] { 1 } [\"b\"] { 2 } }\n");
  ASSERT_EQ(runTest(dir, {"k.vyl"}).exitCode, 10);
  fs::path expected = dir.path() / "k.vyl-expected.tcn";
  std::string before = readFile(expected);
  dir.write("k.vyl", "amends \"vyl:test\"\nexamples { [\"a\"] { 1 } [\"b\"] { throw(\"no\") } }\n");
  ProcessResult r = runTest(dir, {"--overwrite", "k.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readFile(expected), before);
  EXPECT_EQ(r.out.find("✍️"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    ✔ a\n    ✘ b\n       –– Vyl Error ––\n       no\n"), std::string::npos) << r.out;
  // Without the error, overwrite records anew.
  dir.write("k.vyl", "amends \"vyl:test\"\nexamples { [\"a\"] { 5 } }\n");
  ProcessResult again = runTest(dir, {"--overwrite", "k.vyl"});
  EXPECT_EQ(again.exitCode, 10);
  EXPECT_EQ(readFile(expected), "examples {\n  [\"a\"] {\n    5\n  }\n}\n");
}

TEST(TestCommandTest, OverwriteKeepsTheLinksOfTheExpectedFile) {
  TempDir dir;
  dir.write("k.vyl", "amends \"vyl:test\"\nexamples { [\"a\"] { 5 } }\n");
  dir.write("store/k.tcn", "examples { [\"a\"] { 1 } }\n");
  fs::path expected = dir.path() / "k.vyl-expected.tcn";
  fs::create_symlink("store/k.tcn", expected);
  fs::create_hard_link(dir.path() / "store/k.tcn", dir.path() / "store/other.tcn");
  ProcessResult r = runTest(dir, {"--overwrite", "k.vyl"});
  EXPECT_EQ(r.exitCode, 10) << r.out << r.err;
  // The link stays a link, and the file it leads to, under both its names, has the new text.
  EXPECT_TRUE(fs::is_symlink(expected));
  const std::string recorded = "examples {\n  [\"a\"] {\n    5\n  }\n}\n";
  EXPECT_EQ(readFile(dir.path() / "store/k.tcn"), recorded);
  EXPECT_EQ(readFile(dir.path() / "store/other.tcn"), recorded);
}

TEST(TestCommandTest, BrokenExpectedFileFailsTheModule) {
  TempDir dir;
  dir.write("b.vyl", "amends \"vyl:test\"\nexamples { [\"a\"] { 1 } }\n");
  dir.write("b.vyl-expected.tcn", "other = 1\n");
  ProcessResult r = runTest(dir, {"b.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "Error evaluating module " + (dir.path() / "b.vyl").string() +
                       ":\n–– Vyl Error ––\nTest output file `" + (dir.path() / "b.vyl-expected.tcn").string() +
                       "` has invalid structure (delete the file and rerun the test).\n");

  // An expected file that cannot be read (here a directory of its name) is the reading error.
  std::filesystem::remove(dir.path() / "b.vyl-expected.tcn");
  std::filesystem::create_directories(dir.path() / "b.vyl-expected.tcn" / "inside");
  ProcessResult unreadable = runTest(dir, {"b.vyl"});
  EXPECT_EQ(unreadable.exitCode, 1);
  EXPECT_EQ(unreadable.err, "Error evaluating module " + (dir.path() / "b.vyl").string() +
                                ":\n–– Vyl Error ––\nI/O error reading test output file `" +
                                (dir.path() / "b.vyl-expected.tcn").string() + "`.\nIoError: cannot read the file\n");
}

TEST(TestCommandTest, ModulesReportersAndErrors) {
  TempDir dir;
  dir.write("a.vyl", "amends \"vyl:test\"\nfacts { [\"ok\"] { true } }\n");
  dir.write("b.vyl", "module b\nfoo = 1\n");
  dir.write("c.vyl", "amends \"vyl:test\"\nfacts { [\"bad\"] { false } }\n");
  dir.write("d.vyl", "x = \n");
  ProcessResult spec = runTest(dir, {"d.vyl", "c.vyl", "b.vyl", "a.vyl"});
  EXPECT_EQ(spec.exitCode, 1);
  EXPECT_TRUE(spec.out.starts_with("module a\n  facts\n    ✔ ok\n\nmodule b\n  –– Vyl Error ––\n  Expected value of "
                                   "type `vyl.test`, but got type `b`.\n"))
      << spec.out;
  EXPECT_NE(spec.out.find("\nmodule c\n  facts\n    ✘ bad\n       false ("), std::string::npos) << spec.out;
  EXPECT_TRUE(spec.err.starts_with("Error evaluating module " + (dir.path() / "d.vyl").string() +
                                   ":\n–– Vyl Error ––\n"))
      << spec.err;
  // The minimal reporter leaves passing modules out entirely.
  ProcessResult minimal = runTest(dir, {"--test-reporter", "MINIMAL", "a.vyl", "c.vyl"});
  EXPECT_TRUE(minimal.out.starts_with("module c\n  facts\n    ✘ bad\n")) << minimal.out;
  ProcessResult none = runTest(dir, {});
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_NE(none.err.find("Usage: vyl test [<options>] <modules>...\n\nError: missing argument <modules>"),
            std::string::npos)
      << none.err;
}

TEST(TestCommandTest, WithoutModulesTheProjectsTestsRunInTheirOrder) {
  TempDir dir;
  dir.write("VylProject", "amends \"vyl:Project\"\ntests { \"b.vyl\"; \"a.vyl\" }\n");
  dir.write("a.vyl", "amends \"vyl:test\"\nfacts { [\"a\"] { true } }\n");
  dir.write("b.vyl", "amends \"vyl:test\"\nfacts { [\"b\"] { true } }\n");
  ProcessResult r = runTest(dir, {});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "module b\n  facts\n    ✔ b\n\nmodule a\n  facts\n    ✔ a\n\n"
                   "100.0% tests pass [2 passed], 100.0% asserts pass [2 passed]\n");
  dir.write("VylProject", "amends \"vyl:Project\"\n");
  ProcessResult none = runTest(dir, {});
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.out, "\n0.0% tests pass [0 passed], 0.0% asserts pass [0 passed]\n");
}

TEST(TestCommandTest, JUnitReports) {
  TempDir dir;
  dir.write("m.vyl", "module m\namends \"vyl:test\"\nfacts { [\"ok\"] { true } [\"bad\"] { 1 == 2 } }\n"
                     "examples { [\"log\"] { trace(\"x]]>y\") } }\n");
  dir.write("z.vyl", "module m\namends \"vyl:test\"\n");
  dir.write("evil.vyl", "module `../evil`\namends \"vyl:test\"\n");
  ProcessResult r = runTest(dir, {"--junit-reports", "out", "m.vyl", "z.vyl", "evil.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(readFile(dir.path() / "out" / "m.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuite name=\"m\" tests=\"3\" failures=\"2\">\n"
            "    <testcase classname=\"m.facts\" name=\"ok\"></testcase>\n"
            "    <testcase classname=\"m.facts\" name=\"bad\">\n"
            "        <failure message=\"Fact Failure\">1 == 2 (" + uriOf(dir, "m.vyl") + ", line 3)</failure>\n"
            "    </testcase>\n"
            "    <testcase classname=\"m.examples\" name=\"log\">\n"
            "        <failure message=\"Example Output Written\">(" + uriOf(dir, "m.vyl") +
            ", line 4)\nWrote expected output for test log</failure>\n"
            "    </testcase>\n"
            "    <system-err><![CDATA[\"x]]]]><![CDATA[>y\" = \"x]]]]><![CDATA[>y\"\n]]></system-err>\n"
            "</testsuite>\n");
  EXPECT_NE(r.err.find("Cannot generate JUnit report for " + uriOf(dir, "z.vyl") +
                       ".\nA report with the same name was already generated.\n\nTo fix, provide a different name "
                       "for this module by adding a module header."),
            std::string::npos)
      << r.err;
  // A module name never leads a report out of the chosen directory.
  EXPECT_NE(r.err.find("would be written outside directory"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path() / "evil.xml"));

  // The expected file of the first run now matches, so only the fact fails.
  ProcessResult aggregate =
      runTest(dir, {"--junit-reports", "agg", "--junit-aggregate-reports", "--junit-aggregate-suite-name", "all", "m.vyl"});
  EXPECT_EQ(aggregate.exitCode, 1);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(dir.path() / "agg")) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"all.xml"});
  EXPECT_TRUE(readFile(dir.path() / "agg" / "all.xml")
                  .starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"all\" tests=\"3\" "
                               "failures=\"1\">\n    <testsuite name=\"m\" tests=\"3\" failures=\"1\">\n"));

  // A report directory that is a file: the aggregated report cannot be written, which is said
  // plainly, not as a fault of the program, and no summary follows.
  dir.write("taken", "");
  ProcessResult blocked = runTest(dir, {"--junit-reports", "taken", "--junit-aggregate-reports", "m.vyl"});
  EXPECT_EQ(blocked.exitCode, 1);
  std::string real = fs::canonical(dir.path()).string();
  std::string trace = "vyl: TRACE: \"x]]>y\" = \"x]]>y\" (" + uriOf(dir, "m.vyl") + ", line 4)\n";
  // The file the user asked for is named, not the temporary one it is written through.
  EXPECT_EQ(blocked.err, trace + "Cannot write: Not a directory [" + real + "/taken/vyl-tests.xml]\n");
  EXPECT_EQ(blocked.out.find("tests pass"), std::string::npos) << blocked.out;
  // The same for a module's own report: its error block holds the reason alone.
  ProcessResult blockedModule = runTest(dir, {"--junit-reports", "taken", "m.vyl"});
  EXPECT_EQ(blockedModule.exitCode, 1);
  EXPECT_EQ(blockedModule.err, trace + "Error evaluating module " + real + "/m.vyl:\nCannot write: Not a directory [" + real +
                                   "/taken/m.xml]");
}

TEST(TestCommandTest, JUnitErrorsCarryTheMessageOfEveryKindOfError) {
  TempDir dir;
  // A type mismatch and a violated constraint write their message themselves, unlike the
  // literal and bundle messages of the other two.
  dir.write("e.vyl", "amends \"vyl:test\"\nfacts { [\"e\"] {\n  \"a\" as Int == 1\n"
                     "  let (x: Int(this > 5) = 3) x == 3\n  throw(\"boom\")\n  \"s\".foo == 1\n} }\n");
  ProcessResult r = runTest(dir, {"--junit-reports", "out", "e.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  std::string xml = readFile(dir.path() / "out" / "e.xml");
  for (const std::string& attribute :
       {std::string("<error message=\"Expected value of type `Int`, but got type `String`.&#10;Value: &quot;a&quot;\">"),
        std::string("<error message=\"Type constraint `this &gt; 5` violated.&#10;Value: 3\">"),
        std::string("<error message=\"boom\">"),
        std::string("<error message=\"Cannot find property `foo` in object of type `String`.")}) {
    EXPECT_NE(xml.find(attribute), std::string::npos) << attribute << "\n" << xml;
  }
  EXPECT_EQ(xml.find("<error message=\"\">"), std::string::npos) << xml;
}

TEST(TestCommandTest, TerminalControlsOfTestNamesAreShownNotSent) {
  TempDir dir;
  // Names computed from data can hold an escape sequence; with colour off nothing in the
  // report may act on the terminal.
  dir.write("n.vyl", "amends \"vyl:test\"\nlocal clear = \"\\u{1B}[2J\"\n"
                     "facts { [\"f \\(clear)\"] { false } }\nexamples { [\"e \\(clear)\"] { 1 } }\n");
  for (const char* reporter : {"spec", "minimal"}) {
    fs::remove(dir.path() / "n.vyl-expected.tcn");
    ProcessResult r = runTest(dir, {"--test-reporter", reporter, "n.vyl"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    ✘ f ␛[2J\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    ✍️ e ␛[2J\n"), std::string::npos) << r.out;
  }
  // The group's name quoted in a mismatch message is shown the same way.
  dir.write("n.vyl", "amends \"vyl:test\"\nexamples { [\"new \\u{1B}[31m\"] { 1 } }\n");
  ProcessResult mismatch = runTest(dir, {"n.vyl"});
  EXPECT_EQ(mismatch.out.find('\x1b'), std::string::npos) << mismatch.out;
  EXPECT_NE(mismatch.out.find("Output mismatch: \"new ␛[31m\" exists in actual but not in expected output"),
            std::string::npos)
      << mismatch.out;
}

// A fact's text as written can hold raw controls (an escape character typed into a string
// literal, a file with CRLF line ends); the plain failure text shows them as the diagram does.
TEST(TestCommandTest, TerminalControlsInAFactsTextAreShownNotSent) {
  TempDir dir;
  dir.write("c.vyl", "amends \"vyl:test\"\nfacts { [\"f\"] { \"\x1b[2J\" ==\r\n    \"x\\u{7}\" } }\n");
  ProcessResult r = runTest(dir, {"c.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("    ✘ f\n       \"␛[2J\" ==\n           \"x\\u{7}\" (" + uriOf(dir, "c.vyl") + ", line 2)\n"),
            std::string::npos)
      << r.out;
}

// The example files hold a string's controls as they are; a mismatch shows them as visible
// characters, and the files still read back as the values they were written from.
TEST(TestCommandTest, TerminalControlsInExampleValuesAreShownNotSent) {
  TempDir dir;
  dir.write("v.vyl", "amends \"vyl:test\"\nexamples { [\"e\"] { \"\\u{1B}[31m\\u{7}\" } }\n");
  ASSERT_EQ(runTest(dir, {"v.vyl"}).exitCode, 10);
  ASSERT_EQ(runTest(dir, {"v.vyl"}).exitCode, 0);
  dir.write("v.vyl", "amends \"vyl:test\"\nexamples { [\"e\"] { \"\\u{1B}[32m\\u{7}\" } }\n");
  ProcessResult r = runTest(dir, {"v.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", line 3)\n         \"␛[31m␇\"\n         Actual: ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", line 3)\n         \"␛[32m␇\"\n\n"), std::string::npos) << r.out;
}

// A test file's name can hold controls (a checkout of someone else's project); the line that
// names a module that could not be tested shows them as visible characters.
TEST(TestCommandTest, TerminalControlsInAFailedModulesPathAreShownNotSent) {
  TempDir dir;
  dir.write("e\x1b[2J\n.vyl", "amends \"vyl:test\"\nfacts = 1\n");
  ProcessResult r = runTest(dir, {"e\x1b[2J\n.vyl"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
  EXPECT_TRUE(r.err.starts_with("Error evaluating module " + dir.path().string() + "/e␛[2J␊.vyl:\n–– Vyl Error ––\n"))
      << r.err;
}

TEST(TestCommandTest, AModuleWithoutHeaderIsNamedAfterItsFile) {
  TempDir dir;
  dir.write("two words.vyl", "amends \"vyl:test\"\nfacts { [\"ok\"] { true } }\n");
  ProcessResult r = runTest(dir, {"--junit-reports", "out", "two words.vyl"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The file's name, not the escaped text of its URI.
  EXPECT_TRUE(r.out.starts_with("module two words\n  facts\n    ✔ ok\n")) << r.out;
  EXPECT_TRUE(fs::exists(dir.path() / "out" / "two words.xml"));
}

// An empty report directory is the current directory, as it is for the other path options.
TEST(TestCommandTest, AnEmptyJUnitDirectoryIsTheCurrentDirectory) {
  TempDir dir;
  dir.write("t.vyl", "amends \"vyl:test\"\nfacts { [\"ok\"] { true } }\n");
  ProcessResult each = runTest(dir, {"--junit-reports", "", "t.vyl"});
  EXPECT_EQ(each.exitCode, 0) << each.err;
  EXPECT_EQ(each.err, "");
  EXPECT_TRUE(readFile(dir.path() / "t.xml").starts_with("<?xml")) << each.out;
  ProcessResult aggregate = runTest(dir, {"--junit-reports", "", "--junit-aggregate-reports", "t.vyl"});
  EXPECT_EQ(aggregate.exitCode, 0) << aggregate.err;
  EXPECT_EQ(aggregate.err, "");
  EXPECT_TRUE(readFile(dir.path() / "vyl-tests.xml").starts_with("<?xml"));
}

// XML 1.0 cannot hold most C0 controls even as references: a report that carries them (in a
// failure's message, a test's name, the logs) must still parse.
TEST(TestCommandTest, JUnitReportsWithControlCharactersStayWellFormed) {
  TempDir dir;
  dir.write("c.vyl", "module c\namends \"vyl:test\"\n"
                     "facts { [\"bell\\u{7}name\"] { throw(\"nul\\u{0}and esc\\u{1b}here\") }\n"
                     "  [\"cmp\"] { \"a\\u{1}\" == \"b\" } }\n"
                     "examples { [\"log\"] { trace(\"v\\u{8}t\\u{ffff}\") } }\n");
  ProcessResult r = runTest(dir, {"--junit-reports", "out", "c.vyl"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  fs::path report = dir.path() / "out" / "c.xml";
  std::string xml = readFile(report);
  EXPECT_TRUE(std::all_of(xml.begin(), xml.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 || c == '\n' || c == '\t' || c == '\r';
  })) << xml;
  EXPECT_NE(xml.find("name=\"bell\xEF\xBF\xBDname\""), std::string::npos) << xml;
  // The whole error report, past the U+0000, in the message and in the body.
  EXPECT_NE(xml.find("message=\"nul\xEF\xBF\xBD" "and esc\xEF\xBF\xBDhere\""), std::string::npos) << xml;
  EXPECT_NE(xml.find(">\xE2\x80\x93\xE2\x80\x93 Vyl Error \xE2\x80\x93\xE2\x80\x93\nnul\xEF\xBF\xBD" "and esc"), std::string::npos)
      << xml;
  EXPECT_EQ(xml.find("\xEF\xBF\xBF"), std::string::npos) << xml;
  std::string check = "python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' '" +
                      report.string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0) << xml;
}

// The text report shows an error's whole message, past a U+0000 in it.
TEST(TestCommandTest, ErrorsKeepTheirTextPastANulCharacter) {
  TempDir dir;
  dir.write("n.vyl", "module n\namends \"vyl:test\"\nfacts { [\"nul\"] { throw(\"before\\u{0}after\") } }\n");
  ProcessResult r = runTest(dir, {"n.vyl"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find(std::string("before\0after", 12)), std::string::npos) << r.out;
}

// An error that stops a module's run (here in the value of `facts` itself) is printed whole on
// standard error too, and the next module still runs.
TEST(TestCommandTest, AnErrorThatStopsAModuleKeepsItsTextPastANulCharacter) {
  TempDir dir;
  dir.write("n.vyl", "module n\namends \"vyl:test\"\nfacts = throw(\"before\\u{0}after\")\n");
  dir.write("ok.vyl", "module ok\namends \"vyl:test\"\nfacts { [\"ok\"] { true } }\n");
  ProcessResult r = runTest(dir, {"n.vyl", "ok.vyl"});
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(r.err.starts_with("Error evaluating module " + (dir.path() / "n.vyl").string() +
                                ":\n–– Vyl Error ––\nbefore" + std::string(1, '\0') + "after\n\n3 | facts ="))
      << r.err;
  EXPECT_NE(r.out.find("module ok\n  facts\n    ✔ ok\n"), std::string::npos) << r.out;
}

// Test modules kept on a read-only file system (a checkout mounted read-only) still pass when
// their examples match: there is no actual file to remove, so nothing needs writing.
TEST(TestCommandTest, MatchingExamplesPassOnAReadOnlyFileSystem) {
  TempDir dir;
  dir.write("ex.vyl", "amends \"vyl:test\"\nexamples { [\"e\"] { 21 } }\n");
  ASSERT_EQ(runTest(dir, {"ex.vyl"}).exitCode, 10);
  const char* binary = std::getenv("VYL_BINARY");
  std::string vyl = shellQuote(binary ? binary : VYL_BINARY_DIR "/src/vyl");
  std::string here = shellQuote(dir.path().string());
  fs::path out = fs::temp_directory_path() / ("vyl-ro-out-" + std::to_string(::getpid()));
  // A mount of its own, in a namespace of its own; 77 when the system offers neither.
  std::string script = "mount --bind " + here + " " + here + " && mount -o remount,bind,ro " + here + " " + here +
                       " || exit 77; cd " + here + " && " + vyl +
                       " test --color never --no-power-assertions ex.vyl >" + shellQuote(out.string()) + " 2>&1";
  int status = std::system(("unshare -rm sh -c " + shellQuote(script) + " 2>/dev/null").c_str());
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::string output = fs::exists(out) ? readFile(out) : "";
  fs::remove(out);
  if (code == 77 || code == 127 || (code == 1 && output.empty())) GTEST_SKIP() << "no read-only mount available";
  EXPECT_EQ(code, 0) << output;
  EXPECT_EQ(output, "module ex\n  examples\n    ✔ e\n\n100.0% tests pass [1 passed], 100.0% asserts pass [1 passed]\n");
}

}  // namespace vyl::cli::test
