// Capturing the frames of an error: leading frames, recorded elements, inserted frames.
#include "core/runtime/stack_trace_generator.h"

#include "core/ast/member/member_node.h"
#include "core/ast/vyl_root_node.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::runtime {

namespace {

bool isStandardLibraryCode(const SourceSection& section) {
  return section.isAvailable() && section.source() && section.source()->uri().starts_with("vyl:");
}

bool isStandardLibraryCode(const ast::VylRootNode* root) { return root && isStandardLibraryCode(root->getSourceSection()); }

}  // namespace

std::vector<StackFrame> StackTraceGenerator::capture(const VmException& exception) {
  StackTraceGenerator generator(exception);
  generator.run();
  return std::move(generator.frames_);
}

void StackTraceGenerator::run() {
  frames_ = exception_.leadingStackFrames();
  const std::vector<StackElement> trace = exception_.stackTrace();
  if (trace.empty()) {
    addFrame(exception_.sourceSection(), exception_.memberName());
    return;
  }
  std::map<const ast::VylRootNode*, StackFrame> inserted = exception_.insertedStackFrames();
  for (size_t i = 0; i < trace.size(); ++i) {
    const StackElement& element = trace[i];
    std::optional<std::string> name = getMemberName(element);
    // An error that the standard library's own code (a renderer's method) raises at a place of
    // the user's, naming the member there, shows that member's name: the method's name would
    // stand on the user's line.
    if (i == 0 && exception_.memberName() && exception_.sourceSection().isAvailable() &&
        isStandardLibraryCode(element.target) && !isStandardLibraryCode(exception_.sourceSection())) {
      name = exception_.memberName();
    }
    // An error raised outside every frame of the trace, at a place of its own that names its
    // own member (the syntax error of a module that an import of this frame loads), shows that
    // place under that name; the frame itself then shows where it called.
    if (i == 0 && element.location && raisedOutside(element)) {
      addFrame(exception_.sourceSection(), exception_.memberName());
      addFrame(findDisplayableSourceSection(element.location, false), name);
    } else {
      addFrame(findDisplayableSourceSection(element.location, i == 0), name);
    }
    auto it = inserted.find(element.target);
    if (it != inserted.end()) {
      frames_.push_back(std::move(it->second));
      inserted.erase(it);
    }
  }
}

void StackTraceGenerator::addFrame(const SourceSection& section, const std::optional<std::string>& memberName) {
  if (!section.isAvailable()) return;
  frames_.push_back(VmUtils::createStackFrame(section, memberName));
}

bool StackTraceGenerator::raisedOutside(const StackElement& element) const {
  const SourceSection& own = exception_.sourceSection();
  if (!own.isAvailable() || !exception_.memberName() || !element.target) return false;
  const SourceSection& frame = element.target->getSourceSection();
  return frame.isAvailable() && own.source() != frame.source();
}

SourceSection StackTraceGenerator::findDisplayableSourceSection(const ast::VylNode* node, bool isTopFrame) const {
  if (isTopFrame) {
    if (exception_.sourceSection().isAvailable()) return exception_.sourceSection();
    // The innermost frame records no call site of its own: the error's location stands there.
    if (!node) node = exception_.location();
  }
  for (; node; node = node->parent()) {
    if (!node->getSourceSection().isAvailable()) continue;
    if (auto* member = dynamic_cast<const ast::member::MemberNode*>(node)) {
      return member->bodyNode() ? member->bodyNode()->getSourceSection() : SourceSection::unavailable();
    }
    return node->getSourceSection();
  }
  return SourceSection::unavailable();
}

std::optional<std::string> StackTraceGenerator::getMemberName(const StackElement& element) {
  if (!element.target) return std::nullopt;
  std::string name = element.target->getName();
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace vyl::core::runtime
