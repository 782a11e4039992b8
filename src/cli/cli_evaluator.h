// `CliEvaluator`: the runner of `vyl eval`: evaluates each module and writes its output to standard output, files or directories.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/commons/cli_command.h"
#include "core/evaluator.h"

namespace vyl::cli {

// Closes the evaluator when the scope ends, normally or by an error (through `ProcessExit`,
// which may leave it to the end of the process); a failure to close is dropped.
struct ClosingEvaluator {
  std::unique_ptr<core::Evaluator> evaluator;
  ~ClosingEvaluator();
};

struct CliEvaluatorOptions {
  commons::CliBaseOptions base;
  std::optional<std::string> outputPath;
  std::optional<std::string> outputFormat;
  std::string moduleOutputSeparator = "---";
  std::optional<std::string> multipleFileOutputPath;
  std::optional<std::string> expression;

  bool operator==(const CliEvaluatorOptions&) const = default;
  std::string toString() const;
};

// The `output.files` entry that produced a file of multiple-file output, and its module.
struct OutputFile {
  std::string pathSpec;
  core::util::Uri moduleUri;

  bool operator==(const OutputFile& o) const { return pathSpec == o.pathSpec && moduleUri == o.moduleUri; }
  std::string toString() const { return "OutputFile(pathSpec=" + pathSpec + ", moduleUri=" + moduleUri.toString() + ")"; }
};

namespace OutputUtils {
// The UTF-8 text in one write; no line end, no flush.
void writeText(std::FILE* stream, std::string_view text);
// The text and one line feed.
void writeLine(std::FILE* stream, const std::string& text);
// Flushes the stream; a write that failed on the way (a full disk, a closed pipe) throws
// `std::system_error` rather than passing for success.
void flush(std::FILE* stream);
// Refuses control characters and `"*:<>?\|` in an `output.files` path spec.
void checkPathSpec(const std::string& pathSpec);
}  // namespace OutputUtils

class CliEvaluator : public commons::CliCommand {
 public:
  explicit CliEvaluator(CliEvaluatorOptions options, std::FILE* inputStream = stdin, std::FILE* outputStream = stdout);

  // The output file of each module (first occurrence order), when `-o` is given.
  const std::optional<std::vector<std::pair<core::util::Uri, std::filesystem::path>>>& fileOutputPaths();
  // The output directory of each module, when `-m` is given.
  const std::optional<std::vector<std::pair<core::util::Uri, std::filesystem::path>>>& directoryOutputPaths();
  // The distinct paths of `fileOutputPaths` (of `directoryOutputPaths`), in their order.
  std::optional<std::vector<std::filesystem::path>> outputFiles();
  std::optional<std::vector<std::filesystem::path>> outputDirectories();

  // The real path and the resolved path of `path` under `base`, any root of `path` ignored.
  static std::pair<std::filesystem::path, std::filesystem::path> resolveRealPath(const std::filesystem::path& base,
                                                                                 const std::filesystem::path& path);

 protected:
  void doRun() override;

 private:
  void writeOutput(core::EvaluatorBuilder& builder);
  void writeMultipleFileOutput(core::EvaluatorBuilder& builder);
  void writeFileOutputs(core::Evaluator& evaluator);
  core::ModuleSource toModuleSource(const core::util::Uri& uri);
  // One module's output: the bytes of its `output`, or the text of the expression given.
  struct ModuleOutput {
    std::vector<uint8_t> bytes;
    std::string text;
    std::string_view view() const {
      return bytes.empty() ? std::string_view(text)
                           : std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
  };
  ModuleOutput evalOutput(core::Evaluator& evaluator, const core::ModuleSource& source);
  std::vector<std::pair<core::util::Uri, std::filesystem::path>> resolveOutputPaths(const std::string& pattern);

  CliEvaluatorOptions options_;
  std::FILE* inputStream_;
  std::FILE* outputStream_;
  std::optional<std::optional<std::vector<std::pair<core::util::Uri, std::filesystem::path>>>> fileOutputPaths_;
  std::optional<std::optional<std::vector<std::pair<core::util::Uri, std::filesystem::path>>>> directoryOutputPaths_;
};

}  // namespace vyl::cli
