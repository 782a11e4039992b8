// The text test reports: result lines, indented details, module reports and the totals line.
#include "core/stdlib/test/report/test_reporter.h"

#include <fstream>
#include <stdexcept>

#include "core/runtime/stack_trace_text.h"
#include "core/util/ansi_string_builder.h"
#include "core/vyl_exception.h"

namespace vyl::core::stdlib::test::report {

using util::AnsiStringBuilder;
using AnsiCode = AnsiStringBuilder::AnsiCode;

namespace {

// Test and module names come from the module, and may be computed from data (a key read from a
// file): their terminal controls show as visible characters instead of acting on the terminal.
std::string shown(std::string_view name) { return runtime::ReportText::replaceControlsKeepingLineFeeds(name); }

// An error that carries no exception yields an empty text, for which `appendPadded` writes nothing
// at all.
std::string_view exceptionMessage(const TestResults::Error& error) {
  return error.exception ? std::string_view(error.exception->message()) : std::string_view();
}

// The separator goes between items only, so nothing trails the last one and the caller decides
// what ends the block. An empty list writes nothing.
template <class T, class F>
void join(const std::vector<T>& items, AnsiStringBuilder& sb, std::string_view separator, F&& action) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) sb.append(separator);
    action(items[i]);
  }
}

}  // namespace

// Binary mode keeps the bytes as rendered: a text-mode stream would turn each line feed into a
// carriage return and line feed on Windows.
void writeReportFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error("Cannot open `" + path.string() + "` for writing.");
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes what the stream still buffers, so the check comes after it. A write that fails
  // only at this point, say on a full disk, would go unnoticed if the destructor closed the file.
  file.close();
  if (!file) throw std::runtime_error("I/O error writing `" + path.string() + "`.");
}

// The whole text is rendered before the file is opened, so an exception thrown while rendering
// leaves an existing report file as it was.
void TestReporter::reportToPath(const TestResults& results, const std::filesystem::path& path) {
  std::string text;
  report(results, text);
  writeReportFile(path, text);
}

void TestReporter::summarizeToPath(const std::vector<TestResults>& allResults, const std::filesystem::path& path) {
  std::string text;
  summarize(allResults, text);
  writeReportFile(path, text);
}

// Each pass takes one line and writes the line break before it, not after it, so a break at the
// end of the text is dropped and the caller adds its own. With an indent of two blanks, "a\r\n\nb"
// becomes "  a\n\n  b": the empty line keeps its break but gets no indent. Every kind of line
// break comes out as "\n".
void BaseReporter::appendPadded(AnsiStringBuilder& sb, std::string_view text, std::string_view indent) {
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    size_t next;
    if (end == std::string_view::npos) {
      end = text.size();
      next = end;
    } else {
      // "\r\n" is skipped as one break; taken as two, it would add an empty line after each line
      // of such a text.
      next = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    std::string_view line = text.substr(start, end - start);
    // A coloured error report closes a style after a line break: after its last one that reset
    // ends the last line, and one that opens an empty line stays there unindented, so the
    // coloured report has the lines of the plain one, with no line of indentation alone.
    bool onlyColourCodes = !line.empty() && runtime::ReportText::withoutTrailingColourCodes(line).empty();
    if (!first && end == text.size() && onlyColourCodes) {
      sb.append(line);
      break;
    }
    if (!first) sb.append("\n");
    first = false;
    if (onlyColourCodes) {
      sb.append(line);
    } else if (end > start) {
      sb.append(indent).append(line);
    }
    start = next;
  }
}

// The colour and the form of the bracket follow `isFailed`, not `failed`, so a line may be red and
// still read "100.0% asserts pass [0/5 failed]". With a total of 0 the percentage stays "0.0",
// which also avoids a division by zero.
void BaseReporter::makeStatsLine(AnsiStringBuilder& sb, std::string_view kind, int32_t total, int32_t failed,
                                 bool isFailed) {
  int32_t passed = total - failed;
  std::string percent = "0.0";
  if (total >= 1) {
    // Counts in tenths of a percent and rounds down: 2 of 3 passed gives 2000 / 3 = 666, shown as
    // "66.6", and 1999 of 2000 gives "99.9", so "100.0" appears only when nothing failed. The
    // product is taken in 64 bits because 1000 times a large `int32_t` count would overflow.
    int64_t tenths = 1000 * static_cast<int64_t>(passed) / total;
    percent = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
  }
  sb.append(isFailed ? AnsiCode::RED : AnsiCode::GREEN, percent + "% " + std::string(kind) + " pass");
  sb.append(" [");
  if (isFailed) {
    sb.append(failed).append("/").append(total).append(" failed]");
  } else {
    sb.append(passed).append(" passed]");
  }
}

