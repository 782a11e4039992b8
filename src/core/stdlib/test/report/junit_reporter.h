// `JUnitReporter`: test results as JUnit XML documents, one per module or one aggregate.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/stdlib/test/report/test_reporter.h"

namespace vyl::core::stdlib::test::report {

class JUnitReporter final : public TestReporter {
 public:
  // `aggregateSuiteName` names the root of the aggregate document only.
  explicit JUnitReporter(std::string aggregateSuiteName) : aggregateSuiteName_(std::move(aggregateSuiteName)) {}

  void report(const TestResults& results, std::string& out) override;
  void summarize(const std::vector<TestResults>& allResults, std::string& out) override;

  // The document tree: block-format elements holding text, CDATA sections and elements.
  struct Element;
  struct CData {
    std::string text;
  };
  using Node = std::variant<std::string, CData, std::shared_ptr<Element>>;
  struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Node> children;
  };

  static std::shared_ptr<Element> buildSuite(const TestResults& results);
  // The XML declaration, the tree indented by four spaces per level, and a final newline.
  static std::string renderXml(const Element& root);
  // Deletes every ESC "[" digits-and-semicolons "m" run.
  static std::string removeColorSequences(std::string_view text);

 private:
  std::string aggregateSuiteName_;
};

}  // namespace vyl::core::stdlib::test::report
