// The exit policy and the process entry.
#include "cli/cli_main.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/commands/root_command.h"
#include "cli/commons/cli_exception.h"
#include "cli/process_exit.h"
#include "core/runtime/stack_trace_text.h"

namespace vyl::cli {

namespace {

void printError(const std::string& text, std::FILE* stream) {
  std::fwrite(text.data(), 1, text.size(), stream);
  // A coloured error report closes its colour after its last line break, which still ends it.
  if (!core::runtime::ReportText::endsWithLineBreak(text)) std::fputc('\n', stream);
  std::fflush(stream);
}

}  // namespace

int cliMain(const std::function<int()>& block) {
  try {
    return block();
  } catch (const commons::CliTestException& e) {
    std::fflush(stdout);
    return e.exitCode();
  } catch (const commons::CliException& e) {
    std::fflush(stdout);
    printError(e.toString(), e.exitCode() == 0 ? stdout : stderr);
    return e.exitCode();
  } catch (const std::exception&) {
    std::fflush(stdout);
    printError(commons::CliBugException(std::current_exception()).toString(), stderr);
    return 1;
  }
}

int cliMain(int argc, char** argv) {
  // HTTP clients consult the system's proxy settings by default (the proxy selector of the
  // HTTP client reads them); nothing needs switching here.
  std::vector<std::string> args(argv + 1, argv + argc);
  ProcessExit::endsAfterCommand();
  int code = cliMain([&] {
    auto root = std::make_unique<commands::RootCommand>();
    int status = commons::CommandLine::main(*root, args);
    ProcessExit::closeCommandTree(std::move(root));
    return status;
  });
  ProcessExit::finish(code);
  return code;
}

}  // namespace vyl::cli
