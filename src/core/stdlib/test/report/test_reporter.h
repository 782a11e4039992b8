// `TestReporter` and the text reporters `BaseReporter`, `SpecReporter` and `MinimalReporter`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/test_results.h"

namespace vyl::core::util {
class AnsiStringBuilder;
}

namespace vyl::core::stdlib::test::report {

// Writers of test results. The text forms append to `out`; the file forms create or truncate
// the file, and an input/output error reaches the caller as `std::runtime_error`.
class TestReporter {
 public:
  virtual ~TestReporter() = default;
  virtual void report(const TestResults& results, std::string& out) = 0;
  virtual void summarize(const std::vector<TestResults>& allResults, std::string& out) = 0;

  void reportToPath(const TestResults& results, const std::filesystem::path& path);
  void summarizeToPath(const std::vector<TestResults>& allResults, const std::filesystem::path& path);
};

// Writes `text` to `path` as one whole file: created or truncated, closed whatever happens.
void writeReportFile(const std::filesystem::path& path, std::string_view text);

class BaseReporter : public TestReporter {
 public:
  explicit BaseReporter(bool useColor) : useColor_(useColor) {}

  // The totals line over all modules.
  void summarize(const std::vector<TestResults>& allResults, std::string& out) override;

  // The text's lines, each non-empty one after `indent`; "\n", "\r" and "\r\n" end lines.
  static void appendPadded(util::AnsiStringBuilder& sb, std::string_view text, std::string_view indent);
  // "66.6% tests pass [1/3 failed]" and its passing form.
  static void makeStatsLine(util::AnsiStringBuilder& sb, std::string_view kind, int32_t total, int32_t failed,
                            bool isFailed);

 protected:
  // One result's line with its details, without a final newline.
  void reportResult(const TestResults::TestResult& result, util::AnsiStringBuilder& sb);
  // The heading and the indented error of a module that could not run.
  void reportModuleError(const TestResults& results, util::AnsiStringBuilder& sb);

  bool useColor_;
};

// Every fact and example with its mark.
class SpecReporter final : public BaseReporter {
 public:
  using BaseReporter::BaseReporter;
  void report(const TestResults& results, std::string& out) override;

 private:
  void reportResults(const TestResults::TestSectionResults& section, util::AnsiStringBuilder& sb);
};

// Only what failed; nothing for a module that passed.
class MinimalReporter final : public BaseReporter {
 public:
  using BaseReporter::BaseReporter;
  void report(const TestResults& results, std::string& out) override;

 private:
  void reportResults(const TestResults::TestSectionResults& section,
                     const std::vector<const TestResults::TestResult*>& failed, util::AnsiStringBuilder& sb);
};

}  // namespace vyl::core::stdlib::test::report
