// The type-test fixture: a hand-built base module with its classes and aliases.
#include "type_fixture.h"

#include "core/ast/type/type_alias_type_node.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::typetest {

namespace {

// `typealias <name> = <base>(<constraint>)` of the base text: the alias body with its parts'
// sections; the constraint's body is `body`, or true.
ConstrainedTypeNode* sizedBody(const Ref<Source>& source, const char* declaration, TypeNode* (*makeBase)(SourceSection),
                               size_t baseLength, ExpressionNode* body = nullptr) {
  // The three sections nest. For `Int(isPositive)` with base length 3, `whole` has 15 characters,
  // the base is the first 3, and the constraint starts at offset 4 with length 15 - 3 - 2 = 10,
  // which is `isPositive` without its parentheses.
  SourceSection whole = sectionIn(source, declaration, 1);
  SourceSection base(source.get(), whole.charIndex(), static_cast<int32_t>(baseLength));
  SourceSection constraint(source.get(), whole.charIndex() + static_cast<int32_t>(baseLength) + 1,
                           whole.charLength() - static_cast<int32_t>(baseLength) - 2);
  // With this default the constraint holds for every value, so an alias built without a body of
  // its own has the right shape and sections but does not enforce the range its text names.
  if (!body) body = makeNode<ast::ConstantValueNode>(Value::ofBoolean(true));
  auto* node = makeNode<TypeConstraintNode>(constraint, body);
  return makeNode<ConstrainedTypeNode>(whole, makeBase(base), std::vector<TypeConstraintNode*>{node});
}

}  // namespace

// Finds the given occurrence, counted from 1, and throws if there are fewer. Offsets are UTF-16
// units. In `Int|String Int|Boolean`, occurrence 2 of `Int` is at index 11. Each search resumes
// one unit after the previous match's start, so overlapping matches count too.
SourceSection sectionIn(const Ref<Source>& source, const char* what, int occurrence) {
  std::u16string needle = utf8ToUtf16(what);
  size_t pos = std::u16string::npos;
  for (int i = 0; i < occurrence; ++i) {
    pos = source->text().find(needle, pos == std::u16string::npos ? 0 : pos + 1);
    if (pos == std::u16string::npos) throw std::logic_error(std::string("no such text in the source: ") + what);
  }
  return SourceSection(source.get(), static_cast<int32_t>(pos), static_cast<int32_t>(needle.size()));
}

