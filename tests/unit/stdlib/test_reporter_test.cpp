// The text and JUnit reporters on hand-made results: pass rates, indentation, colour, module errors, XML layout.
#include <gtest/gtest.h>

#include <memory>

#include "core/stdlib/test/report/junit_reporter.h"
#include "core/stdlib/test/report/test_reporter.h"
#include "core/evaluator_builder.h"
#include "core/module/module_key_factories.h"
#include "core/security_managers.h"
#include "core/stack_frame_transformers.h"
#include "core/util/ansi_string_builder.h"
#include "core/vyl_exception.h"

namespace vyl::core::stdlib::test::report {

namespace {

using util::AnsiStringBuilder;

// The builder is made with colour off, so the expected strings can be compared as plain text with
// no escape codes.
std::string statsLine(int32_t total, int32_t failed, bool isFailed) {
  AnsiStringBuilder sb(false);
  BaseReporter::makeStatsLine(sb, "tests", total, failed, isFailed);
  return sb.toString();
}

// The pad is two spaces here too, so the expected strings show directly which lines were indented
// and which were left alone.
std::string padded(std::string_view text) {
  AnsiStringBuilder sb(false);
  BaseReporter::appendPadded(sb, text, "  ");
  return sb.toString();
}

// The two texts end up in different places. The text reporters print the report and leave the
// message out, while the JUnit reporter puts the message in an attribute and the report in the
// element's body.
TestResults::Error error(const std::string& message, const std::string& report) {
  return {message, std::make_shared<VylException>(report)};
}

// `text` as a string literal of the language: every character but letters and digits as an escape.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    // The byte is made unsigned first, because std::isalnum is undefined for negative values,
    // which bytes from 0x80 up would be where char is signed.
    if (std::isalnum(c)) {
      out += text[i++];
      continue;
    }
    // The lead byte alone decides how many bytes are read, so the text must be well-formed UTF-8.
    // The four-byte case takes whatever starts at 0xF0 or above.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%X}", code);
    out += buf;
    i += n;
  }
  return out + "\"";
}

// The document that the `vyl:xml` renderer writes for a module source (the body of `value`).
std::string renderedByXmlModule(const std::string& tree) {
  auto builder = EvaluatorBuilder::unconfigured();
  // The import of `vyl:xml` in the source below is resolved through the standard library's key
  // factory, so the evaluator needs it although the module itself is given as text.
  builder.setSecurityManager(SecurityManagers::defaultManager())
      .setStackFrameTransformer(StackFrameTransformers::identity())
      .addModuleKeyFactory(module::ModuleKeyFactories::standardLibrary());
  auto evaluator = builder.build();
  // The tree is pasted in as source code, so strings inside it must already be literals. The
  // indent of four spaces has to equal the one the JUnit reporter writes, or the comparison of
  // whole documents fails.
  std::string text = evaluator->evaluateOutputText(ModuleSource::ofText(
      util::Uri::parse("repl:text"),
      "import \"vyl:xml\"\noutput { renderer = new xml.Renderer { indent = \"    \" }; value = " + tree + " }\n"));
  evaluator->close();
  return text;
}

}  // namespace

// Truncation shows where rounding would differ: 2 of 3 is 66.66…, given as 66.6, and 1999 of 2000
// is 99.95, given as 99.9 and not as a full pass. A total of zero gives 0.0 without a division by
// zero, and the flag, not the failed count, picks the wording in brackets.
TEST(TestReporterTest, PassRatesAreTruncatedTenths) {
  struct Case {
    int32_t total, failed;
    bool isFailed;
    std::string text;
  };
  for (const Case& c : std::vector<Case>{{0, 0, false, "0.0% tests pass [0 passed]"},
                                         {0, 0, true, "0.0% tests pass [0/0 failed]"},
                                         {3, 1, true, "66.6% tests pass [1/3 failed]"},
                                         {2000, 1, true, "99.9% tests pass [1/2000 failed]"},
                                         {3, 0, false, "100.0% tests pass [3 passed]"}}) {
    EXPECT_EQ(statsLine(c.total, c.failed, c.isFailed), c.text) << c.total << " " << c.failed;
  }
}

