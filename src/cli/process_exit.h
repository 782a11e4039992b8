// `ProcessExit`: lets the program's last command leave an evaluator's memory to the end of the process.
#pragma once

#include <memory>

#include "core/evaluator.h"

namespace vyl::cli {

namespace commons {
class Command;
}

// Freeing an evaluator's modules, nodes and values takes a noticeable share of a short run,
// and the end of the process returns all of it at once. Only the program's entry turns this
// on: an evaluator closed anywhere else (tests, hosts, long-running commands) is closed in
// full. Sanitizer builds always close in full, so their leak checks keep their meaning.
class ProcessExit {
 public:
  // The command that runs now is the last work of the process.
  static void endsAfterCommand();

  // Closes `evaluator`, or keeps it unfreed until the process ends when that is allowed.
  static void closeEvaluator(std::unique_ptr<core::Evaluator> evaluator);

  // Frees the command tree of `root`, or keeps it unfreed until the process ends when that is
  // allowed: a tree holds only the declared commands, options and the values parsed into them,
  // so freeing it has no effect but the time it takes.
  static void closeCommandTree(std::unique_ptr<commons::Command> root);

  // Ends the process with `code` once the command has returned: flushes the standard
  // streams, then leaves without the teardown of what was kept; returns when nothing was.
  static void finish(int code);
};

}  // namespace vyl::cli
