// Test results: totals, the failure verdicts and text forms.
#include <gtest/gtest.h>

#include "core/test_results.h"

namespace vyl::cli::test {

using core::TestResults;

namespace {

// Builds a fact result whose assert total is given separately from its failure and error lists, so
// nothing here keeps the three consistent: callers must pass asserts >= failures + errors for the
// numbers to make sense.
TestResults::TestResult fact(int asserts, int failures, int errors) {
  TestResults::TestResult r{"fact", asserts, {}, {}, false};
  for (int i = 0; i < failures; ++i) r.failures.push_back({"Fact Failure", "x"});
  for (int i = 0; i < errors; ++i) r.errors.push_back({"boom", nullptr});
  return r;
}

// An example counts as one assert. `written` sets the flag on the result even when it passes; with
// `failing` it also picks the failure's kind.
TestResults::TestResult example(bool written, bool failing) {
  TestResults::TestResult r{"example", 1, {}, {}, written};
  if (failing) r.failures.push_back({written ? "Example Output Written" : "Example Failure", "y"});
  return r;
}

}  // namespace

TEST(TestResultsTest, TotalsAndVerdicts) {
  TestResults empty;
  EXPECT_FALSE(empty.failed());
  // One sum stands for three checks, as counts that are not negative add up to 0 only if each is
  // 0.
  EXPECT_EQ(empty.totalTests() + empty.totalAsserts() + empty.totalFailures(), 0);
  EXPECT_FALSE(empty.isExampleWrittenFailure());

  TestResults r;
  // The first fact has 2 failures and 1 error, giving 3 failed asserts out of 3 + 1 = 4, yet it is
  // a single failed test, so totalFailures() is 1.
  r.facts.results = {fact(3, 2, 1), fact(1, 0, 0)};
  r.examples.results = {example(false, false)};
  EXPECT_EQ(r.facts.totalAsserts(), 4);
  EXPECT_EQ(r.facts.totalAssertsFailedOrErrored(), 3);
  EXPECT_EQ(r.facts.totalFailures(), 1);
  EXPECT_EQ(r.totalTests(), 3);
  EXPECT_TRUE(r.failed());
  EXPECT_FALSE(r.isExampleWrittenFailure());

  TestResults written;
  // The passing written example does not spoil the verdict, but a compared one added below does,
  // even though it passes.
  written.examples.results = {example(true, true), example(true, false)};
  EXPECT_TRUE(written.isExampleWrittenFailure());
  written.examples.results.push_back(example(false, false));  // one compared example
  EXPECT_FALSE(written.isExampleWrittenFailure());

  TestResults moduleError;
  // A module error fails the run without adding to the failure count, so failed() cannot be
  // derived from totalFailures() alone.
  moduleError.error = TestResults::Error{"stopped", nullptr};
  EXPECT_TRUE(moduleError.failed());
  EXPECT_EQ(moduleError.totalFailures(), 0);
  EXPECT_FALSE(moduleError.isExampleWrittenFailure());
}

TEST(TestResultsTest, TextForms) {
  EXPECT_STREQ(core::toString(TestResults::TestSectionName::FACTS), "facts");
  EXPECT_STREQ(core::toString(TestResults::TestSectionName::EXAMPLES), "examples");
  TestResults r;
  r.moduleName = "m";
  r.facts.results = {fact(1, 1, 0)};
  // Unset strings print as nothing after the "=", while an absent error prints as null.
  EXPECT_EQ(r.toString(),
            "TestResults[moduleName=m, displayUri=, facts=TestSectionResults[name=facts, results=[TestResult[name=fact, "
            "totalAsserts=1, failures=[Failure[kind=Fact Failure, message=x]], errors=[], isExampleWritten=false]]], "
            "examples=TestSectionResults[name=examples, results=[]], logs=, error=null]");
  TestResults same = r;
  EXPECT_EQ(same, r);
  EXPECT_EQ(same.hashCode(), r.hashCode());
}

}  // namespace vyl::cli::test

#include "core/import_graph.h"

namespace vyl::cli::test {

TEST(ImportGraphTest, OrderEqualityAndText) {
  using core::ImportGraph;
  using core::util::Uri;
  ImportGraph a;
  // Given as b, a but printed as a, b below: the text follows URI order, not the order of
  // insertion.
  a.imports[Uri::parse("file:///m.vyl")] = {ImportGraph::Import{Uri::parse("file:///b.vyl")},
                                           ImportGraph::Import{Uri::parse("file:///a.vyl")}};
  a.resolvedImports.emplace(Uri::parse("file:///m.vyl"), Uri::parse("file:///m.vyl"));
  ImportGraph b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(ImportGraph::Import{Uri::parse("file:///a.vyl")}.toString(), "Import[uri=file:///a.vyl]");
  EXPECT_EQ(a.toString(),
            "ImportGraph[imports={file:///m.vyl=[Import[uri=file:///a.vyl], Import[uri=file:///b.vyl]]}, "
            "resolvedImports={file:///m.vyl=file:///m.vyl}]");
}

}  // namespace vyl::cli::test
