// The eval runner: module sources, standard output, output files and multiple-file output.
#include "cli/cli_evaluator.h"

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <system_error>
#include <unordered_set>

#include "cli/commons/cli_exception.h"
#include "core/util/safe_files.h"
#include "cli/process_exit.h"
#include "core/evaluatorSettings/color.h"
#include "core/module/module_path_resolver.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_exception.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::cli {

namespace fs = std::filesystem;
using commons::CliException;
using core::util::IoUtils;
using core::util::Uri;

namespace {

std::string optionalText(const std::optional<std::string>& value) { return value ? *value : "null"; }

void replaceAll(std::string& text, const std::string& placeholder, const std::string& value) {
  for (size_t at = 0; (at = text.find(placeholder, at)) != std::string::npos; at += value.size())
    text.replace(at, placeholder.size(), value);
}

}  // namespace

ClosingEvaluator::~ClosingEvaluator() {
  try {
    ProcessExit::closeEvaluator(std::move(evaluator));
  } catch (...) {
  }
}

std::string CliEvaluatorOptions::toString() const {
  return "CliEvaluatorOptions(base=" + base.toString() + ", outputPath=" + optionalText(outputPath) +
         ", outputFormat=" + optionalText(outputFormat) + ", moduleOutputSeparator=" + moduleOutputSeparator +
         ", multipleFileOutputPath=" + optionalText(multipleFileOutputPath) + ", expression=" + optionalText(expression) +
         ")";
}

void OutputUtils::writeText(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

void OutputUtils::writeLine(std::FILE* stream, const std::string& text) {
  writeText(stream, text);
  writeText(stream, "\n");
}

void OutputUtils::flush(std::FILE* stream) {
  errno = 0;
  if (std::fflush(stream) == 0 && !std::ferror(stream)) return;
  int error = errno ? errno : EIO;
  std::clearerr(stream);
  throw std::system_error(error, std::generic_category(), "Cannot write the output");
}

void OutputUtils::checkPathSpec(const std::string& pathSpec) {
  for (char c : pathSpec) {
    auto u = static_cast<unsigned char>(c);
    bool illegal = u < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?' || c == '\\' ||
                   c == '|';
    if (illegal) {
      throw CliException("Path spec `" + pathSpec + "` contains illegal character `" + std::string(1, c) + "`.", 1);
    }
  }
}

CliEvaluator::CliEvaluator(CliEvaluatorOptions options, std::FILE* inputStream, std::FILE* outputStream)
    : CliCommand(options.base), options_(std::move(options)), inputStream_(inputStream), outputStream_(outputStream) {}

void CliEvaluator::doRun() {
  core::EvaluatorBuilder builder = evaluatorBuilder();
  try {
    if (options_.multipleFileOutputPath) {
      writeMultipleFileOutput(builder);
    } else {
      writeOutput(builder);
    }
  } catch (...) {
    core::Closeables::closeQuietly(builder);
    throw;
  }
  core::Closeables::closeQuietly(builder);
}

core::ModuleSource CliEvaluator::toModuleSource(const Uri& uri) {
  if (uri.toString() == "repl:text") {
    std::string text = core::util::SafeFiles::readAll(inputStream_, "Cannot read standard input");
    return core::ModuleSource::ofText(uri, IoUtils::decodeUtf8(text));
  }
  return core::ModuleSource::ofUri(uri);
}

CliEvaluator::ModuleOutput CliEvaluator::evalOutput(core::Evaluator& evaluator, const core::ModuleSource& source) {
  ModuleOutput output;
  if (options_.expression) {
    output.text = evaluator.evaluateExpressionString(source, *options_.expression);
  } else {
    output.bytes = evaluator.evaluateOutputBytes(source);
  }
  return output;
}

void CliEvaluator::writeOutput(core::EvaluatorBuilder& builder) {
  builder.setOutputFormat(options_.outputFormat);
  ClosingEvaluator closing{builder.build()};
  core::Evaluator& evaluator = *closing.evaluator;
  if (fileOutputPaths()) {
    writeFileOutputs(evaluator);
    return;
  }
  bool written = false;
  for (const Uri& uri : options_.base.normalizedSourceModules()) {
    ModuleOutput result = evalOutput(evaluator, toModuleSource(uri));
    std::string_view output = result.view();
    if (output.empty()) continue;
    if (written) OutputUtils::writeLine(outputStream_, options_.moduleOutputSeparator);
    OutputUtils::writeText(outputStream_, output);
    OutputUtils::flush(outputStream_);
    written = true;
  }
}

void CliEvaluator::writeFileOutputs(core::Evaluator& evaluator) {
  // Keyed by real path: two output paths that lead to one file through a link share it as
  // one path does, so a later module appends instead of wiping an earlier one's output.
  std::set<fs::path> writtenFiles;
  for (const auto& [uri, path] : *fileOutputPaths()) {
    core::ModuleSource source = toModuleSource(uri);
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      throw CliException("Output file `" + path.string() +
                             "` is a directory. Did you mean `--multiple-file-output-path`?",
                         1);
    }
    ModuleOutput result = evalOutput(evaluator, source);
    std::string_view output = result.view();
    fs::path real = core::util::SafeFiles::realPath(path);
    std::error_code exists;
    if (real.has_parent_path() && !fs::exists(path, exists)) fs::create_directories(real.parent_path());
    // Written by the path as given, which leads to the same file: a link such as /dev/stdout
    // names its file only when it is opened.
    if (writtenFiles.contains(real)) {
      if (!output.empty()) {
        std::string joined = options_.moduleOutputSeparator + "\n";
        joined.append(output);
        core::util::SafeFiles::append(path, joined);
      }
    } else {
      core::util::SafeFiles::write(path, output);
      if (!output.empty()) writtenFiles.insert(real);
    }
  }
}

