// The `test` command's runner: module order, console reports, JUnit files, per-module errors and exit codes.
#include "cli/cli_test_runner.h"

#include <optional>
#include <system_error>

#include "cli/cli_evaluator.h"
#include "cli/commons/cli_exception.h"
#include "core/util/safe_files.h"
#include "core/evaluator.h"
#include "core/file_uris.h"
#include "core/packages/project.h"
#include "core/module_source.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/stack_trace_text.h"
#include "core/stdlib/test/report/junit_reporter.h"
#include "core/stdlib/test/report/test_reporter.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::cli {

namespace fs = std::filesystem;
using commons::CliException;
using core::util::Uri;
namespace report = core::stdlib::test::report;

namespace {

void write(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }

// Whether `path` lies at or below `dir`, element by element.
bool isWithin(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty() && std::next(d) == dir.end()) break;  // a final slash of the directory
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

}  // namespace

CliTestRunner::CliTestRunner(commons::CliBaseOptions options, commons::CliTestOptions testOptions,
                             std::FILE* consoleWriter, std::FILE* errWriter)
    : CliCommand(std::move(options)),
      testOptions_(std::move(testOptions)),
      consoleWriter_(consoleWriter),
      errWriter_(errWriter) {}

void CliTestRunner::doRun() {
  core::EvaluatorBuilder builder = evaluatorBuilder();
  try {
    evalTest(builder);
  } catch (...) {
    core::Closeables::closeQuietly(builder);
    throw;
  }
  core::Closeables::closeQuietly(builder);
}

fs::path CliTestRunner::junitReportFile(const std::string& baseName, const std::string& subject) {
  std::string fileName = baseName + ".xml";
  bool plainName = fileName.find_first_of("/\\") == std::string::npos && fileName.find('\0') == std::string::npos;
  fs::path dir = core::util::SafeFiles::realPath(*testOptions_.junitDir);
  fs::path file = core::util::SafeFiles::realPath(dir / fileName);
  if (!plainName || file.parent_path() != dir || !isWithin(file, dir)) {
    throw CliException("Cannot generate JUnit report for " + subject + ".\nThe report name `" +
                           fileName + "` would be written outside directory `" + dir.string() + "`.",
                       1);
  }
  return file;
}

void CliTestRunner::evalTest(core::EvaluatorBuilder& builder) {
  std::vector<Uri> modules = cliOptions().normalizedSourceModules();
  if (modules.empty()) {
    const auto& project = getProject();
    if (!project) throw CliException("Usage: vyl test [<options>] <modules>...\n\nError: missing argument <modules>", 1);
    std::vector<fs::path> tests;
    try {
      tests = project->getTests();
    } catch (const core::packages::PackageLoadError& e) {
      // a project read from another scheme than `file:` names no test files: the user's error
      throw CliException(e.what(), 1);
    }
    for (const fs::path& test : tests) modules.push_back(core::fileUriOf(test));
  }
  ClosingEvaluator closing{builder.build()};
  core::Evaluator& evaluator = *closing.evaluator;
  std::unique_ptr<report::BaseReporter> reporter;
  if (testOptions_.reporter == commons::TestReporter::MINIMAL) {
    reporter = std::make_unique<report::MinimalReporter>(getUseColor());
  } else {
    reporter = std::make_unique<report::SpecReporter>(getUseColor());
  }
  const auto& junitDir = testOptions_.junitDir;
  if (junitDir) {
    std::error_code ignored;  // a directory that cannot be made fails each report's write
    fs::create_directories(*junitDir, ignored);
  }
  std::vector<core::TestResults> allResults;
  std::set<std::string> usedJUnitNames;
  bool failed = false;
  bool onlyExamplesWritten = true;
  for (size_t i = 0; i < modules.size(); ++i) {
    const Uri& uri = modules[i];
    auto moduleFailed = [&](const std::exception& e) {
      // The path's controls (a file name can hold any) show as visible characters, so the line
      // cannot act on the terminal or break in two.
      write(errWriter_, "Error evaluating module " +
                            core::runtime::ReportText::replaceControls(uri.path().value_or(uri.toString())) + ":\n");
      // The whole report: the value it shows may hold U+0000, where `what()` ends.
      if (auto* error = dynamic_cast<const core::VylException*>(&e)) {
        write(errWriter_, error->message());
      } else if (auto* error = dynamic_cast<const CliException*>(&e)) {
        write(errWriter_, error->message());
      } else {
        write(errWriter_, e.what());
      }
      if (!dynamic_cast<const core::VylException*>(&e) && !dynamic_cast<const CliException*>(&e)) {
        write(errWriter_, commons::printStackTraceToString(std::current_exception()));
      }
      if (!(uri == modules.back())) write(errWriter_, "\n");
      std::fflush(errWriter_);
      failed = true;
      onlyExamplesWritten = false;
    };
    std::optional<core::TestResults> evaluated;
    try {
      evaluated.emplace(evaluator.evaluateTest(core::ModuleSource::ofUri(uri), testOptions_.overwrite));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      moduleFailed(e);
      continue;
    }
    const core::TestResults& results = allResults.emplace_back(std::move(*evaluated));
    if (results.failed()) {
      failed = true;
      if (!results.isExampleWrittenFailure()) onlyExamplesWritten = false;
    }
    // Outside the module's error handling: output that cannot be written (a full disk) ends
    // the run as such, not as an error of the module.
    std::string text;
    reporter->report(results, text);
    write(consoleWriter_, text);
    if (!text.empty() && modules.size() >= 2 && i != modules.size() - 1) write(consoleWriter_, "\n");
    OutputUtils::flush(consoleWriter_);
    if (!junitDir) continue;
    try {
      std::string fileName = results.moduleName + ".xml";
      if (!usedJUnitNames.insert(fileName).second) {
        throw CliException("Cannot generate JUnit report for " + uri.toString() +
                               ".\nA report with the same name was already generated.\n\nTo fix, provide a "
                               "different name for this module by adding a module header.",
                           1);
      }
      if (!testOptions_.junitAggregateReports) {
        fs::path file = junitReportFile(results.moduleName, uri.toString());
        std::string xml;
        report::JUnitReporter("").report(results, xml);
        try {
          core::util::SafeFiles::write(file, xml);
        } catch (const fs::filesystem_error& e) {
          throw CliException(core::util::SafeFiles::describe(e), 1);  // told by its reason alone
        }
      }
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      moduleFailed(e);
    }
  }
  if (testOptions_.junitAggregateReports && junitDir) {
    const std::string& suite = testOptions_.junitAggregateSuiteName;
    fs::path file = junitReportFile(suite, "suite " + suite);
    std::string xml;
    report::JUnitReporter(suite).summarize(allResults, xml);
    try {
      core::util::SafeFiles::write(file, xml);
    } catch (const fs::filesystem_error& e) {
      // A report directory that cannot take the file is the user's to fix, not a fault of ours.
      throw CliException(core::util::SafeFiles::describe(e), 1);
    }
  }
  write(consoleWriter_, "\n");
  std::string summary;
  reporter->summarize(allResults, summary);
  write(consoleWriter_, summary);
  OutputUtils::flush(consoleWriter_);
  if (failed) {
    throw commons::CliTestException(core::runtime::ErrorMessages::create("testsFailed"), onlyExamplesWritten ? 10 : 1);
  }
}

}  // namespace vyl::cli
