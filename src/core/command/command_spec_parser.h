// `CommandSpecParser`: reads a command module into a `CommandSpec`, applies parsed option values to it, and the type, default and import services around them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/command/command_spec.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/value.h"
#include "core/security_manager.h"
#include "core/stack_frame_transformer.h"

namespace vyl::core::ast::member {
class ClassProperty;
class ObjectMember;
}  // namespace vyl::core::ast::member
namespace vyl::core::ast::type {
class TypeNode;
}
namespace vyl::core::runtime {
class Identifier;
class ModuleResolver;
class VmClass;
class VmObjectLike;
class VmTyped;
}  // namespace vyl::core::runtime

namespace vyl::core::command {

// One per command evaluation; everything runs on the evaluating thread inside the evaluation.
// The functions it stores in the spec keep a pointer to it, so it outlives their use.
class CommandSpecParser {
 public:
  using FileOutputFactory = std::function<std::shared_ptr<FileOutput>(runtime::VmTyped* fileObject)>;
  using Value = runtime::Value;
  class OptionBehavior;

  // The evaluator-side state of one command level: the module and the members it is amended with.
  struct SubcommandState {
    runtime::Ref<runtime::VmTyped> module;
    std::vector<std::pair<const runtime::Identifier*, runtime::Ref<ast::member::ObjectMember>>> members;
    bool operator==(const SubcommandState& other) const;
    int32_t hashCode() const;
    std::string toString() const;
  };

  // What `getDefaultValue` finds: nothing, a default whose text is not shown, or a literal.
  struct DefaultValue {
    enum class Kind { None, NonLiteral, Literal } kind = Kind::None;
    Value value;
    bool isSet() const { return kind != Kind::None; }
  };
  static const DefaultValue NON_LITERAL_DEFAULT;

  CommandSpecParser(runtime::ModuleResolver& moduleResolver, SecurityManager& securityManager,
                    StackFrameTransformer frameTransformer, std::set<std::string> reservedFlagNames,
                    std::set<std::string> reservedFlagShortNames, FileOutputFactory fileOutputFactory, bool color);

  std::shared_ptr<const CommandSpec> parse(runtime::VmTyped* module) const;

  // ---- services of the option behaviours
  std::pair<ast::type::TypeNode*, bool> resolveType(const ast::member::ClassProperty& property) const;
  static std::pair<ast::type::TypeNode*, bool> resolveType(ast::type::TypeNode* typeNode);
  DefaultValue getDefaultValue(const ast::member::ClassProperty& property, bool explicitOnly) const;
  static std::optional<std::string> exportNullableString(runtime::VmObjectLike* object, const char* name);
  // Runs the supplier; evaluation errors leave it rendered as `VylException`, anything else as a bug.
  Value handleErrors(const std::function<Value()>& supplier) const;
  // Runs the supplier under `handleErrors`; whatever escapes becomes a bad value of the option.
  Value handleBadValue(const std::function<Value()>& supplier) const;
  Value handleImports(const Value& value, const util::Uri& baseUri) const;
  Value handleImport(runtime::VmTyped* import, const util::Uri& baseUri) const;

  // The `vyl:Command` module and its classes, in the current context.
  static runtime::VmTyped* commandModule();
  static runtime::VmClass* commandClass(const char* name);

 private:
  CommandSpec::State apply(runtime::VmTyped* module, runtime::VmClass* optionsClass,
                           const CommandSpec::OptionValues& values, const CommandSpec::State* parent) const;
  CommandSpec::Result reify(const SubcommandState& state) const;
  static runtime::Ref<runtime::VmTyped> buildObject(runtime::VmClass* optionsClass,
                                                   const CommandSpec::OptionValues& values);
  std::shared_ptr<const SubcommandState> buildExecutionModule(runtime::VmTyped* module,
                                                              runtime::Ref<runtime::VmTyped> options,
                                                              const SubcommandState* parent) const;
  CommandSpec::Result evaluateResult(const SubcommandState& state) const;

  void checkPropertyIsUndefined(runtime::VmTyped* module, const char* name) const;
  runtime::VmClass* getOptionsClass(runtime::VmTyped* module) const;
  std::vector<std::shared_ptr<const CommandSpec::Option>> collectOptions(runtime::VmClass* optionsClass) const;
  std::shared_ptr<const CommandSpec::Option> collectFlag(const ast::member::ClassProperty& property,
                                                         runtime::VmTyped* annotation) const;
  std::shared_ptr<const CommandSpec::Option> collectBooleanFlag(const ast::member::ClassProperty& property,
                                                                runtime::VmTyped* annotation) const;
  std::shared_ptr<const CommandSpec::Option> collectCountedFlag(const ast::member::ClassProperty& property,
                                                                runtime::VmTyped* annotation) const;
  std::shared_ptr<const CommandSpec::Argument> collectArgument(const ast::member::ClassProperty& property,
                                                               runtime::VmTyped* annotation) const;
  void checkFlagNames(const ast::member::ClassProperty& property, const std::string& name,
                      const std::optional<std::string>& shortName) const;
  std::vector<std::shared_ptr<const CommandSpec>> collectSubcommands(runtime::VmTyped* command) const;

  runtime::ModuleResolver& moduleResolver_;
  SecurityManager& securityManager_;
  StackFrameTransformer frameTransformer_;
  std::set<std::string> reservedFlagNames_;
  std::set<std::string> reservedFlagShortNames_;
  FileOutputFactory fileOutputFactory_;
  bool color_;
};

}  // namespace vyl::core::command