const std::optional<std::vector<std::pair<Uri, fs::path>>>& CliEvaluator::fileOutputPaths() {
  if (!fileOutputPaths_) {
    if (options_.outputPath && !options_.multipleFileOutputPath) {
      fileOutputPaths_.emplace(resolveOutputPaths(*options_.outputPath));
    } else {
      fileOutputPaths_.emplace(std::nullopt);
    }
  }
  return *fileOutputPaths_;
}

const std::optional<std::vector<std::pair<Uri, fs::path>>>& CliEvaluator::directoryOutputPaths() {
  if (!directoryOutputPaths_) {
    if (options_.multipleFileOutputPath) {
      directoryOutputPaths_.emplace(resolveOutputPaths(*options_.multipleFileOutputPath));
    } else {
      directoryOutputPaths_.emplace(std::nullopt);
    }
  }
  return *directoryOutputPaths_;
}

namespace {
std::optional<std::vector<fs::path>> distinctPaths(const std::optional<std::vector<std::pair<Uri, fs::path>>>& map) {
  if (!map) return std::nullopt;
  std::vector<fs::path> paths;
  for (const auto& [uri, path] : *map)
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
  return paths;
}
}  // namespace

std::optional<std::vector<fs::path>> CliEvaluator::outputFiles() { return distinctPaths(fileOutputPaths()); }

std::optional<std::vector<fs::path>> CliEvaluator::outputDirectories() { return distinctPaths(directoryOutputPaths()); }

std::vector<std::pair<Uri, fs::path>> CliEvaluator::resolveOutputPaths(const std::string& pattern) {
  const fs::path& workingDir = options_.base.normalizedWorkingDir();
  auto factories = moduleKeyFactories(std::make_shared<core::module::ModulePathResolver>(std::vector<fs::path>{}));
  core::runtime::ModuleResolver resolver(factories);
  std::vector<std::pair<Uri, fs::path>> result;
  // A module given twice has one output path. Looked up by hash: a command line may name
  // thousands of modules, and a scan of the paths made so far cost time in the square of them.
  std::unordered_set<Uri, core::util::UriHash> seen;
  for (const Uri& uri : options_.base.normalizedSourceModules()) {
    if (!seen.insert(uri).second) continue;
    std::optional<std::string> moduleDir;
    std::string moduleName;
    if (!uri.isAbsolute()) {
      // A module in dependency notation ("@dep/m.vyl") is resolved against the project only when
      // it is evaluated. Its name is already that of its last path segment; which file, if any,
      // it comes from is not known yet, so it has no module directory.
      moduleName = IoUtils::doInferModuleName(uri);
    } else {
      if (std::optional<fs::path> path = IoUtils::toPath(uri)) {
        std::string dir = IoUtils::relativize(path->parent_path(), workingDir).string();
        moduleDir = dir.empty() ? "." : dir;
      }
      try {
        auto key = resolver.resolve(uri);
        try {
          moduleName = IoUtils::inferModuleName(*key);
        } catch (const std::invalid_argument& e) {
          // A `jar:` URI without the "!" after its archive's URI names no entry to take a name from.
          throw core::runtime::VmExceptionBuilder()
              .evalError("invalidModuleUri", {uri.toString()})
              .withHint(e.what())
              .build();
        }
      } catch (const core::runtime::VmException& e) {
        const auto& color = options_.base.fields().color;
        std::rethrow_exception(
            e.toVylException(getStackFrameTransformer(), color && core::evaluatorSettings::hasColor(*color)));
      }
    }
    std::string text = pattern;
    // The name comes from the module's URI, which may name anything: it fills one file name.
    if (text.find("%{moduleName}") != std::string::npos &&
        (moduleName.empty() || moduleName == "." || moduleName == ".." ||
         moduleName.find_first_of(std::string("/\0", 2)) != std::string::npos)) {
      throw CliException("Cannot substitute output path placeholder `%{moduleName}` because module `" +
                             uri.toString() + "` has the name `" + moduleName + "`, which is not a file name.",
                         1);
    }
    replaceAll(text, "%{moduleName}", moduleName);
    if (options_.outputFormat) replaceAll(text, "%{outputFormat}", *options_.outputFormat);
    if (moduleDir) replaceAll(text, "%{moduleDir}", *moduleDir);
    if (text.find("%{moduleDir}") != std::string::npos) {
      throw core::VylException("Cannot substitute output path placeholder `%{moduleDir}` because module `" +
                               uri.toString() + "` does not have a file system path.");
    }
    // A pattern that ends in a separator ("out/", "", ".") names the same path without it: the
    // checks must see the file that is there, and the messages show no trailing slash.
    result.emplace_back(uri, IoUtils::normalWithoutTrailingSeparator(workingDir / text));
  }
  return result;
}

