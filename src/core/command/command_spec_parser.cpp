// Reading a command module: the amends check, the options class, its flags and arguments, and the subcommands.
#include "core/command/command_spec_parser.h"

#include <map>

#include "core/ast/member/class_member.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/member_node.h"
#include "core/ast/member/object_member.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/type_node.h"
#include "core/command/option_behavior.h"
#include "core/module/module_keys.h"
#include "core/runtime/base_module.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_language.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/util/float_text.h"

namespace vyl::core::command {

using ast::member::ClassProperty;
using runtime::Identifier;
using runtime::MemberKey;
using runtime::MessageArgument;
using runtime::Ref;
using runtime::Value;
using runtime::VmClass;
using runtime::VmExceptionBuilder;
using runtime::VmTyped;
using runtime::VmUtils;

namespace {

// Modifiers that keep a property from being an option: abstract, local, external, fixed, const.
constexpr int32_t kNotAnOption = 1 | 4 | 16 | 32 | 64;

MemberKey key(const char* name) { return MemberKey(Identifier::get(std::string_view(name))); }

// Reads a member whose type the command module's own classes settle. A value that is no string
// therefore counts as an internal error and not as a mistake in the user's module.
std::string readString(runtime::VmObjectLike* object, const char* name) {
  Value v = VmUtils::readMember(object, key(name));
  if (!v.isString()) throw VmExceptionBuilder().unreachableCode().build();
  return v.asString()->toUtf8();
}

bool readBoolean(runtime::VmObjectLike* object, const char* name) {
  Value v = VmUtils::readMember(object, key(name));
  if (!v.isBoolean()) throw VmExceptionBuilder().unreachableCode().build();
  return v.asBoolean();
}

std::string propertyName(const ClassProperty& property) { return property.getName()->toString(); }

// A property without a doc comment gives no value rather than an empty text, so the option's
// record can tell the two apart.
std::optional<std::string> helpText(const ClassProperty& property) {
  std::optional<std::u16string> doc = VmUtils::exportDocComment(property.getDocComment());
  if (!doc) return std::nullopt;
  return runtime::utf16ToUtf8(*doc);
}

// Returns the builder unfinished; the caller adds `build()` and throws. The location is the header
// of the property, so errors about its annotation or type point there too.
VmExceptionBuilder atHeader(const ClassProperty& property, const char* messageKey, std::vector<MessageArgument> args) {
  VmExceptionBuilder builder;
  builder.evalError(messageKey, std::move(args)).withSourceSection(property.getHeaderSection());
  return builder;
}

// A literal default as help shows it.
std::optional<std::string> defaultText(const CommandSpecParser::DefaultValue& d) {
  // A default that is no literal has no text to show, since its value is not known while the
  // module is being read. The same absent result covers a literal of a kind not listed below, so
  // an absent text does not prove that the property has no default.
  if (d.kind != CommandSpecParser::DefaultValue::Kind::Literal) return std::nullopt;
  const Value& v = d.value;
  if (v.isInt()) return std::to_string(v.asInt());
  if (v.isFloat()) return util::floatToString(v.asFloat());
  if (v.isBoolean()) return v.asBoolean() ? "true" : "false";
  if (v.isString()) return v.asString()->toUtf8();
  return std::nullopt;
}

}  // namespace

// Holds a default-constructed value that says nothing about the property. The kind has to be
// tested before the value is read, as `defaultText` and `collectBooleanFlag` do.
const CommandSpecParser::DefaultValue CommandSpecParser::NON_LITERAL_DEFAULT{DefaultValue::Kind::NonLiteral, Value()};

CommandSpecParser::CommandSpecParser(runtime::ModuleResolver& moduleResolver, SecurityManager& securityManager,
                                     StackFrameTransformer frameTransformer, std::set<std::string> reservedFlagNames,
                                     std::set<std::string> reservedFlagShortNames, FileOutputFactory fileOutputFactory,
                                     bool color)
    : moduleResolver_(moduleResolver),
      securityManager_(securityManager),
      frameTransformer_(std::move(frameTransformer)),
      reservedFlagNames_(std::move(reservedFlagNames)),
      reservedFlagShortNames_(std::move(reservedFlagShortNames)),
      fileOutputFactory_(std::move(fileOutputFactory)),
      color_(color) {}

// The static keeps just the key, built on the first call. The module itself is asked of
// `VmLanguage` on each call and is not held here.
VmTyped* CommandSpecParser::commandModule() {
  static const std::shared_ptr<module::ModuleKey> commandKey =
      std::make_shared<module::ModuleKeys::StandardLibrary>(util::Uri::parse("vyl:Command"));
  return runtime::VmLanguage::get().loadModule(commandKey).get();
}

// Classes are members of the module, so an annotation class is found by reading it like a
// property. A name that leads to something other than a class is an internal error.
VmClass* CommandSpecParser::commandClass(const char* name) {
  auto* clazz = VmUtils::readMember(commandModule(), key(name)).dyn<VmClass>();
  if (!clazz) throw VmExceptionBuilder().unreachableCode().build();
  return clazz;
}

// Turns one module into a spec: it checks the module, settles the options class, reads the
// command's description and collects the options, then goes through the subcommands, each of which
// comes back here. The first mistake throws, so no partly filled spec is returned.
std::shared_ptr<const CommandSpec> CommandSpecParser::parse(VmTyped* module) const {
  // Subcommands are parsed recursively, and a command may list itself (or a fresh amendment of
  // itself) among its own subcommands without end.
  runtime::StackGuard::check();
  // Comes before the reads below, which take it for granted that the module has the members
  // `vyl:Command` declares.
  VmUtils::checkAmends(Value::ofHeap(module), commandModule()->getVmClass());
  // The module may not fill in these two itself, because the option values and the enclosing
  // level's state arrive only when `apply` is called.
  checkPropertyIsUndefined(module, "options");
  checkPropertyIsUndefined(module, "parent");
  VmClass* optionsClass = getOptionsClass(module);
  Value commandValue = VmUtils::readMember(module, key("command"));
  VmTyped* command = VmUtils::checkAmends(commandValue, commandClass("CommandInfo"));
  auto spec = std::make_shared<CommandSpec>();
  spec->name = readString(command, "name");
  // Done before the subcommands, so a mistake in this command's own options is reported ahead of
  // one in a command below it.
  spec->options = collectOptions(optionsClass);
  spec->helpText = exportNullableString(command, "description");
  spec->hidden = readBoolean(command, "hide");
  spec->noOp = readBoolean(command, "noOp");
  spec->subcommands = collectSubcommands(command);
  // The closure keeps these handles to the module and the class, since it runs after this method
  // has returned.
  Ref<VmTyped> moduleRef(module);
  Ref<VmClass> optionsRef(optionsClass);
  // The closure also captures the parser itself by plain pointer. The parser must therefore stay
  // alive for as long as a spec it produced can be applied.
  spec->apply = std::make_shared<const std::function<CommandSpec::State(const CommandSpec::OptionValues&,
                                                                        const CommandSpec::State*)>>(
      [this, moduleRef, optionsRef](const CommandSpec::OptionValues& values, const CommandSpec::State* parent) {
        return apply(moduleRef.get(), optionsRef.get(), values, parent);
      });
  return spec;
}

// Accepts a property that has no member or whose member still has the default body. An assigned or
// amended property is refused, at the place where the module wrote it.
void CommandSpecParser::checkPropertyIsUndefined(VmTyped* module, const char* name) const {
  ast::member::ObjectMember* member = VmUtils::findMember(module, key(name));
  if (!member) return;
  ast::member::MemberNode* node = member->memberNode();
  // A constant value means that the module assigned a literal, so it is refused before the body is
  // looked at. A member with neither a constant nor a node is refused as well.
  if (!member->hasConstantValue() && node && ast::member::DefaultPropertyBodyNode::isDefaultBody(node->bodyNode()))
    return;
  throw VmExceptionBuilder()
      .evalError("commandMustNotAssignOrAmendProperty", {MessageArgument(name)})
      .withSourceSection(member->getSourceSection())
      .build();
}

// Finds the class from the declared type of `options`, without reading the property's value;
// `parse` has already made sure that the module sets none.
VmClass* CommandSpecParser::getOptionsClass(VmTyped* module) const {
  ClassProperty* property = module->getVmClass()->getProperty(Identifier::get(std::string_view("options")));
  // The command module declares this property with a type, so a missing one is an internal error.
  if (!property || !property->hasTypeNode() || !property->typeNode()->typeNode()) {
    throw VmExceptionBuilder().unreachableCode().build();
  }
  ast::type::TypeNode* typeNode = property->typeNode()->typeNode();
  // A module that leaves the type at `Typed` has no options class of its own. The base class is
  // returned at once, ahead of the abstract and external checks below.
  if (dynamic_cast<ast::type::TypedTypeNode*>(typeNode)) return runtime::baseClass(runtime::BaseModule::ClassId::Typed);
  // Just the types that name one class or one module are accepted. Other forms fall through to the
  // last error, which quotes the type as it was written.
  if (dynamic_cast<ast::type::FinalClassTypeNode*>(typeNode) ||
      dynamic_cast<ast::type::NonFinalClassTypeNode*>(typeNode) ||
      dynamic_cast<ast::type::FinalModuleTypeNode*>(typeNode) ||
      dynamic_cast<ast::type::NonFinalModuleTypeNode*>(typeNode)) {
    VmClass* clazz = typeNode->getVmClass();
    // An abstract class could not be instantiated to hold the option values. This error points at
    // the class's header, while the two others point at the type written in the module.
    if (clazz->isAbstract()) {
      throw VmExceptionBuilder()
          .evalError("commandOptionsTypeAbstractClass", {MessageArgument(clazz->getClassInfo().qualifiedName())})
          .withSourceSection(clazz->getHeaderSection())
          .build();
    }
    // The options object is a plain instance of the class: an external class (`Duration`, `Pair`)
    // has no such instances, and every member read of one would fail inside the system.
    if (clazz->isExternal()) {
      throw VmExceptionBuilder()
          .evalError("cannotInstantiateExternalClass", {Value::ofHeap(clazz)})
          .withSourceSection(typeNode->getSourceSection())
          .build();
    }
    return clazz;
  }
  throw VmExceptionBuilder()
      .evalError("commandOptionsTypeNotClass",
                 {MessageArgument(runtime::utf16ToUtf8(typeNode->getSourceSection().characters()))})
      .withSourceSection(typeNode->getSourceSection())
      .build();
}

// Walks from the options class up through its superclasses and makes one option per property name.
// The order is that of the declarations, with the class's own properties ahead of inherited ones.
std::vector<std::shared_ptr<const CommandSpec::Option>> CommandSpecParser::collectOptions(VmClass* optionsClass) const {
  std::vector<std::shared_ptr<const CommandSpec::Option>> options;
  std::map<std::string, size_t> seen;
  VmClass* baseFlag = commandClass("BaseFlag");
  VmClass* flagClass = commandClass("Flag");
  VmClass* booleanFlagClass = commandClass("BooleanFlag");
  VmClass* countedFlagClass = commandClass("CountedFlag");
  VmClass* argumentClass = commandClass("Argument");
  // Declared outside both loops, so the limit of one repeated argument holds across the whole
  // class chain and not for each class alone.
  const CommandSpec::Argument* repeated = nullptr;
  for (VmClass* clazz = optionsClass; clazz; clazz = clazz->getSuperclass()) {
    for (const auto& entry : clazz->getDeclaredProperties()) {
      const ClassProperty& property = *entry.value;
      // One matching bit is enough. The mask is 117, so modifiers of 2 | 16 = 18 give 18 & 117 =
      // 16 and the property is skipped, while 2 alone gives 0 and it stays.
      if (property.getModifiers() & kNotAnOption) continue;
      std::string name = propertyName(property);
      // A subclass was visited first, so its declaration of the property wins. If both a class and
      // its superclass declare `x`, the superclass's `x` is dropped here with its annotations and
      // default.
      if (seen.count(name)) continue;
      VmTyped* flagAnnotation = nullptr;
      VmTyped* argumentAnnotation = nullptr;
      for (const Ref<VmTyped>& annotation : property.getAllAnnotations(true)) {
        VmClass* annotationClass = annotation->getVmClass();
        // The first annotation of each sort is kept and later ones are ignored. A flag annotation
        // may be of a class that extends `BaseFlag`, which the branches below sort out; `Argument`
        // is matched by that very class.
        if (!flagAnnotation && (annotationClass == baseFlag || annotationClass->isSubclassOf(baseFlag)))
          flagAnnotation = annotation.get();
        if (!argumentAnnotation && annotationClass == argumentClass) argumentAnnotation = annotation.get();
      }
      // Has to come before the branches below, which would otherwise take the argument annotation
      // and silently ignore the flag one.
      if (flagAnnotation && argumentAnnotation) {
        throw atHeader(property, "commandOptionBothFlagAndArgument", {MessageArgument(name)}).build();
      }
      std::shared_ptr<const CommandSpec::Option> option;
      if (argumentAnnotation) {
        std::shared_ptr<const CommandSpec::Argument> argument = collectArgument(property, argumentAnnotation);
        if (argument->repeated) {
          // Two repeated arguments would leave it open which of them a given word belongs to. The
          // error names both, so it points at the options class and not at either property.
          if (repeated) {
            throw VmExceptionBuilder()
                .evalError("commandArgumentsMultipleRepeated",
                           {MessageArgument(repeated->name), MessageArgument(argument->name)})
                .withSourceSection(optionsClass->getHeaderSection())
                .build();
          }
          // The plain pointer stays valid, because the argument's shared pointer is moved into
          // `options` below and that list lives until the method returns.
          repeated = argument.get();
        }
        option = argument;
      } else if (!flagAnnotation || flagAnnotation->getVmClass() == flagClass) {
        // A property with neither annotation is a flag too; `collectFlag` then gets null.
        option = collectFlag(property, flagAnnotation);
      } else if (flagAnnotation->getVmClass() == booleanFlagClass) {
        option = collectBooleanFlag(property, flagAnnotation);
      } else if (flagAnnotation->getVmClass() == countedFlagClass) {
        option = collectCountedFlag(property, flagAnnotation);
      } else {
        // `BaseFlag` is abstract, not closed: a module may declare an annotation class of its own
        // that extends it, and that is a mistake in the module, not in the tool.
        throw VmExceptionBuilder()
            .adhocEvalError("Options property `" + name + "` has annotation `@" +
                            flagAnnotation->getVmClass()->getClassInfo().simpleName() +
                            "`, which extends `BaseFlag` but is none of `@Flag`, `@BooleanFlag` and `@CountedFlag`.")
            .withSourceSection(property.getHeaderSection())
            .build();
      }
      seen.emplace(name, options.size());
      options.push_back(std::move(option));
    }
  }
  return options;
}

// The annotation may be null here, unlike in the other collectors. The flag then has no short name
// and is not hidden.
std::shared_ptr<const CommandSpec::Option> CommandSpecParser::collectFlag(const ClassProperty& property,
                                                                          VmTyped* annotation) const {
  std::string name = propertyName(property);
  OptionBehavior behavior(*this, annotation, true);
  // Fills the fields of `behavior` that are read below, so it must run before them. The type, the
  // default and the transforms are worked out together there.
  behavior.resolve(property, false);
  std::optional<std::string> shortName;
  bool hidden = false;
  if (annotation) {
    shortName = exportNullableString(annotation, "shortName");
    hidden = readBoolean(annotation, "hide");
  }
  checkFlagNames(property, name, shortName);
  // The third value marks the flag as required, which holds only if the property has no default
  // and its type is not nullable. An `Int?` without a default is optional, and so is an `Int` with
  // one.
  return std::make_shared<const CommandSpec::Flag>(
      name, helpText(property), !behavior.defaultValue.isSet() && !behavior.nullable, behavior.transformEach,
      behavior.transformAll, behavior.completionCandidates, shortName, behavior.metavar, hidden,
      defaultText(behavior.defaultValue));
}

std::shared_ptr<const CommandSpec::Option> CommandSpecParser::collectBooleanFlag(const ClassProperty& property,
                                                                                 VmTyped* annotation) const {
  std::string name = propertyName(property);
  std::optional<std::string> shortName = exportNullableString(annotation, "shortName");
  checkFlagNames(property, name, shortName);
  // The negative form too: `run` would take "--no-cache" as its own option, and the flag could
  // never be turned off.
  if (reservedFlagNames_.count("no-" + name)) {
    throw atHeader(property, "commandFlagNameCollision",
                   {MessageArgument(name), MessageArgument("name"), MessageArgument("")})
        .build();
  }
  // Only the type is used and its nullability is dropped, so that alone does not refuse the
  // property, as it does in `collectCountedFlag`.
  ast::type::TypeNode* type = resolveType(property).first;
  if (!dynamic_cast<ast::type::BooleanTypeNode*>(type)) {
    throw atHeader(property, "commandFlagInvalidType",
                   {MessageArgument(name), MessageArgument("BooleanFlag"),
                    MessageArgument(runtime::utf16ToUtf8(type->getSourceSection().characters())),
                    MessageArgument("Boolean")})
        .build();
  }
  bool hidden = readBoolean(annotation, "hide");
  DefaultValue d = getDefaultValue(property, false);
  // A default that is no literal is left to the class: the switch then gives no value when absent.
  std::optional<bool> defaultValue;
  // Stays absent unless the literal is a Boolean, which keeps "no default known" apart from false.
  if (d.kind == DefaultValue::Kind::Literal && d.value.isBoolean()) defaultValue = d.value.asBoolean();
  return std::make_shared<const CommandSpec::BooleanFlag>(name, helpText(property), shortName, hidden, defaultValue);
}

std::shared_ptr<const CommandSpec::Option> CommandSpecParser::collectCountedFlag(const ClassProperty& property,
                                                                                 VmTyped* annotation) const {
  std::string name = propertyName(property);
  std::optional<std::string> shortName = exportNullableString(annotation, "shortName");
  checkFlagNames(property, name, shortName);
  auto [type, nullable] = resolveType(property);
  // Looks at the class behind the type and not at the kind of node, so each way of writing a type
  // that resolves to the `Int` class is accepted.
  VmClass* clazz = type->getVmClass();
  // `Int?` has the right class but is refused for being nullable.
  if (nullable || clazz != runtime::baseClass(runtime::BaseModule::ClassId::Int)) {
    throw atHeader(property, "commandFlagInvalidType",
                   {MessageArgument(name), MessageArgument("CountedFlag"),
                    MessageArgument(runtime::utf16ToUtf8(type->getSourceSection().characters())),
                    MessageArgument("Int")})
        .build();
  }
  // The record for a counted flag has no field for a default, so one written in the module is
  // reported here instead of being dropped without notice.
  if (getDefaultValue(property, true).isSet()) {
    throw atHeader(property, "commandOptionUnexpectedDefaultValue",
                   {MessageArgument(name), MessageArgument("CountedFlag")})
        .build();
  }
  bool hidden = readBoolean(annotation, "hide");
  return std::make_shared<const CommandSpec::CountedFlag>(name, helpText(property), shortName, hidden);
}

// The name is not held against the reserved flag names, because an argument is not written with a
// flag name on the command line.
std::shared_ptr<const CommandSpec::Argument> CommandSpecParser::collectArgument(const ClassProperty& property,
                                                                               VmTyped* annotation) const {
  std::string name = propertyName(property);
  OptionBehavior behavior(*this, annotation, false);
  behavior.resolve(property, true);
  // A default is an error for an argument, where `collectFlag` would pass it on to the record.
  if (behavior.defaultValue.isSet()) {
    throw atHeader(property, "commandOptionUnexpectedDefaultValue",
                   {MessageArgument(name), MessageArgument("Argument")})
        .build();
  }
  // `multiple` may be unset, which counts as false. A nullable type with `multiple` unset or false
  // is refused; with `multiple` true it is accepted.
  if (behavior.nullable && !behavior.multiple.value_or(false)) {
    throw atHeader(property, "commandArgumentUnexpectedNonRepeatedNullableType", {MessageArgument(name)}).build();
  }
  return std::make_shared<const CommandSpec::Argument>(name, helpText(property), behavior.transformEach,
                                                       behavior.transformAll, behavior.completionCandidates,
                                                       behavior.multiple.value_or(false));
}

// Holds a flag's names against the two reserved sets given to the constructor. The names of the
// command's other options play no part here.
void CommandSpecParser::checkFlagNames(const ClassProperty& property, const std::string& name,
                                       const std::optional<std::string>& shortName) const {
  if (reservedFlagNames_.count(name)) {
    throw atHeader(property, "commandFlagNameCollision",
                   {MessageArgument(name), MessageArgument("name"), MessageArgument("")})
        .build();
  }
  // Short names have a set of their own, so a short name may equal a reserved long one. The last
  // message argument brings its own trailing space, "`v` " for the short name v, and is empty
  // where the long name collides.
  if (shortName && reservedFlagShortNames_.count(*shortName)) {
    throw atHeader(property, "commandFlagNameCollision",
                   {MessageArgument(name), MessageArgument("short name"), MessageArgument("`" + *shortName + "` ")})
        .build();
  }
}

// Parses each entry of the `subcommands` listing and keeps the results in the order of the
// listing. An empty listing gives an empty result.
std::vector<std::shared_ptr<const CommandSpec>> CommandSpecParser::collectSubcommands(VmTyped* command) const {
  Value value = VmUtils::readMember(command, key("subcommands"));
  auto* listing = value.dyn<runtime::VmListing>();
  if (!listing) throw VmExceptionBuilder().unreachableCode().build();
  // Each element is evaluated and its type verified, and no more: forcing the subcommand modules
  // in depth would compute their properties while no options are set yet, and one that reads a
  // required option would fail although the command runs fine.
  listing->force(false, false);
  std::vector<std::shared_ptr<const CommandSpec>> result;
  // Belongs to this call alone, so names must differ among the subcommands of one command, while
  // the same name may appear again at another depth.
  std::set<std::string> names;
  listing->iterateAlreadyForcedMemberValues([&](const MemberKey&, ast::member::ObjectMember* member, const Value& v) {
    auto* sub = v.dyn<VmTyped>();
    if (!sub) throw VmExceptionBuilder().unreachableCode().build();
    // Running a command needs its module's keys; an instance of a class extending `Command` has none.
    if (!sub->getModuleInfo()) {
      throw VmExceptionBuilder()
          .adhocEvalError("A subcommand must be a command module, such as `import(\"sub.vyl\")`, not an instance of `" +
                          runtime::utf16ToUtf8(sub->getVmClass()->getDisplayName()) + "`.")
          .withSourceSection(member->getSourceSection())
          .build();
    }
    // The recursion reads the subcommand's name, so the duplicate check has to wait for it. A
    // mistake inside the subcommand is therefore reported ahead of a clash of names.
    std::shared_ptr<const CommandSpec> spec = parse(sub);
    // The insertion fails when an earlier entry took the name. The error points at the later
    // entry, and the name of the enclosing command is read again for the message.
    if (!names.insert(spec->name).second) {
      throw VmExceptionBuilder()
          .evalError("commandSubcommandConflict",
                     {MessageArgument(readString(command, "name")), MessageArgument(spec->name)})
          .withSourceSection(member->getSourceSection())
          .build();
    }
    result.push_back(std::move(spec));
    return true;
  });
  return result;
}

}  // namespace vyl::core::command