TypeTest::TypeTest() : enter_(context_), baseScope_(&base_) {
  baseSource = makeRef<Source>("base.vyl", "vyl:base", std::u16string(kBaseText), true);
  userSource = makeRef<Source>("test.vyl", "file:///test.vyl",
                               u"Int|String Int|Boolean Int|String(length > 3) Listing<Int>|String "
                               u"Listing<Int>|Listing<String> \"a\"|\"b\" String? (Int) -> Int Foo Bar x.Foo");
  // This has to come before any class or alias, because makeClass falls back to it when given no
  // module. `moduleClass` is still null here, so the base module's own class gets no superclass.
  baseModule = makeModule("vyl.base", "vyl:base");
  using Id = BaseModule::ClassId;
  constexpr int32_t EXT = VmModifier::EXTERNAL, ABS = VmModifier::ABSTRACT;
  // Registers a class twice: makeClass declares it by name in the base module, and setClass files
  // it under its id. The superclass is passed as a plain pointer, so it must have been built
  // earlier.
  auto base = [&](Id cid, const char* name, VmClass* super, int32_t mods,
                  std::vector<std::shared_ptr<TypeParameter>> params = {}) {
    Ref<VmClass> c = makeClass(name, super, mods, nullptr, std::move(params));
    base_.setClass(cid, c);
    return c;
  };
  auto param = [](const char* name, int index) {
    return std::make_shared<TypeParameter>(TypeParameter::Variance::INVARIANT, name, index);
  };
  anyClass = base(Id::Any, "Any", nullptr, ABS | EXT);
  typedClass = base(Id::Typed, "Typed", anyClass.get(), ABS | EXT);
  dynamicClass = base(Id::Dynamic, "Dynamic", anyClass.get(), EXT);
  listingClass = base(Id::Listing, "Listing", anyClass.get(), 0, {param("Element", 0)});
  mappingClass = base(Id::Mapping, "Mapping", anyClass.get(), 0, {param("Key", 0), param("Value", 1)});
  moduleClass = base(Id::Module, "Module", typedClass.get(), ABS | EXT);
  // These all sit directly under Any, Int and Float included, so walking up from Int does not
  // reach Number. Only Class takes a type parameter.
  for (auto [cid, name] : {std::pair{Id::Boolean, "Boolean"}, {Id::String, "String"}, {Id::Int, "Int"},
                           {Id::Float, "Float"}, {Id::Number, "Number"}, {Id::Null, "Null"}, {Id::Class, "Class"},
                           {Id::Duration, "Duration"}}) {
    base(cid, name, anyClass.get(), EXT, cid == Id::Class ? std::vector{param("Type", 0)}
                                                          : std::vector<std::shared_ptr<TypeParameter>>{});
  }
  // Must precede List and Set, which fetch it by id as their superclass.
  base(Id::Collection, "Collection", anyClass.get(), ABS | EXT, {param("Element", 0)});
  base(Id::List, "List", baseClass(Id::Collection), EXT, {param("Element", 0)});
  base(Id::Set, "Set", baseClass(Id::Collection), EXT, {param("Element", 0)});
  base(Id::Map, "Map", anyClass.get(), EXT, {param("Key", 0), param("Value", 1)});
  base(Id::Pair, "Pair", anyClass.get(), EXT, {param("First", 0), param("Second", 1)});
  base(Id::VarArgs, "VarArgs", anyClass.get(), EXT, {param("Element", 0)});
  functionClass = base(Id::Function, "Function", anyClass.get(), ABS | EXT, {param("Result", 0)});
  // FunctionN gets N + 1 type parameters: Function2 has P0, P1 and P2. The id is computed by
  // adding to Function0, so the six enumerators must stay consecutive and in this order.
  for (int i = 0; i <= 5; ++i) {
    std::vector<std::shared_ptr<TypeParameter>> params;
    for (int p = 0; p <= i; ++p) params.push_back(param(("P" + std::to_string(p)).c_str(), p));
    std::string name = "Function" + std::to_string(i);
    base(static_cast<Id>(static_cast<int>(Id::Function0) + i), name.c_str(), functionClass.get(), EXT, params);
  }

  // A factory rather than a node, so that each alias below gets a base node of its own with its
  // own section.
  auto intBase = +[](SourceSection s) -> TypeNode* { return makeNode<IntTypeNode>(s); };
  // Each text must occur in the base source exactly as spelled here, spaces included, or sectionIn
  // throws while the fixture is being constructed.
  for (auto [name, decl] : {std::pair{"Int8", "Int(isBetween(-128, 127))"}, {"Int16", "Int(isBetween(-32768, 32767))"},
                            {"Int32", "Int(isBetween(-2147483648, 2147483647))"}, {"UInt8", "Int(isBetween(0, 255))"},
                            {"UInt16", "Int(isBetween(0, 65535))"}, {"UInt32", "Int(isBetween(0, 4294967295))"},
                            {"UInt", "Int(isPositive)"}}) {
    makeAlias(name, sizedBody(baseSource, decl, intBase, 3), baseModule.get());
  }
  makeAlias("NonNull",
            sizedBody(baseSource, "Any(!(this is Null))",
                      +[](SourceSection s) -> TypeNode* { return makeNode<AnyTypeNode>(s); }, 3),
            baseModule.get());
  // Unlike the range aliases, Char really tests its value, which it reads from auxiliary slot 0.
  // The string check comes first because asString is meant for strings. Counting code points lets
  // a character stored as a surrogate pair pass, while "ab" counts 2 and fails.
  auto* charConstraint = makeNode<LambdaNode>([](VmFrame& f) {
    const Value& self = f.auxiliarySlot(0);
    return Value::ofBoolean(self.isString() && self.asString()->codePointCount() == 1);
  });
  makeAlias("Char",
            sizedBody(baseSource, "String(length == 1)",
                      +[](SourceSection s) -> TypeNode* { return makeNode<StringTypeNode>(s); }, 6, charConstraint),
            baseModule.get());
  // One parameter object is shared by both type variables and the alias's parameter list, so they
  // all refer to the same parameter. The 2 and 3 below pick occurrences of `Type` in the base
  // text; adding that word earlier in the text shifts them.
  auto type = param("Type", 0);
  auto* mixin = makeNode<FunctionTypeNode>(inBase("(Type) -> Type"),
                                           std::vector<TypeNode*>{makeNode<TypeVariableNode>(inBase("Type", 2), type)},
                                           makeNode<TypeVariableNode>(inBase("Type", 3), type));
  makeAlias("Mixin", mixin, baseModule.get(), {type});

  // Built last so that `moduleClass` is set and becomes the superclass of this module's class.
  userModule = makeModule("test", "file:///test.vyl");
}

// The class and module references are dropped by hand because members are otherwise destroyed only
// after this body, which would be after the context is closed. A new member of this kind needs its
// own reset before the close.
TypeTest::~TypeTest() {
  base_.clear();
  anyClass.reset();
  typedClass.reset();
  dynamicClass.reset();
  listingClass.reset();
  mappingClass.reset();
  functionClass.reset();
  moduleClass.reset();
  baseModule.reset();
  userModule.reset();
  context_.close();
}

