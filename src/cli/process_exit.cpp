// Keeping an evaluator unfreed until the process ends, and ending it without its teardown.
#include "cli/process_exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "cli/commons/command_line.h"

namespace vyl::cli {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool endsAfterCommand = false;
bool keptEvaluator = false;

}  // namespace

void ProcessExit::endsAfterCommand() { ::vyl::cli::endsAfterCommand = !kSanitized; }

void ProcessExit::closeEvaluator(std::unique_ptr<core::Evaluator> evaluator) {
  if (!evaluator) return;
  if (::vyl::cli::endsAfterCommand) {
    // Its time-out thread, if any, may still fire; it only closes this evaluator.
    (void)evaluator.release();
    keptEvaluator = true;
    return;
  }
  evaluator->close();
}

void ProcessExit::closeCommandTree(std::unique_ptr<commons::Command> root) {
  if (root && ::vyl::cli::endsAfterCommand) (void)root.release();
}

void ProcessExit::finish(int code) {
  if (!keptEvaluator) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(code);  // static destructors would free what the kept evaluator still reaches
}

}  // namespace vyl::cli