TEST(TestReporterTest, PaddingKeepsEmptyLinesEmpty) {
  EXPECT_EQ(padded(""), "");
  // A line break at the end is dropped and opens no further line. Below, \r\n counts as one break
  // and a lone \r as another, and both come out as \n.
  EXPECT_EQ(padded("a\n\nb\n"), "  a\n\n  b");
  EXPECT_EQ(padded("a\r\nb\rc"), "  a\n  b\n  c");
  // A coloured report's closing reset after its last line break ends the last line.
  AnsiStringBuilder sb(true);
  BaseReporter::appendPadded(sb, "\x1b[31ma\n\x1b[2mb\n\x1b[0m", "  ");
  EXPECT_EQ(sb.toString(), "  \x1b[31ma\n  \x1b[2mb\x1b[0m");
  // A reset that opens an empty line of the report keeps that line empty but for the reset.
  AnsiStringBuilder inner(true);
  // The first reset is followed by a line break, so it stands on a line of its own, unlike the
  // closing reset above, which has nothing after it and joins the line before.
  BaseReporter::appendPadded(inner, "\x1b[2mat x\n\x1b[0m\n\x1b[2m4 | y\n", "  ");
  EXPECT_EQ(inner.toString(), "  \x1b[2mat x\n\x1b[0m\n  \x1b[2m4 | y");
}

TEST(TestReporterTest, SpecAndMinimalReports) {
  TestResults results;
  results.moduleName = "calc";
  // The second fact carries both a failure and an error, to show that the failure text comes first
  // and the error's report follows at the same depth.
  results.facts.results = {{"one", 1, {}, {}, false},
                           {"two", 2, {{"Fact Failure", "line 1\nline 2"}}, {error("boom", "report\n")}, false}};
  results.examples.results = {{"ex", 1, {{"Example Output Written", "written"}}, {}, true}};
  std::string spec;
  SpecReporter(false).report(results, spec);
  // The report's own final line break adds no empty line. A written example gets its own mark and
  // its text is not printed, though it is stored as a failure.
  EXPECT_EQ(spec,
            "module calc\n  facts\n    ✔ one\n    ✘ two\n       line 1\n       line 2\n       report\n"
            "  examples\n    ✍️ ex\n");
  std::string minimal;
  MinimalReporter(false).report(results, minimal);
  // The passing fact is gone but the written example stays, because it does not count as a plain
  // pass.
  EXPECT_EQ(minimal, "module calc\n  facts\n    ✘ two\n       line 1\n       line 2\n       report\n"
                     "  examples\n    ✍️ ex\n");

  TestResults passing;
  passing.moduleName = "ok";
  passing.facts.results = {{"one", 1, {}, {}, false}};
  std::string nothing;
  MinimalReporter(false).report(passing, nothing);
  // With nothing to tell, not even the module's header line is written.
  EXPECT_EQ(nothing, "");
  std::string colored;
  SpecReporter(true).report(passing, colored);
  // The indentation stands outside the colour codes. The tick and the space after it share one
  // colour, and the name has its own codes, each closed by a reset.
  EXPECT_EQ(colored, "module ok\n  facts\n    \x1b[32m✔ \x1b[0m\x1b[2mone\x1b[0m\n");

  TestResults broken;
  broken.moduleName = "bad";
  // An error of the whole module replaces the sections: its report is indented by two directly
  // below the module line, and the message "type" does not appear.
  broken.error = error("type", "–– Vyl Error ––\nExpected");
  std::string report;
  MinimalReporter(false).report(broken, report);
  EXPECT_EQ(report, "module bad\n  –– Vyl Error ––\n  Expected\n");
}

TEST(TestReporterTest, Summaries) {
  std::string empty;
  SpecReporter(false).summarize({}, empty);
  EXPECT_EQ(empty, "0.0% tests pass [0 passed], 0.0% asserts pass [0 passed]\n");
  TestResults written;
  // When written examples are the sole results, a count of them takes the place of both rates.
  written.examples.results = {{"a", 1, {{"Example Output Written", "w"}}, {}, true},
                              {"b", 1, {{"Example Output Written", "w"}}, {}, true}};
  std::string line;
  SpecReporter(false).summarize({written}, line);
  EXPECT_EQ(line, "2 examples written\n");
  TestResults failing;
  // One real failure brings the rates back, and the two written examples then count as failed: 2 +
  // 1 gives 3 of 3.
  failing.facts.results = {{"f", 1, {{"Fact Failure", "x"}}, {}, false}};
  line.clear();
  SpecReporter(false).summarize({written, failing}, line);
  EXPECT_EQ(line, "0.0% tests pass [3/3 failed], 0.0% asserts pass [3/3 failed]\n");
}

