// Reading, formatting, checking and safely rewriting the inputs of `vyl format`.
#include "cli/cli_formatter_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>

#include "cli/commons/cli_exception.h"
#include "core/util/safe_files.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/stack_trace_text.h"
#include "formatter/formatter.h"
#include "formatter/generic_parser.h"
#include "parser/parser_error.h"
#include "parser/source_text.h"

namespace vyl::cli {

namespace fs = std::filesystem;

namespace {

struct IoError {
  std::string message;
};

// By name alone: the text after the last "." of the file name is "vyl" (so a file named ".vyl"
// counts too, which the library's extension, blind to a leading dot, would not), or the name is
// that of a project file.
bool selected(const fs::path& path) {
  std::string name = path.filename().string();
  return name.ends_with(".vyl") || name == "VylProject";
}

// Decodes UTF-8 strictly, as module loading does: a file that is not valid UTF-8 is refused
// rather than silently altered when it is written back.
std::u16string decodeStrict(const std::string& bytes) {
  try {
    core::util::IoUtils::decodeUtf8Strict(bytes);
  } catch (const core::util::IoError& e) {
    throw IoError{e.what()};
  }
  return parser::decodeUtf8(bytes);
}

std::string readFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) throw IoError{std::strerror(EISDIR)};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError{std::strerror(errno)};
  std::string bytes;
  if (!core::util::IoUtils::readRest(in, bytes)) throw IoError{std::strerror(errno)};
  return bytes;
}

// All of standard input; a read that fails (input that is a directory, say) is an I/O error of
// the input "-", not an empty text.
std::string readStandardInput() {
  try {
    return core::util::SafeFiles::readAll(stdin, "Cannot read standard input");
  } catch (const std::system_error& e) {
    throw IoError{std::strerror(e.code().value())};
  }
}

// Replaces the file's content only once the new content is completely on disk (`SafeFiles`).
void writeFileSafely(const fs::path& path, const std::string& bytes) {
  try {
    core::util::SafeFiles::write(path, bytes);
  } catch (const fs::filesystem_error& e) {
    throw IoError{std::strerror(e.code().value())};
  }
}

formatter::GrammarVersion toGrammarVersion(int number) {
  return number == 1 ? formatter::GrammarVersion::V1 : formatter::GrammarVersion::V2;
}

}  // namespace

CliFormatterCommand::CliFormatterCommand(std::vector<fs::path> paths, int grammarVersion, bool overwrite,
                                         bool diffNameOnly, bool silent)
    : CliFormatterCommand(std::move(paths), grammarVersion, overwrite, diffNameOnly, silent, std::cout,
                          std::cerr) {}

CliFormatterCommand::CliFormatterCommand(std::vector<fs::path> paths, int grammarVersion, bool overwrite,
                                         bool diffNameOnly, bool silent, std::ostream& consoleWriter,
                                         std::ostream& errWriter)
    : CliCommand(commons::CliBaseOptions()),
      paths_(std::move(paths)),
      grammarVersion_(toGrammarVersion(grammarVersion)),
      overwrite_(overwrite),
      diffNameOnly_(diffNameOnly),
      silent_(silent),
      consoleWriter_(consoleWriter),
      errWriter_(errWriter) {}

void CliFormatterCommand::allPaths(const std::function<void(const fs::path&)>& each) const {
  std::set<std::string> seen;
  for (const fs::path& path : paths_) {
    if (!seen.insert(path.string()).second) continue;
    if (path == "-") {
      each(path);
      continue;
    }
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      if (selected(path)) each(path.lexically_normal());
      // A directory that cannot be read ends the command, named: the library's own failure of
      // an iterator tells neither which directory it was nor that it was one.
      fs::path reading = path;
      fs::recursive_directory_iterator it(path, ec);
      for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::path entry = it->path();
        if (selected(entry)) each(entry.lexically_normal());
        std::error_code kind;
        reading = fs::is_directory(fs::symlink_status(entry, kind)) ? entry : entry.parent_path();
      }
      if (ec) throw fs::filesystem_error("Cannot read directory", reading, ec);
      continue;
    }
    each(path.lexically_normal());
  }
}

namespace {

// A console that did not take what was written (a full disk, a closed pipe) is an I/O error of
// the input whose output it was; the stream is made usable again for the inputs after it.
void checkWritten(std::ostream& console) {
  if (console) return;
  console.clear();
  throw IoError{errno ? std::strerror(errno) : "cannot write to standard output"};
}

// A parser message with the source text it quotes shown as evaluation reports show it: terminal
// controls as visible characters, line feeds kept.
std::string quotedSource(std::string_view message) {
  return core::runtime::ReportText::replaceControlsKeepingLineFeeds(message);
}

}  // namespace

void CliFormatterCommand::writeLine(const std::string& message) {
  if (silent_) return;
  errno = 0;
  consoleWriter_ << message << '\n';
  consoleWriter_.flush();
  checkWritten(consoleWriter_);
}

void CliFormatterCommand::writeErrLine(const std::string& message) {
  errWriter_ << message << '\n';
  errWriter_.flush();
}

void CliFormatterCommand::handlePath(const fs::path& path, Status& status) {
  std::string name = path.string();
  try {
    std::u16string text;
    if (path == "-") {
      text = parser::decodeUtf8(readStandardInput());
      if (overwrite_) throw commons::CliException("Cannot write to stdin", 1);
    } else {
      text = decodeStrict(readFile(path));
    }
    std::u16string formatted;
    // The parser, builder and generator recurse once per nesting level; the deepest source the
    // parser accepts needs more stack than a default thread has under the sanitizers.
    core::runtime::StackGuard::runWithLargeStack(
        [&] { formatted = formatter::Formatter(grammarVersion_).format(text); });
    std::string bytes = parser::toUtf8(formatted);
    if (formatted != text) {
      if (diffNameOnly_ || overwrite_) writeLine(name);
      if (overwrite_) {
        writeFileSafely(path, bytes);
      } else if (status != ERROR) {
        status = VIOLATION;
      }
    }
    if (!diffNameOnly_ && !overwrite_) {
      errno = 0;
      consoleWriter_ << bytes;
      consoleWriter_.flush();
      checkWritten(consoleWriter_);
    }
  } catch (const parser::ParserError& e) {
    writeErrLine("Could not format `" + name + "`: org.vyl.parser.ParserError: " + quotedSource(e.what()));
    status = ERROR;
  } catch (const formatter::GenericParserError& e) {
    writeErrLine("Could not format `" + name + "`: " + quotedSource(e.toString()));
    status = ERROR;
  } catch (const IoError& e) {
    writeErrLine("IO error while reading `" + name + "`: " + (e.message.empty() ? "null" : e.message));
    status = ERROR;
  }
}

void CliFormatterCommand::handlePaths(Status& status) {
  allPaths([&](const fs::path& path) { handlePath(path, status); });
}

void CliFormatterCommand::doRun() {
  Status status = OK;
  handlePaths(status);
  if (status == ERROR) {
    if (!silent_) writeErrLine("An error occurred during formatting.");
    throw commons::CliTestException("", 1);
  }
  if (status == VIOLATION) throw commons::CliTestException("", 11);
}

}  // namespace vyl::cli
