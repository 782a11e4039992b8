// `TestResults`: the outcome of one test module (facts, examples, logs, module error), its totals and verdicts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vyl::core {

class VylException;

struct TestResults {
  enum class TestSectionName { FACTS, EXAMPLES };

  struct Failure {
    std::string kind;  // "Fact Failure", "Example Output Written", ...
    std::string message;
    bool operator==(const Failure&) const = default;
    std::string toString() const;
    int32_t hashCode() const;
  };

  struct Error {
    std::string message;
    std::shared_ptr<const VylException> exception;  // the rendered report; compared by identity
    bool operator==(const Error&) const = default;
    std::string toString() const;
    int32_t hashCode() const;
  };

  struct TestResult {
    std::string name;
    int32_t totalAsserts = 0;
    std::vector<Failure> failures;
    std::vector<Error> errors;
    bool isExampleWritten = false;

    bool isFailure() const { return !failures.empty() || !errors.empty(); }
    bool operator==(const TestResult&) const = default;
    std::string toString() const;
    int32_t hashCode() const;
  };

  struct TestSectionResults {
    TestSectionName name = TestSectionName::FACTS;
    std::vector<TestResult> results;

    bool failed() const;
    int32_t totalAsserts() const;
    int32_t totalAssertsFailedOrErrored() const;
    int32_t totalFailures() const;
    bool operator==(const TestSectionResults&) const = default;
    std::string toString() const;
    int32_t hashCode() const;
  };

  std::string moduleName;
  std::string displayUri;
  TestSectionResults facts{TestSectionName::FACTS, {}};
  TestSectionResults examples{TestSectionName::EXAMPLES, {}};
  std::string logs;
  std::optional<Error> error;

  // The module error, or a failing fact, or a failing example.
  bool failed() const;
  int32_t totalTests() const;
  int32_t totalAsserts() const;
  int32_t totalAssertsFailed() const;
  int32_t totalFailures() const;
  // Failed only because every example's expected output was written for the first time.
  bool isExampleWrittenFailure() const;

  bool operator==(const TestResults&) const = default;
  std::string toString() const;
  int32_t hashCode() const;
};

// "facts" or "examples".
const char* toString(TestResults::TestSectionName name);

}  // namespace vyl::core
