// The symbol table: scopes, declared names, the lexical walk and the qualified names of members.
#include "core/ast/builder/symbol_table.h"

#include "core/ast/member/vm_modifier.h"
#include "core/ast/vyl_node.h"
#include "core/runtime/base_module_members.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_value.h"
#include "parser/lexer.h"

namespace vyl::core::ast::builder {

using member::VmModifier;
using runtime::Value;

namespace {

std::string boolText(bool b) { return b ? "true" : "false"; }

std::string utf8(std::u16string_view s) { return runtime::utf16ToUtf8(s); }

}  // namespace

std::string VariableResolution::toString() const {
  switch (kind) {
    case Kind::Parameter:
      return "Parameter[slot=" + std::to_string(slot) + ", levelsUp=" + std::to_string(levelsUp) + "]";
    case Kind::ForGeneratorVariableOrLetBinding:
      return "ForGeneratorVariableOrLetBinding[slot=" + std::to_string(slot) + ", levelsUp=" +
             std::to_string(levelsUp) + ", needsFrameSkip=" + boolText(needsFrameSkip) + "]";
    case Kind::LexicalProperty:
      return "LexicalProperty[isModuleScope=" + boolText(isModuleScope) + ", modifiers=" +
             std::to_string(modifiers) + ", levelsUp=" + std::to_string(levelsUp) + "]";
    case Kind::ImplicitThisProperty:
      return "ImplicitThisProperty[]";
    case Kind::ImplicitBaseProperty:
      return "ImplicitBaseProperty[]";
  }
  // Reached only when `kind` holds a value that is none of the enumerators, since each case above
  // returns.
  return "";
}

std::string MethodResolution::toString() const {
  switch (kind) {
    case Kind::LexicalMethod:
      return "LexicalMethod[isObjectMethod=" + boolText(isObjectMethod) + ", isOnClosedClass=" +
             boolText(isOnClosedClass) + ", isModuleScope=" + boolText(isModuleScope) + ", modifiers=" +
             std::to_string(modifiers) + ", levelsUp=" + std::to_string(levelsUp) + "]";
    case Kind::ImplicitThisMethod:
      return "ImplicitThisMethod[]";
    case Kind::ImplicitBaseMethod:
      return "ImplicitBaseMethod[]";
  }
  return "";
}

// ---- Scope ----------------------------------------------------------------------------------

bool SymbolTable::Scope::isLexical() const {
  // The kinds left out are passed over by the walk in `resolveLexical` and add no level. Two of
  // them, eager generator and annotation scopes, still affect it, which is why the walk tests for
  // those before it asks this.
  switch (kind_) {
    case Kind::ModuleScope:
    case Kind::ClassScope:
    case Kind::MethodScope:
    case Kind::LambdaScope:
    case Kind::ObjectScope:
    case Kind::ForGeneratorScope:
    case Kind::LetExpressionScope:
      return true;
    default:
      return false;
  }
}

void SymbolTable::Scope::addProperty(const Identifier* name, int32_t modifiers) {
  // A name a source knows was declared before this one, whose locality it merges with.
  if (!propertySources_.empty()) findProperty(name->name());
  std::u16string key(name->name());
  // `try_emplace` leaves a member already held untouched, so the old modifiers can still be
  // compared with the new ones below.
  auto [it, inserted] = properties_.try_emplace(key, Member{name, modifiers});
  if (inserted) return;
  bool wasLocal = VmModifier::isLocal(it->second.modifiers);
  bool isLocal = VmModifier::isLocal(modifiers);
  // The marks stay once set: only the branches of a `when` declare a name three times, and a
  // later declaration must not hide that an earlier one had the other locality.
  int32_t marks = it->second.modifiers & (AMBIGUOUS_LOCALITY | DECLARED_IN_WHEN);
  if (wasLocal != isLocal) marks |= AMBIGUOUS_LOCALITY;
  // The latest declaration supplies the modifiers. Declared `local`, then not, then not again: the
  // second call sets AMBIGUOUS_LOCALITY, and the third finds equal localities but keeps the mark
  // it read from the held member.
  it->second = Member{name, modifiers | marks};
}

void SymbolTable::Scope::addMethod(const Identifier* name, int32_t modifiers) {
  // Called for its side effect: a method that a source knows is copied into `methods_`, so that
  // the insertion below fails and the new declaration is marked as a redeclaration.
  if (!methodSources_.empty()) findMethod(name->name());
  auto [it, inserted] = methods_.try_emplace(std::u16string(name->name()), Member{name, modifiers});
  // The later declaration replaces the earlier one but inherits its DECLARED_IN_WHEN mark.
  // REDECLARED_METHOD needs no such carrying over, because each further declaration sets it again.
  if (!inserted) it->second = Member{name, modifiers | (it->second.modifiers & DECLARED_IN_WHEN) | REDECLARED_METHOD};
}

namespace {

// `name` as `members` holds it, else as the first of `sources` that knows it, kept in `members`.
const SymbolTable::Member* findOrAsk(std::unordered_map<std::u16string, SymbolTable::Member>& members,
                                     const std::vector<SymbolTable::Scope::MemberSource>& sources,
                                     std::u16string_view name) {
  std::u16string key(name);
  auto it = members.find(key);
  if (it != members.end()) return &it->second;
  for (const SymbolTable::Scope::MemberSource& source : sources) {
    SymbolTable::Member found = source(name);
    // A null name means that the source does not know the member. Only a hit is kept, so a name no
    // source knows is asked of all of them again next time. The returned pointer survives later
    // insertions, as an `unordered_map` does not move its elements.
    if (found.name) return &members.try_emplace(std::move(key), found).first->second;
  }
  return nullptr;
}

}  // namespace

const SymbolTable::Member* SymbolTable::Scope::findProperty(std::u16string_view name) const {
  return findOrAsk(properties_, propertySources_, name);
}

const SymbolTable::Member* SymbolTable::Scope::findMethod(std::u16string_view name) const {
  return findOrAsk(methods_, methodSources_, name);
}

const FrameSlotVariable* SymbolTable::Scope::findParameter(std::u16string_view name) const {
  if (parameters_.empty()) return nullptr;
  // Parameter names are compared as UTF-8 while lookups arrive in UTF-16, so the name is converted
  // once, and not at all for a scope without parameters.
  std::string text = utf8(name);
  // A few parameters are searched in order; a long list (generated code) gets an index, so that
  // resolving every parameter of it does not take time quadratic in its length.
  constexpr size_t kSearchedInOrder = 16;
  if (parameters_.size() <= kSearchedInOrder) {
    for (const FrameSlotVariable& p : parameters_)
      if (p.name == text) return &p;
    return nullptr;
  }
  // The index is built once, and its keys are views of the names inside `parameters_`. That list
  // must therefore not change after the first search; the enter operations fill it before `build`
  // runs.
  if (parameterIndex_.empty()) {
    parameterIndex_.reserve(parameters_.size());
    // The first parameter of a name is the one found, as in the ordered search.
    for (size_t i = 0; i < parameters_.size(); ++i) parameterIndex_.try_emplace(parameters_[i].name, i);
  }
  auto it = parameterIndex_.find(text);
  return it == parameterIndex_.end() ? nullptr : &parameters_[it->second];
}

// Must agree with the levels that `doResolveProperty` reports. An object body with parameters
// counts twice, once for the object and once for the function it amends, so a name declared just
// outside it is found two levels up from its members.
int32_t SymbolTable::Scope::levelsOfScope() const {
  switch (kind_) {
    case Kind::ModuleScope:
    case Kind::ClassScope:
    case Kind::LambdaScope:
      return 1;
    case Kind::ObjectScope:
      return parameters_.empty() ? 1 : 2;
    default:
      return 0;  // method, for and let scopes run in the frame of the scope around them
  }
}

std::optional<VariableResolution> SymbolTable::Scope::doResolveProperty(std::u16string_view name,
                                                                        int32_t levelsUp) const {
  switch (kind_) {
    case Kind::ModuleScope:
    case Kind::ClassScope:
      // The modifiers go into the result with their marks, so a caller can see an ambiguous
      // locality or a declaration inside a `when`.
      if (const Member* m = findProperty(name))
        return VariableResolution::lexicalProperty(kind_ == Kind::ModuleScope, m->modifiers, levelsUp);
      return std::nullopt;
    case Kind::ObjectScope:
      if (name == u"_") return std::nullopt;
      if (const Member* m = findProperty(name)) return VariableResolution::lexicalProperty(false, m->modifiers, levelsUp);
      // The parameters belong to the amended function's frame, which lies one level outside the
      // object's members, hence the extra level. Members are looked up first and so hide a
      // parameter of the same name.
      if (const FrameSlotVariable* p = findParameter(name)) return VariableResolution::parameter(p->slot, levelsUp + 1);
      return std::nullopt;
    case Kind::MethodScope:
    case Kind::LambdaScope:
      if (const FrameSlotVariable* p = findParameter(name)) return VariableResolution::parameter(p->slot, levelsUp);
      return std::nullopt;
    case Kind::ForGeneratorScope: {
      std::string text = utf8(name);
      // The key variable is tested first, so it wins if both variables have the same name.
      if (keyVariable_ && keyVariable_->name == text)
        return VariableResolution::forGeneratorVariableOrLetBinding(keyVariable_->slot, levelsUp, false);
      if (valueVariable_ && valueVariable_->name == text)
        return VariableResolution::forGeneratorVariableOrLetBinding(valueVariable_->slot, levelsUp, false);
      return std::nullopt;
    }
    case Kind::LetExpressionScope:
      if (name == u"_") return std::nullopt;
      if (binding_ && binding_->name == utf8(name))
        return VariableResolution::forGeneratorVariableOrLetBinding(binding_->slot, levelsUp, false);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<MethodResolution> SymbolTable::Scope::doResolveMethod(std::u16string_view name, int32_t levelsUp) const {
  const Member* m;
  switch (kind_) {
    case Kind::ModuleScope:
      if (!(m = findMethod(name))) return std::nullopt;
      // A `local` method of an amending module is reported as an object method; the other methods
      // of a module are not.
      return MethodResolution::lexicalMethod(VmModifier::isLocal(m->modifiers) && isAmend_, isClosed_, true,
                                             m->modifiers, levelsUp);
    case Kind::ClassScope:
      if (!(m = findMethod(name))) return std::nullopt;
      return MethodResolution::lexicalMethod(false, isClosed_, false, m->modifiers, levelsUp);
    case Kind::ObjectScope:
      if (!(m = findMethod(name))) return std::nullopt;
      return MethodResolution::lexicalMethod(true, false, false, m->modifiers, levelsUp);
    default:
      return std::nullopt;
  }
}

namespace {

// What the walk does with a result found in a passed-over object scope with parameters, and
// with a `for` or `let` binding found beyond an object scope.
std::optional<VariableResolution> parameterOneLevelLess(const std::optional<VariableResolution>& r) {
  // `doResolveProperty` added a level for the object's members, but an expression evaluated while
  // the object is built already runs in the amended function's frame. A parameter reported at
  // level 1 is thus really at level 0. A member of the object is dropped, and the walk goes on
  // outwards.
  if (r && r->kind == VariableResolution::Kind::Parameter) return VariableResolution::parameter(r->slot, r->levelsUp - 1);
  return std::nullopt;
}
std::optional<MethodResolution> parameterOneLevelLess(const std::optional<MethodResolution>&) { return std::nullopt; }
VariableResolution afterCrossedObject(VariableResolution r) {
  // `doResolveProperty` reports false for this flag in every case; it becomes true only here.
  if (r.kind == VariableResolution::Kind::ForGeneratorVariableOrLetBinding) r.needsFrameSkip = true;
  return r;
}
// A method result has no frame slot to adjust. This overload lets the one template serve variables
// and methods alike.
MethodResolution afterCrossedObject(MethodResolution r) { return r; }

}  // namespace

// Walks outwards from this scope and returns the first hit of `fn`, which gets each searched scope
// and the levels counted so far. For a function literal in a property of a parameterless object in
// a module, the literal is asked at level 0, the object at 1 and the module at 2.
template <class R, class Fn>
std::optional<R> SymbolTable::Scope::resolveLexical(Fn fn) const {
  int32_t levelsUp = 0;
  bool skip = false;
  bool crossedObject = false;
  const Scope* below = nullptr;  // the scope visited before `s`, whose parent `s` is
  for (const Scope* s = this; s; below = s, s = s->parent_) {
    // What an eager generator scope holds runs outside the members of the enclosing body. The flag
    // makes the walk pass over the next lexical scope that is not a `for`; the `for` scopes before
    // it are still searched, as their variables are visible there.
    if (s->kind_ == Kind::EagerGeneratorScope) {
      skip = true;
      continue;
    }
    // Cancels the level that the class scope adds next. From an object body inside the annotation
    // the count goes 1, then 0 here, then 1 after the class, so the module is asked at level 1, as
    // if the class were not there.
    if (s->kind_ == Kind::AnnotationScope && s->parent_ && s->parent_->isClass()) {
      levelsUp -= 1;
      continue;
    }
    if (!s->isLexical()) continue;
    if (skip && s->kind_ != Kind::ForGeneratorScope) {
      if (s->kind_ == Kind::ObjectScope) {
        if (!s->parameters_.empty()) {
          if (auto r = parameterOneLevelLess(fn(*s, levelsUp))) return r;
          // Only the function's frame counts, not the object. Without parameters nothing is added:
          // a `when` condition in an object directly in a module finds the module's names at level
          // 0, while a member of that object finds them at 1.
          levelsUp += 1;
        }
        crossedObject = true;
      }
      // Just one scope is passed over for each eager generator scope; `crossedObject`, by
      // contrast, holds for the rest of the walk.
      skip = false;
      continue;
    }
    if (std::optional<R> r = fn(*s, levelsUp)) {
      // `below` is the direct child on the path, even where the walk ended early with `continue`.
      // A name declared in an ordinary class and used in a `const` method of it, also from a
      // function literal there, is found with the method scope as `below` and so counts as
      // declared in the const value.
      r->declaredInConstValue =
          s->constLevel_ == ConstLevel::ALL ||
          (below && below->kind_ == Kind::MethodScope && below->constLevel_ == ConstLevel::ALL);
      return crossedObject ? afterCrossedObject(*r) : *r;
    }
    levelsUp += s->levelsOfScope();
  }
  return std::nullopt;
}

VariableResolution SymbolTable::Scope::resolveVariable(std::u16string_view name) const {
  auto r = resolveLexical<VariableResolution>(
      [&](const Scope& s, int32_t levelsUp) { return s.doResolveProperty(name, levelsUp); });
  if (r) return *r;
  // Inside the base module its member list is not consulted: what the walk does not find is looked
  // up on `this`.
  if (isBaseModule_) return VariableResolution::implicitThisProperty();
  if (runtime::BaseModuleMembers::hasProperty(name)) return VariableResolution::implicitBaseProperty();
  // An unknown name is no error here; it becomes an implicit `this` property.
  return VariableResolution::implicitThisProperty();
}

MethodResolution SymbolTable::Scope::resolveMethod(std::u16string_view name) const {
  auto r = resolveLexical<MethodResolution>(
      [&](const Scope& s, int32_t levelsUp) { return s.doResolveMethod(name, levelsUp); });
  if (r) return *r;
  if (isBaseModule_) return MethodResolution::implicitThisMethod();
  if (runtime::BaseModuleMembers::hasMethod(name)) return MethodResolution::implicitBaseMethod();
  return MethodResolution::implicitThisMethod();
}

// Relies on `makeScope` never lowering the const level, so the scopes at ALL form an unbroken run
// from the inside out. For a `const` property whose value is an object holding a second object,
// the inner body gives 1, the outer body 0, and the property's own scope −1, because its nearest
// lexical scope is the module.
int32_t SymbolTable::Scope::getConstDepth() const {
  int32_t depth = -1;
  const Scope* s = this;
  while (s && !s->isLexical()) s = s->parent_;
  while (s && s->constLevel_ == ConstLevel::ALL) {
    // Neither a function literal nor a `let` changes what `this` is, so neither makes a level.
    if (!s->isLambda() && !s->isLet()) depth += 1;
    s = s->parent_;
    while (s && !s->isLexical()) s = s->parent_;
  }
  return depth;
}

// Function literals and `let` scopes are looked through first. A function literal in a class
// method thus qualifies, while an object body in a class property does not: its parent is the
// property scope.
bool SymbolTable::Scope::isClassMemberScope() const {
  const Scope* s = this;
  while (s && (s->isLambda() || s->isLet())) s = s->parent_;
  if (!s || !s->parent_) return false;
  const Scope* p = s->parent_;
  return p->isClass() || (p->isModule() && !p->isAmend_);
}

const SymbolTable::Scope* SymbolTable::Scope::firstNonLetScope() const {
  const Scope* s = this;
  while (s->isLet() && s->parent_) s = s->parent_;
  return s;
}

std::string SymbolTable::Scope::getNextLambdaName() {
  // The counter is raised before use, so the first function literal of a scope is `<function#1>`.
  return "<function#" + std::to_string(++lambdaCount_) + ">";
}

std::string SymbolTable::Scope::getNextEntryName(const ExpressionNode* keyNode) {
  // Members generated by a `for` take their names from the scope around the loop, so they share
  // one numbering with the object's other members.
  if (kind_ == Kind::ForGeneratorScope && parent_) return parent_->getNextEntryName(keyNode);
  // The cast of a null `keyNode`, which stands for an element, gives null, so elements go straight
  // to the numbered form.
  if (auto* constant = dynamic_cast<const ConstantNode*>(keyNode)) {
    Value v = constant->getValue();
    if (v.isString()) return "[\"" + v.asString()->toUtf8() + "\"]";
    if (v.isInt() || v.isFloat() || v.isBoolean() || v.isKind(runtime::HeapKind::Duration) ||
        v.isKind(runtime::HeapKind::DataSize))
      return "[" + utf8(runtime::valueToString(v)) + "]";
  }
  // Elements, computed keys and constants of other kinds share one counter, giving `[#1]`, `[#2]`
  // and so on. Keys named by their value, such as `["a"]` or `[3]`, do not advance it.
  return "[#" + std::to_string(++entryCount_) + "]";
}

const std::shared_ptr<TypeParameter>* SymbolTable::Scope::getTypeParameter(std::u16string_view name) const {
  // These are the kinds whose enter operations store type parameters.
  if (kind_ != Kind::ClassScope && kind_ != Kind::MethodScope && kind_ != Kind::TypeAliasScope) return nullptr;
  std::string text = utf8(name);
  for (const auto& p : typeParameters_)
    if (p->getName() == text) return &p;
  return nullptr;
}

// ---- SymbolTable ----------------------------------------------------------------------------

SymbolTable::SymbolTable(runtime::ModuleInfo* moduleInfo, std::string moduleName, bool isAmend, bool isBaseModule)
    : moduleScope_(new Scope(Scope::Kind::ModuleScope, nullptr)) {
  // The module scope is owned by `moduleScope_` and never enters `open_`, so it lives as long as
  // the table.
  Scope& m = *moduleScope_;
  m.qualifiedName_ = std::move(moduleName);
  m.frameDescriptorBuilder_ = std::make_shared<FrameDescriptorBuilder>();
  m.moduleInfo_ = moduleInfo;
  m.isAmend_ = isAmend;
  m.isBaseModule_ = isBaseModule;
  current_ = &m;
}

const std::shared_ptr<TypeParameter>* SymbolTable::findTypeParameter(std::u16string_view name) const {
  // Unlike the walk for names, this one visits each ancestor, type alias scopes included; the
  // innermost declaration of a name wins.
  for (const Scope* s = current_; s; s = s->parent_)
    if (auto* p = s->getTypeParameter(name)) return p;
  return nullptr;
}

const void* SymbolTable::customThisSlotKey() { return runtime::VmUtils::customThisSlotKey(); }

std::vector<int32_t> SymbolTable::getSlots(const std::vector<FrameSlotVariable>& parameters) {
  std::vector<int32_t> slots;
  slots.reserve(parameters.size());
  for (const FrameSlotVariable& p : parameters) slots.push_back(p.slot);
  return slots;
}

SymbolTable::Scope* SymbolTable::makeScope(Scope::Kind kind, ConstLevel level) {
  auto scope = std::unique_ptr<Scope>(new Scope(kind, current_));
  // The enumerators are ordered from NONE to ALL, so a nested scope can tighten the level it
  // inherits but not loosen it. A function literal entered with NONE inside a `const` value is
  // still at ALL.
  scope->constLevel_ = std::max(level, current_->constLevel_);
  scope->isBaseModule_ = current_->isBaseModule_;
  // The scope is not current yet: the enter operations still read `current_` as the parent while
  // they fill it in, and `run` switches afterwards. Growing the vector moves only the owning
  // pointers, so scope addresses stay valid.
  open_.push_back(std::move(scope));
  return open_.back().get();
}

void SymbolTable::release(Scope* scope) {
  // Scopes close in the reverse order of their opening, so the one being left is the last.
  // Removing it destroys it: a pointer to a scope must not be kept beyond its `build`, whereas the
  // frame descriptor builder is shared and can outlive it.
  if (!open_.empty() && open_.back().get() == scope) open_.pop_back();
}

std::string SymbolTable::toQualifiedName(const Identifier* name) const {
  std::string result = current_->qualifiedName_;
  // A `#` separates the module from its member and a dot each further step: `m#C` for a class `C`
  // of module `m`, then `m#C.f` for its member `f`.
  result += current_->isModule() ? "#" : ".";
  // An import's name comes from its file name and may hold a backquote or a line break, which no
  // identifier can spell: such a name is written as it is.
  result += utf8(parser::Lexer::displayIdentifier(name->name()));
  return result;
}

std::string SymbolTable::lambdaName() {
  // Nested function literals are numbered by the nearest scope that is not one itself. A literal
  // inside `m#f.<function#1>` is therefore named `m#f.<function#2>`, not with a longer path.
  Scope* s = current_;
  while (s->isLambda() && s->parent_) s = s->parent_;
  return s->qualifiedName_ + "." + s->getNextLambdaName();
}

}  // namespace vyl::core::ast::builder