TEST(JUnitReporterTest, ModuleErrorsAndEscaping) {
  TestResults broken;
  broken.moduleName = "bad";
  // The colour codes of the report are removed before its markup characters are escaped. The
  // module stands in as its own single test case, counted as one test and one failure, and its
  // text starts on a new line.
  broken.error = error("a <msg>", "\x1b[31mred & bold\x1b[0m");
  std::string xml;
  JUnitReporter("").report(broken, xml);
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"bad\" tests=\"1\" failures=\"1\">\n"
            "    <testcase classname=\"bad\" name=\"bad\">\n"
            "        <error message=\"a &lt;msg&gt;\">\nred &amp; bold</error>\n    </testcase>\n</testsuite>\n");
  TestResults blank;
  blank.moduleName = "n";
  // Logs of nothing but white space give no system-err element, so the suite closes right after
  // its start tag.
  blank.logs = " \n ";
  xml.clear();
  JUnitReporter("").report(blank, xml);
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"n\" tests=\"0\" failures=\"0\">"
                 "</testsuite>\n");
  TestResults two;
  two.moduleName = "t";
  // Two failures and an error in one test give three elements, failures first. Their texts start
  // right after the tag, unlike the module error's above.
  two.facts.results = {{"x\x1b[1m", 3, {{"K1", "a"}, {"K2", "b"}}, {error("e", "c")}, false}};
  xml.clear();
  JUnitReporter("").report(two, xml);
  // XML cannot hold the escape character of the name: it becomes U+FFFD.
  EXPECT_NE(xml.find("name=\"x\xEF\xBF\xBD[1m\">\n        <failure message=\"K1\">a</failure>\n        <failure "
                     "message=\"K2\">b</failure>\n        <error message=\"e\">c</error>\n"),
            std::string::npos)
      << xml;
  xml.clear();
  // A summary has a testsuites root with the name given to the constructor, and it is a complete
  // document even with no modules in it.
  JUnitReporter("suite").summarize({}, xml);
  EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"suite\" tests=\"0\" "
                 "failures=\"0\"></testsuites>\n");
  // A module error shows 1 and 1 in its own suite but adds nothing to the sums.
  xml.clear();
  JUnitReporter("s").summarize({broken}, xml);
  EXPECT_NE(xml.find("<testsuites name=\"s\" tests=\"0\" failures=\"0\">\n    <testsuite name=\"bad\" tests=\"1\" "
                     "failures=\"1\">"),
            std::string::npos)
      << xml;
}

TEST(JUnitReporterTest, TextsReadBackAsTheXmlRendererWritesThem) {
  // Line ends, tabs, markup characters and a CDATA end, where each may stand.
  for (std::string text : {std::string("a\r\nb\rc\td\ne"), std::string("\r<&>\"'\t]]>\r"),
                           std::string("x]]>\r]]>y\n\xF0\x9F\x98\x80 \xC3\xA9")}) {
    TestResults results;
    // Every field gets a prefix letter of its own before the shared text, so two fields written in
    // each other's place would show up in the comparison.
    results.moduleName = "m" + text;
    results.facts.results = {{"n" + text, 2, {{"k" + text, "f" + text}}, {error("e" + text, "r" + text)}, false}};
    results.logs = "l" + text;
    std::string xml;
    JUnitReporter("").report(results, xml);
    // The values go in as source code: strings must be passed through literal() first, while the
    // counts are plain numbers.
    auto attrs = [&](std::initializer_list<std::pair<const char*, std::string>> pairs) {
      std::string body = "attributes {";
      for (const auto& [name, value] : pairs) body += " [\"" + std::string(name) + "\"] = " + value + ";";
      return body + " }";
    };
    std::string module = literal(results.moduleName);
    // The expected tree spells out the layout: the test case's class name is the module name plus
    // ".facts", and one test with both a failure and an error counts as one failure. The logs go
    // into a CDATA section, where a `]]>` in the text would end the section early if written as it
    // stands.
    std::string tree =
        "(xml.Element(\"testsuite\")) { " + attrs({{"name", module}, {"tests", "1"}, {"failures", "1"}}) +
        " (xml.Element(\"testcase\")) { " +
        attrs({{"classname", literal(results.moduleName + ".facts")}, {"name", literal("n" + text)}}) +
        " (xml.Element(\"failure\")) { " + attrs({{"message", literal("k" + text)}}) + " " + literal("f" + text) +
        " } (xml.Element(\"error\")) { " + attrs({{"message", literal("e" + text)}}) + " " + literal("r" + text) +
        " } } (xml.Element(\"system-err\")) { xml.CData(" + literal("l" + text) + ") } }";
    EXPECT_EQ(xml, renderedByXmlModule(tree)) << tree;
  }
}

}  // namespace vyl::core::stdlib::test::report
