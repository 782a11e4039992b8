// The command-spec parser's services: stripping declared types, property defaults, error wrapping of user functions, and `Import` values.
#include "core/command/command_spec_parser.h"

#include "core/ast/member/class_member.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/member_node.h"
#include "core/ast/member/object_member.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/type/constrained_type_node.h"
#include "core/ast/type/type_alias_type_node.h"
#include "core/ast/type/union_type_nodes.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/util/io_utils.h"
#include "core/file_uris.h"
#include "core/vyl_exception.h"

namespace vyl::core::command {

using namespace vyl::core::ast::type;
using ast::member::ClassProperty;
using runtime::Identifier;
using runtime::MemberKey;
using runtime::MessageArgument;
using runtime::Ref;
using runtime::Value;
using runtime::VmException;
using runtime::VmExceptionBuilder;
using runtime::VmTyped;
using runtime::VmUtils;

// Supplies what the option behaviours need around user code: the bare type behind a declaration,
// the default to show for it, error translation and the loading of `Import` values. The two
// wrappers stack: `handleErrors` turns evaluation failures into rendered exceptions, and
// `handleBadValue` runs it and turns the outcome into a refusal of the option's value. The other
// services throw raw evaluation errors, so their callers run them inside one of the wrappers to
// get a rendered report. `handleImports` finds the imports in a value and leaves each to
// `handleImport`, which needs an evaluation in progress.
std::pair<TypeNode*, bool> CommandSpecParser::resolveType(const ClassProperty& property) const {
  if (!property.hasTypeNode() || !property.typeNode()->typeNode()) {
    throw VmExceptionBuilder()
        .evalError("commandOptionNoTypeAnnotation", {MessageArgument(property.getName())})
        .withSourceSection(property.getHeaderSection())
        .build();
  }
  return resolveType(property.typeNode()->typeNode());
}

std::pair<TypeNode*, bool> CommandSpecParser::resolveType(TypeNode* node) {
  // Set once any layer is nullable and never cleared, so the order of layers does not matter. An
  // alias for a constrained `String?` gives the `String` node and true.
  bool nullable = false;
  while (node) {
    if (auto* n = dynamic_cast<NullableTypeNode*>(node)) {
      nullable = true;
      node = n->elementTypeNode();
    } else if (auto* c = dynamic_cast<ConstrainedTypeNode*>(node)) {
      node = c->childNode();
    } else if (auto* a = dynamic_cast<TypeAliasTypeNode*>(node)) {
      // This alias is kept as the result, so callers can tell `Char` from the type it stands for.
      if (a->getVmTypeAlias() && a->getVmTypeAlias()->getQualifiedName() == "vyl.base#Char") break;
      node = a->aliasedTypeNode();
    } else {
      break;
    }
  }
  return {node, nullable};
}

CommandSpecParser::DefaultValue CommandSpecParser::getDefaultValue(const ClassProperty& property,
                                                                   bool explicitOnly) const {
  if (ast::member::ObjectMember* member = property.getInitializer()) {
    if (member->hasConstantValue()) {
      const Value& v = member->getConstantValue();
      // Constants of any other kind still count as a default, but one whose text is not shown.
      if (v.isString() || v.isInt() || v.isFloat() || v.isBoolean()) return {DefaultValue::Kind::Literal, v};
      return NON_LITERAL_DEFAULT;
    }
    ast::member::MemberNode* node = member->memberNode();
    // A body that is merely the built-in default is not an explicit default, so it falls through
    // to what the type implies.
    if (node && !ast::member::DefaultPropertyBodyNode::isDefaultBody(node->bodyNode())) return NON_LITERAL_DEFAULT;
  }
  // Stops before the declared type is consulted, so in this mode a missing type annotation does
  // not throw here.
  if (explicitOnly) return {};
  auto [type, nullable] = resolveType(property);
  // A nullable type implies no literal, even when the type beneath has one: a nullable `"a"`
  // yields nothing.
  if (nullable) return {};
  // Only a union with a marked default implies one: `"a"` or `"b"` with `"b"` marked gives `"b"`,
  // and without a mark the result is unset. A lone string literal type, handled next, admits one
  // value and so implies it.
  if (auto* u = dynamic_cast<UnionOfStringLiteralsTypeNode*>(type)) {
    if (const std::u16string* d = u->unionDefault()) return {DefaultValue::Kind::Literal, runtime::makeStringUtf8(runtime::utf16ToUtf8(*d))};
    return {};
  }
  if (auto* s = dynamic_cast<StringLiteralTypeNode*>(type)) {
    return {DefaultValue::Kind::Literal, runtime::makeStringUtf8(runtime::utf16ToUtf8(s->literal()))};
  }
  return {};
}

std::optional<std::string> CommandSpecParser::exportNullableString(runtime::VmObjectLike* object, const char* name) {
  Value v = VmUtils::readMember(object, MemberKey(Identifier::get(std::string_view(name))));
  // Null can arrive as an empty `Value` or as a `VmNull` object; both mean the property was not
  // given.
  if (v.isNull() || v.dyn<runtime::VmNull>()) return std::nullopt;
  if (!v.isString()) throw VmExceptionBuilder().unreachableCode().build();
  return v.asString()->toUtf8();
}

Value CommandSpecParser::handleErrors(const std::function<Value()>& supplier) const {
  try {
    return supplier();
  } catch (const VmException& e) {
    // A stack overflow that is classed as a bug gets a short message of its own, with the original
    // kept as the cause.
    if (e.isStackOverflow() && VmUtils::isVylBug(e)) {
      std::rethrow_exception(VmExceptionBuilder()
                                 .bug("Stack overflow")
                                 .withCause(std::current_exception())
                                 .build()
                                 .toVylException(frameTransformer_, color_));
    }
    std::rethrow_exception(e.toVylException(frameTransformer_, color_));
  } catch (const VylException&) {
    // Already rendered, for example by a nested `handleErrors`. This clause and the two after it
    // must precede `std::exception`, which would wrap them as bugs.
    throw;
  } catch (const CommandSpec::Option::BadValue&) {
    throw;  // a nested conversion's refusal stays one
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    throw VylBugException(VylBugException::kBugMessage, std::current_exception());
  }
}

Value CommandSpecParser::handleBadValue(const std::function<Value()>& supplier) const {
  try {
    return handleErrors(supplier);
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the option's value, so it is not turned into a
    // `BadValue`.
    throw;
  } catch (const std::exception& e) {
    // The rendered report may show a value holding U+0000; `what()` would end there.
    std::string message;
    if (auto* error = dynamic_cast<const VylException*>(&e)) {
      message = error->message();
    } else if (auto* refused = dynamic_cast<const CommandSpec::Option::BadValue*>(&e)) {
      message = refused->message();
    } else {
      message = e.what();
    }
    // The report starts on its own line: `Too big` becomes a newline and `Too big`, and an empty
    // message becomes a newline and `null`.
    throw CommandSpec::Option::BadValue("\n" + (message.empty() ? std::string("null") : message));
  }
}

namespace {

bool isImport(const Value& value) {
  auto* typed = value.dyn<VmTyped>();
  // Compares class pointers, so an instance of a subclass does not count as an import. The class
  // is looked up in the current context on each call.
  return typed && typed->getVmClass() == CommandSpecParser::commandClass("Import");
}

}  // namespace

Value CommandSpecParser::handleImports(const Value& value, const util::Uri& baseUri) const {
  // Replaces a single element without descending into it, so an import in a list within a list
  // stays as it is.
  auto replace = [&](const Value& v) { return isImport(v) ? handleImport(v.as<VmTyped>(), baseUri) : v; };
  if (isImport(value)) return handleImport(value.as<VmTyped>(), baseUri);
  if (auto* pair = value.dyn<runtime::VmPair>()) {
    if (!isImport(pair->getFirst()) && !isImport(pair->getSecond())) return value;
    return Value::of(runtime::VmPair::create(replace(pair->getFirst()), replace(pair->getSecond())));
  }
  runtime::VmCollection* collection = value.dyn<runtime::VmList>();
  if (!collection) collection = value.dyn<runtime::VmSet>();
  if (collection) {
    bool any = false;
    // A first pass looks for imports, so a collection without one is returned as the same object
    // and not rebuilt. The builder comes from the collection itself, which lets lists and sets
    // share this path.
    collection->elements().forEach([&](const Value& e) { any = any || isImport(e); });
    if (!any) return value;
    std::unique_ptr<runtime::CollectionBuilder> builder = collection->builder();
    collection->elements().forEach([&](const Value& e) { builder->add(replace(e)); });
    return Value::of(builder->build());
  }
  if (auto* map = value.dyn<runtime::VmMap>()) {
    bool any = false;
    // Keys are checked as well as values, and either may be replaced.
    map->forEach([&](const Value& k, const Value& v) { any = any || isImport(k) || isImport(v); });
    if (!any) return value;
    runtime::VmMap::Builder builder;
    map->forEach([&](const Value& k, const Value& v) { builder.add(replace(k), replace(v)); });
    return Value::of(builder.build());
  }
  return value;
}

Value CommandSpecParser::handleImport(VmTyped* import, const util::Uri& baseUri) const {
  Value uriValue = VmUtils::readMember(import, MemberKey(Identifier::get(std::string_view("uri"))));
  if (!uriValue.isString()) throw VmExceptionBuilder().unreachableCode().build();
  std::string text = uriValue.asString()->toUtf8();
  util::Uri uri;
  try {
    if (util::IoUtils::isUriLike(text)) {
      uri = util::Uri::parse(text);
    } else if (util::IoUtils::isWindowsAbsolutePath(text)) {
      uri = fileUriOf(std::filesystem::path(text));
    } else {
      // Built from components and not parsed, so the text is taken wholly as a path; in parsed
      // form a `?` or `#` would start a query or fragment. `dir/a.vyl` becomes a URI with only a
      // path.
      uri = util::Uri::fromComponents(std::nullopt, std::nullopt, std::nullopt, -1,
                                      util::IoUtils::toNormalizedPathString(std::filesystem::path(text)),
                                      std::nullopt, std::nullopt);
    }
  } catch (const util::UriSyntaxException& e) {
    VmExceptionBuilder b;
    b.evalError("invalidModuleUri", {MessageArgument(text)});
    if (!e.reason().empty()) b.withHint(e.reason());
    throw b.build();
  }
  // Only a URI without a scheme is relative to `baseUri`; one with a scheme is used unchanged.
  if (!uri.scheme()) uri = util::IoUtils::resolve(baseUri, uri);
  Value globValue = VmUtils::readMember(import, MemberKey(Identifier::get(std::string_view("glob"))));
  bool glob = globValue.isBoolean() && globValue.asBoolean();
  runtime::ModuleLoadingServices* services = runtime::ModuleLoadingServices::current();
  if (!services) throw VmExceptionBuilder().bug("Modules are imported outside an evaluation.").build();
  // Must be called from within a catch block, because it reads `std::current_exception()`. I/O
  // failures name the URI being resolved, while other kinds use the detail as the whole message.
  auto resolutionError = [&](const runtime::UriResolutionError& e) {
    if (e.kind() == runtime::UriResolutionError::Kind::Io) {
      return VmExceptionBuilder()
          .evalError("ioErrorResolvingGlob", {MessageArgument(uri.toString())})
          .withCause(e.causeOr(std::current_exception()), e.detail())
          .build();
    }
    return VmExceptionBuilder().withMessage(e.detail()).withCause(std::current_exception(), e.detail()).build();
  };
  try {
    if (!glob) return Value::ofHeap(services->loadModule(baseUri.toString(), uri.toString(), nullptr));
    // A glob gives a mapping from match key to loaded module. Every match is loaded here, so one
    // that fails to load fails the whole import, and no matches give an empty mapping.
    std::vector<std::pair<std::string, std::string>> matches =
        services->resolveGlob(baseUri.toString(), uri.toString(), runtime::utf8ToUtf16(uri.toString()), true, nullptr);
    runtime::VmObjectBuilder builder(static_cast<int32_t>(matches.size()));
    for (const auto& [matchKey, matchUri] : matches) {
      builder.addEntry(runtime::makeStringUtf8(matchKey),
                       Value::ofHeap(services->loadModule(baseUri.toString(), matchUri, nullptr)));
    }
    return Value::of(builder.toMapping());
  } catch (const runtime::UriResolutionError& e) {
    throw resolutionError(e);
  }
}

}  // namespace vyl::core::command