// Builds the module object and then a class that has this object as its prototype. A parent serves
// twice: as the object's parent, and through its class as the superclass.
Ref<VmTyped> TypeTest::makeModule(const char* name, const char* uri, bool open, VmTyped* parent) {
  Ref<VmTyped> module = VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(parent), nullptr, MemberMap::create());
  // makeClass and makeAlias read the module's name and URI from this storage, so a module passed
  // to them must have it.
  module->setExtraStorage(makeRef<ModuleInfo>(SourceSection(), SourceSection(), std::vector<SourceSection>{}, name,
                                              uri, false));
  Ref<VmClass> clazz = VmClass::create(SourceSection(), SourceSection(), {}, {}, open ? VmModifier::OPEN : 0,
                                       VClassInfo::get(name, "ModuleClass", uri), {}, module);
  VmClass* superclass = parent ? parent->getVmClass() : moduleClass.get();
  if (superclass) clazz->initSupertype(nullptr, Ref<VmClass>(superclass));
  clazz->setInitialized();
  return module;
}

Ref<VmClass> TypeTest::makeClass(const char* name, VmClass* superclass, int32_t modifiers, VmTyped* module,
                                 std::vector<std::shared_ptr<TypeParameter>> typeParameters) {
  if (!module) module = baseModule.get();
  // Both frame arguments are the module, so it is what the prototype's enclosing frame supplies.
  Value args[2] = {Value::ofHeap(module), Value::ofHeap(module)};
  Ref<VmTyped> prototype = VmTyped::create(VmFrame::create(FrameDescriptor(), args, 2), nullptr, nullptr,
                                           MemberMap::create());
  ModuleInfo* info = module->getModuleInfo();
  Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, modifiers,
                                   VClassInfo::get(info->getModuleName(), name, info->getModuleUri()),
                                   std::move(typeParameters), prototype);
  if (superclass) c->initSupertype(nullptr, Ref<VmClass>(superclass));
  c->setInitialized();
  declare(module, id(name), VmModifier::CLASS, Value::ofHeap(c.get()));
  return c;
}

// The new object has no members of its own; what it shows comes from the class's prototype, its
// parent.
Value TypeTest::instance(VmClass* clazz) {
  return Value::of(VmTyped::create(VmFrame::createEmpty(), Ref<VmTyped>(clazz->prototype()), Ref<VmClass>(clazz),
                                   MemberMap::create()));
}

// Adds a constant member to a module that already exists, hence the cast on its member map.
// Lookups must build their key from the same identifier, as baseAlias does with id().
void TypeTest::declare(VmTyped* module, const Identifier* name, int32_t modifiers, Value value) {
  Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), modifiers, name, name->toString());
  m->initConstantValue(std::move(value));
  const_cast<MemberMap*>(module->getMembers())->put(MemberKey(name), m);
}

// A null body declares the alias without a type node and with an empty section, leaving the node
// to be set later. The qualified name joins module and alias, as in `vyl.base#UInt8`.
Ref<VmTypeAlias> TypeTest::makeAlias(const char* name, TypeNode* body, VmTyped* module,
                                     std::vector<std::shared_ptr<TypeParameter>> typeParameters) {
  ModuleInfo* info = module->getModuleInfo();
  Value args[2] = {Value::ofHeap(module), Value::ofHeap(module)};
  Ref<VmTypeAlias> alias = VmTypeAlias::create(
      body ? body->getSourceSection() : SourceSection(), SourceSection(), {}, VmModifier::TYPE_ALIAS, {}, name,
      Ref<VmTyped>(module), info->getModuleName() + "#" + name, std::move(typeParameters),
      VmFrame::create(FrameDescriptor(), args, 2));
  if (body) {
    markDeclaredIn(body, alias.get());  // as the alias's definition does
    alias->initTypeNode(body);
  }
  declare(module, id(name), VmModifier::TYPE_ALIAS, Value::ofHeap(alias.get()));
  return alias;
}

// The name must be one declared in the base module, since the member found is used directly.
VmTypeAlias* TypeTest::baseAlias(const char* name) {
  return baseModule->getMember(MemberKey(id(name)))->getConstantValue().dyn<VmTypeAlias>();
}

// Without an owner the user module fills both arguments. The slots are added before the frame is
// created from the descriptor, so `slots` must cover those the tested nodes use.
Ref<VmFrame> TypeTest::frame(VmObjectLike* owner, int slots) {
  if (!owner) owner = userModule.get();
  FrameDescriptor d;
  for (int i = 0; i < slots; ++i) d.addSlot(nullptr);
  Value args[2] = {Value::ofHeap(owner), Value::ofHeap(owner)};
  return VmFrame::create(d, args, 2);
}

}  // namespace vyl::core::typetest
