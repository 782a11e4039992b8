// `StackTraceGenerator`: the language-level frames of an evaluation error, innermost first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/runtime/source.h"
#include "core/runtime/vm_exception.h"
#include "core/stack_frame.h"

namespace vyl::core::runtime {

class StackTraceGenerator {
 public:
  // The error's leading frames, then one frame per recorded stack element that has a
  // displayable section, each followed by the frame inserted for its call target; an error
  // that passed no call records just the frame of its own section.
  static std::vector<StackFrame> capture(const VmException& exception);

 private:
  explicit StackTraceGenerator(const VmException& exception) : exception_(exception) {}

  void run();
  void addFrame(const SourceSection& section, const std::optional<std::string>& memberName);
  SourceSection findDisplayableSourceSection(const ast::VylNode* node, bool isTopFrame) const;
  // Whether the error stands at a place of its own outside the code of the first frame.
  bool raisedOutside(const StackElement& element) const;
  static std::optional<std::string> getMemberName(const StackElement& element);

  const VmException& exception_;
  std::vector<StackFrame> frames_;
};

}  // namespace vyl::core::runtime
