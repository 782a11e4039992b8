// The import analyzer runner: the analysis module, its external properties, and where the text goes.
#include "cli/cli_import_analyzer.h"

#include "cli/cli_evaluator.h"
#include "core/util/safe_files.h"
#include "core/module_source.h"

namespace vyl::cli {

// Evaluated in place of the user's modules: it gathers the values of the properties that `render`
// registers under this same prefix, and the set drops a module given twice.
const char* const CliImportAnalyzer::kAnalysisModuleText =
    "import \"vyl:analyze\"\n"
    "\n"
    "local importStrings = read*(\"prop:vyl.analyzeImports.**\").toMap().values.toSet()\n"
    "\n"
    "output {\n"
    "  value = analyze.importGraph(importStrings)\n"
    "  renderer {\n"
    "    converters {\n"
    "      [Map] = (it) -> it.toMapping()\n"
    "      [Set] = (it) -> it.toListing()\n"
    "    }\n"
    "  }\n"
    "}";

std::string CliImportAnalyzerOptions::toString() const {
  return "CliImportAnalyzerOptions(base=" + base.toString() +
         ", outputPath=" + (outputPath ? outputPath->string() : std::string("null")) +
         ", outputFormat=" + outputFormat.value_or("null") + ")";
}

// The base class is initialized before the members, so `options.base` is read before `options` is
// moved from.
CliImportAnalyzer::CliImportAnalyzer(CliImportAnalyzerOptions options, std::FILE* consoleWriter)
    : CliCommand(options.base), options_(std::move(options)), consoleWriter_(consoleWriter) {}

std::string CliImportAnalyzer::render() {
  core::EvaluatorBuilder builder = evaluatorBuilder();
  builder.setOutputFormat(options_.outputFormat);
  const auto& modules = options_.base.normalizedSourceModules();
  for (size_t i = 0; i < modules.size(); ++i) {
    // The index keeps the names distinct: two modules become `vyl.analyzeImports.0` and
    // `vyl.analyzeImports.1`.
    builder.addExternalProperty("vyl.analyzeImports." + std::to_string(i), modules[i].toString());
  }
  std::string text;
  try {
    std::unique_ptr<core::Evaluator> evaluator = builder.build();
    try {
      // The text is supplied here, so `repl:text` does not read standard input as it does in
      // `CliEvaluator`.
      text = evaluator->evaluateOutputText(
          core::ModuleSource::ofText(core::util::Uri::parse("repl:text"), kAnalysisModuleText));
    } catch (...) {
      evaluator->close();
      throw;
    }
    // Outside the inner try, so a close that throws is not repeated; the outer handler still
    // closes the builder.
    evaluator->close();
  } catch (...) {
    core::Closeables::closeQuietly(builder);
    throw;
  }
  core::Closeables::closeQuietly(builder);
  return text;
}

void CliImportAnalyzer::doRun() {
  // Rendered in full before any output is touched, so a failed evaluation leaves an existing
  // output file as it was.
  std::string text = render();
  if (options_.outputPath) {
    if (options_.outputPath->has_parent_path()) std::filesystem::create_directories(options_.outputPath->parent_path());
    core::util::SafeFiles::write(*options_.outputPath, text);
    return;
  }
  OutputUtils::writeText(consoleWriter_, text);
  // `writeText` ignores a short write; the flush is what turns it into an error.
  OutputUtils::flush(consoleWriter_);
}

}  // namespace vyl::cli