std::pair<fs::path, fs::path> CliEvaluator::resolveRealPath(const fs::path& base, const fs::path& path) {
  fs::path joined = base / path.relative_path();
  // A spec that ends in a separator ("sub/", "x/a/..") names the file without it, as its real
  // path does: the listing must not show a directory's trailing slash for a file.
  return {core::util::SafeFiles::realPath(joined), IoUtils::normalWithoutTrailingSeparator(joined)};
}

void CliEvaluator::writeMultipleFileOutput(core::EvaluatorBuilder& builder) {
  const auto& directories = directoryOutputPaths();
  builder.setOutputFormat(options_.outputFormat);
  ClosingEvaluator closing{builder.build()};
  std::map<fs::path, OutputFile> writtenFiles;
  for (const auto& [uri, outputDir] : *directories) {
    std::error_code ec;
    if (fs::exists(outputDir, ec) && !fs::is_directory(outputDir, ec)) {
      throw CliException("Output path `" + outputDir.string() + "` exists and is not a directory.", 1);
    }
    auto files = closing.evaluator->evaluateOutputFiles(toModuleSource(uri));
    // Resolved also where it does not exist yet: a directory reached through a link that is
    // created later in the run must meet the same real paths as the link's target.
    fs::path realOutputDir = core::util::SafeFiles::realPath(outputDir);
    // The listing names a directory that does not exist yet as it was given, links and all, and
    // an existing one by its real path; the real path of each file is the same from either.
    const fs::path& listedOutputDir = fs::is_directory(outputDir, ec) ? realOutputDir : outputDir;
    for (const auto& [pathSpec, fileOutput] : files) {
      OutputUtils::checkPathSpec(pathSpec);
      auto [realPath, resolvedPath] = resolveRealPath(listedOutputDir, fs::path(pathSpec));
      if (!core::SecurityManagers::pathStartsWith(realPath, realOutputDir)) {
        throw CliException("Output file conflict: `output.files` entry `\"" + pathSpec + "\"` in module `" +
                               uri.toString() + "` resolves to file path `" + realPath.string() +
                               "`, which is outside output directory `" + realOutputDir.string() + "`.",
                           1);
      }
      if (auto earlier = writtenFiles.find(realPath); earlier != writtenFiles.end()) {
        throw CliException("Output file conflict: `output.files` entries `\"" + earlier->second.pathSpec +
                               "\"` in module `" + earlier->second.moduleUri.toString() + "` and `\"" + pathSpec +
                               "\"` in module `" + uri.toString() + "` resolve to the same file path `" +
                               realPath.string() + "`.",
                           1);
      }
      // A spec without a file name ("", ".", "a/..") names the output directory itself, which
      // must not become a file even while it does not exist yet.
      if (realPath == realOutputDir || fs::is_directory(realPath, ec)) {
        throw CliException("Output file conflict: `output.files` entry `\"" + pathSpec + "\"` in module `" +
                               uri.toString() + "` resolves to file path `" + realPath.string() +
                               "`, which is a directory.",
                           1);
      }
      writtenFiles.emplace(realPath, OutputFile{pathSpec, uri});
      if (realPath.has_parent_path()) fs::create_directories(realPath.parent_path());
      std::vector<uint8_t> bytes = fileOutput->getBytes();
      core::util::SafeFiles::write(realPath,
                                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      OutputUtils::writeText(outputStream_,
                             IoUtils::relativize(resolvedPath, IoUtils::getCurrentWorkingDir()).string() + "\n");
      OutputUtils::flush(outputStream_);
    }
  }
}

}  // namespace vyl::cli
