// `CommandSpecParser::OptionBehavior`: the parser, combiner, multiplicity, metavar and completion candidates of one flag or argument.
#pragma once

#include <optional>
#include <string>

#include "core/command/command_spec_parser.h"

namespace vyl::core::command {

// Built from the annotation, then `resolve`d against the declared type; every rule fills only
// fields still unset, so what the annotation gives is never replaced.
class CommandSpecParser::OptionBehavior {
 public:
  OptionBehavior(const CommandSpecParser& parser, runtime::VmTyped* annotation, bool isFlag);

  OptionBehavior& resolve(const ast::member::ClassProperty& property, bool explicitOnly);

  CommandSpec::TransformEach transformEach;
  CommandSpec::TransformAll transformAll;
  std::optional<bool> multiple;
  std::optional<std::string> metavar;
  CommandSpec::Candidates completionCandidates;
  DefaultValue defaultValue;
  bool nullable = false;

  // The bounded integer parser of a type name.
  static CommandSpec::TransformEach eachLong(std::string typeName, int64_t minimum, int64_t maximum);
  // The last value, or no value when the option may be absent; else `MissingOption`.
  Value allChooseLast(const std::vector<Value>& values) const;

 private:
  OptionBehavior(const OptionBehavior& parent, bool child);

  void resolve(const ast::member::ClassProperty& property, ast::type::TypeNode* typeNode);
  bool resolvePrimitive(ast::type::TypeNode* typeNode);
  void resolveTypeArgument(const ast::member::ClassProperty& property, ast::type::TypeNode* typeNode,
                           const char* label);
  void handleElement(ast::type::TypeNode* elementType, const ast::member::ClassProperty& property);
  void handleEntry(ast::type::TypeNode* keyType, ast::type::TypeNode* valueType,
                   const ast::member::ClassProperty& property);
  static CommandSpec::Candidates exportCompletionCandidates(runtime::VmTyped* annotation);
  CommandSpec::TransformAll lastValueCombiner();
  [[noreturn]] void unsupportedType(const ast::member::ClassProperty& property, ast::type::TypeNode* typeNode,
                                    const std::string& kindWord, const std::string& hint) const;

  const CommandSpecParser* parser_;
};

}  // namespace vyl::core::command