void BaseReporter::reportResult(const TestResults::TestResult& result, AnsiStringBuilder& sb) {
  sb.append("    ");
  // A written example gets its own mark and returns early, so neither a pass or fail mark nor any
  // details follow it.
  if (result.isExampleWritten) {
    sb.append("\u270D\uFE0F ").append(shown(result.name));
    return;
  }
  bool failed = result.isFailure();
  if (failed) {
    sb.append(AnsiCode::RED, "\u2718 ");
  } else {
    sb.append(AnsiCode::GREEN, "\u2714 ");
  }
  sb.append(AnsiCode::FAINT, shown(result.name));
  if (!failed) return;
  sb.append("\n");
  join(result.failures, sb, "\n", [&](const TestResults::Failure& f) { appendPadded(sb, f.message, "       "); });
  // `join` separates only the items within one list, so the break between the last failure and the
  // first error has to be added here, and only when both lists have items.
  if (!result.failures.empty() && !result.errors.empty()) sb.append("\n");
  join(result.errors, sb, "\n",
       [&](const TestResults::Error& e) { appendPadded(sb, exceptionMessage(e), "       "); });
}

// `results.error` must be set, since it is dereferenced unchecked; both `report` methods test it
// before they call this.
void BaseReporter::reportModuleError(const TestResults& results, AnsiStringBuilder& sb) {
  sb.append("module ").append(shown(results.moduleName)).append("\n");
  appendPadded(sb, exceptionMessage(*results.error), "  ");
  sb.append("\n");
}

// Adds up the counts of all modules into one line. The short "examples written" form is used only
// if every failed module failed for that reason alone; one module that failed otherwise brings
// back the full statistics.
void BaseReporter::summarize(const std::vector<TestResults>& allResults, std::string& out) {
  bool failed = false;
  bool onlyExamplesWritten = true;
  int32_t tests = 0, failedTests = 0, asserts = 0, failedAsserts = 0;
  for (const TestResults& results : allResults) {
    if (results.failed()) {
      failed = true;
      if (!results.isExampleWrittenFailure()) onlyExamplesWritten = false;
    }
    tests += results.totalTests();
    failedTests += results.totalFailures();
    asserts += results.totalAsserts();
    failedAsserts += results.totalAssertsFailed();
  }
  AnsiStringBuilder sb(useColor_);
  // `onlyExamplesWritten` starts out true and stays so when nothing failed or the list is empty,
  // so it means something only together with `failed`.
  if (failed && onlyExamplesWritten) {
    sb.append(failedTests).append(" examples written");
  } else {
    // Both halves get the same overall `failed`, so they share one colour even if only one of the
    // two counts has failures.
    makeStatsLine(sb, "tests", tests, failedTests, failed);
    sb.append(", ");
    makeStatsLine(sb, "asserts", asserts, failedAsserts, failed);
  }
  sb.append("\n");
  out += sb.toString();
}

void SpecReporter::report(const TestResults& results, std::string& out) {
  AnsiStringBuilder sb(useColor_);
  if (results.error) {
    reportModuleError(results, sb);
  } else {
    // The heading is written even if both sections are empty, since `reportResults` skips an empty
    // section without a trace.
    sb.append("module ").append(shown(results.moduleName)).append("\n");
    reportResults(results.facts, sb);
    reportResults(results.examples, sb);
  }
  out += sb.toString();
}

void SpecReporter::reportResults(const TestResults::TestSectionResults& section, AnsiStringBuilder& sb) {
  if (section.results.empty()) return;
  sb.append("  ").append(toString(section.name)).append("\n");
  join(section.results, sb, "\n", [&](const TestResults::TestResult& r) { reportResult(r, sb); });
  sb.append("\n");
}

void MinimalReporter::report(const TestResults& results, std::string& out) {
  AnsiStringBuilder sb(useColor_);
  if (results.error) {
    reportModuleError(results, sb);
    out += sb.toString();
    return;
  }
  // Collects pointers into `section.results`, which stay valid because `results` outlives this
  // call and is not changed during it.
  auto failedOf = [](const TestResults::TestSectionResults& section) {
    std::vector<const TestResults::TestResult*> failed;
    for (const TestResults::TestResult& r : section.results)
      if (r.isFailure()) failed.push_back(&r);
    return failed;
  };
  auto failedFacts = failedOf(results.facts);
  auto failedExamples = failedOf(results.examples);
  // Filtering comes before any output so that the module heading can be left out too when there is
  // nothing to list below it.
  if (failedFacts.empty() && failedExamples.empty()) return;
  sb.append("module ").append(shown(results.moduleName)).append("\n");
  reportResults(results.facts, failedFacts, sb);
  reportResults(results.examples, failedExamples, sb);
  out += sb.toString();
}

// `failed` must come from `section` itself: the section supplies only the heading here, and the
// results are taken from the pointers.
void MinimalReporter::reportResults(const TestResults::TestSectionResults& section,
                                    const std::vector<const TestResults::TestResult*>& failed,
                                    AnsiStringBuilder& sb) {
  if (failed.empty()) return;
  sb.append("  ").append(toString(section.name)).append("\n");
  join(failed, sb, "\n", [&](const TestResults::TestResult* r) { reportResult(*r, sb); });
  sb.append("\n");
}

}  // namespace vyl::core::stdlib::test::report
