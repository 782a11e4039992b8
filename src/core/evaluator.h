// `Evaluator` and `FileOutput`: what hosts evaluate modules through.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/exported_values.h"
#include "core/module_source.h"
#include "core/test_results.h"
#include "core/vclass_info.h"

namespace vyl::core {

namespace command {
struct CommandSpec;
}

// One entry of a module's `output.files`; its bytes are evaluated on each call, in the
// evaluator that produced it. After that evaluator is closed, "The evaluator is no longer
// available".
class FileOutput {
 public:
  virtual ~FileOutput() = default;
  virtual std::vector<uint8_t> getBytes() = 0;
};

// Every failure of an evaluate call is a `VylException` whose message is the whole error
// report (or a `VylBugException` for a fault of the program). One call at a time.
class Evaluator {
 public:
  virtual ~Evaluator() = default;

  // The module's `output.text`, UTF-8.
  virtual std::string evaluateOutputText(const ModuleSource& source) = 0;
  // The module's `output.bytes`.
  virtual std::vector<uint8_t> evaluateOutputBytes(const ModuleSource& source) = 0;
  // The module's `output.value` exported, when its class is `expectedClass`; otherwise the
  // "invalidModuleOutput" error (with the hint to amend the expected module, where it helps).
  virtual ExportedValue evaluateOutputValueAs(const ModuleSource& source, const VClassInfo& expectedClass) = 0;
  // The module's `output.files`: path spec to its file, in the mapping's order.
  virtual std::vector<std::pair<std::string, std::shared_ptr<FileOutput>>> evaluateOutputFiles(
      const ModuleSource& source) = 0;
  // The expression evaluated within the module, converted to text as string interpolation
  // does; "output.text" exactly is the module's output text.
  virtual std::string evaluateExpressionString(const ModuleSource& source, const std::string& expression) = 0;
  // The expression's value in the binary value encoding ("module", "output.text",
  // "output.value" and "output.bytes" are read without parsing an expression).
  virtual std::vector<uint8_t> evaluateExpressionVylBinary(const ModuleSource& source,
                                                           const std::string& expression) = 0;
  // Runs the module's facts and examples; `overwrite` writes expected examples anew.
  virtual TestResults evaluateTest(const ModuleSource& source, bool overwrite) = 0;
  // Reads the command module into its `CommandSpec` (refusing flag names in the reserved sets)
  // and calls `callback` with it inside the same evaluation, under the same time-out; the
  // spec's functions may be used only there. A `VylException` of the callback passes unchanged.
  virtual void evaluateCommand(const ModuleSource& source, const std::set<std::string>& reservedFlagNames,
                               const std::set<std::string>& reservedFlagShortNames,
                               const std::function<void(const command::CommandSpec&)>& callback) = 0;
  // Closes the evaluator (also from another thread: a running evaluation is cancelled).
  virtual void close() = 0;
};

}  // namespace vyl::core
