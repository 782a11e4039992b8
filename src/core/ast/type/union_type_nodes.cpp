// Nullable, string-literal and union checks.
#include "core/ast/type/union_type_nodes.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/ast/node_arena.h"
#include "core/runtime/vm_class.h"  // before the class nodes, which hold classes
#include "core/ast/type/class_type_nodes.h"
#include "core/ast/type/scalar_type_nodes.h"
#include "core/ast/type/trivial_type_nodes.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_local_context.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_value_tracker.h"

#include "core/runtime/vm_list.h"
#include "core/runtime/vm_string.h"
#include "core/stdlib/reflect/mirror_factories.h"

namespace vyl::core::ast::type {

using stdlib::reflect::MirrorFactories;

using runtime::VmLocalContext;

namespace {

// Checks values against nullable types, string literals, sets of string literals and general
// unions, and supplies their defaults, mirrors and copies. The general union asks each candidate
// member for its quick answer, runs the full check only where that is unknown, and gathers the
// mismatches into one report when all fail. Long unions also have an index from a value's class to
// the first member that accepts it, which must give the same result as trying the members in
// order. Copies of a literal set share one immutable table, while copies of a general union copy
// each member.
bool isString(const Value& value, std::u16string_view text) {
  return value.isString() && value.asString()->view() == text;
}

bool powerAssertionsEnabled() {
  runtime::VmContext* context = runtime::VmContext::current();
  // Without a current context the answer is false, so no diagrams are prepared.
  return context && context->getPowerAssertionsEnabled();
}

}  // namespace

// ---- nullable ----

Value NullableTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  // Null is settled here, so the element type is not asked about it and need not accept it.
  if (value.isNull()) return value;
  return elementTypeNode_->executeLazily(frame, value);
}

Value NullableTypeNode::executeEagerly(VmFrame& frame, const Value& value) {
  if (value.isNull()) return value;
  return elementTypeNode_->executeEagerly(frame, value);
}

TypeNode::QuickAnswer NullableTypeNode::quickCheck(const Value& value) const {
  // The element's answer can be passed on as it is, because for a value other than null this check
  // does exactly what the element's does.
  return value.isNull() ? QuickAnswer::Pass : elementTypeNode_->quickCheck(value);
}

Value NullableTypeNode::createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                                           const std::string& qualifiedName) {
  // The element's default may be absent. It is handed to `VmNull` rather than returned, so the
  // default of a nullable type is a null and not the element's own default.
  return runtime::VmNull::withDefault(elementTypeNode_->createDefaultValue(frame, headerSection, qualifiedName));
}

bool NullableTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const NullableTypeNode*>(other);
  return o && elementTypeNode_->isEquivalentTo(o->elementTypeNode_);
}

bool NullableTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  // The short circuit keeps the walk's contract: once the consumer refuses this node, the element
  // is not offered.
  return consumer.accept(this) && elementTypeNode_->acceptTypeNode(visitTypeArguments, consumer);
}

Value NullableTypeNode::getMirror() const { return Value::of(MirrorFactories::nullableType(elementTypeNode_->getMirror())); }

TypeNode* NullableTypeNode::deepCopy() const {
  return makeNode<NullableTypeNode>(getSourceSection(), elementTypeNode_->deepCopy());
}

// ---- string literal ----

Value StringLiteralTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (isString(value, literal_)) return value;
  throw VmTypeMismatchException::Simple(getSourceSection(), value, literal_);
}

TypeNode::QuickAnswer StringLiteralTypeNode::quickCheck(const Value& value) const {
  // Never `Unknown`, since comparing the text is the whole check. A union can therefore pass over
  // a literal that does not match without an exception being raised.
  return isString(value, literal_) ? QuickAnswer::Pass : QuickAnswer::Fail;
}

Value StringLiteralTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  return runtime::makeString(literal_);
}

bool StringLiteralTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const StringLiteralTypeNode*>(other);
  return o && o->literal_ == literal_;
}

Value StringLiteralTypeNode::getMirror() const {
  return Value::of(MirrorFactories::stringLiteralType(Value::ofString(runtime::VmString::create(literal_))));
}

TypeNode* StringLiteralTypeNode::deepCopy() const {
  return makeNode<StringLiteralTypeNode>(getSourceSection(), literal_);
}

// ---- union of string literals ----

namespace {

// The literals in source order, each kept once, the first in its place.
std::vector<std::u16string> withoutRepeats(const std::vector<std::u16string>& literalsAsWritten) {
  std::vector<std::u16string> literals;
  // The views point into the caller's strings, which stay put for the whole loop. Views into
  // `literals` could dangle when that vector grows.
  std::unordered_set<std::u16string_view> seen;
  seen.reserve(literalsAsWritten.size());
  for (const std::u16string& literal : literalsAsWritten) {
    if (seen.insert(literal).second) literals.push_back(literal);
  }
  return literals;
}

}  // namespace

UnionOfStringLiteralsTypeNode::Literals::Literals(std::vector<std::u16string> literals) : list(std::move(literals)) {
  constexpr size_t kScanned = 16;
  // Up to 16 literals are scanned and the index stays empty; from 17 on it is filled.
  // `containsText` takes an empty index as the sign to scan.
  if (list.size() <= kScanned) return;
  index.reserve(list.size());
  for (const std::u16string& literal : list) index.insert(literal);
}

UnionOfStringLiteralsTypeNode::UnionOfStringLiteralsTypeNode(SourceSection section, int32_t defaultIndex,
                                                             const std::vector<std::u16string>& literalsAsWritten)
    : ObjectSlotTypeNode(std::move(section)),
      literals_(std::make_shared<const Literals>(withoutRepeats(literalsAsWritten))) {
  // The default index counts the literals as written, so it is read from that list and not from
  // the shortened one. For "a", "b", "a", "c" with index 3 the default is "c", although only three
  // literals are kept. A negative or too large index means no default.
  if (defaultIndex >= 0 && static_cast<size_t>(defaultIndex) < literalsAsWritten.size()) {
    hasDefault_ = true;
    unionDefault_ = literalsAsWritten[defaultIndex];
  }
}

bool UnionOfStringLiteralsTypeNode::contains(const Value& value) const {
  return value.isString() && containsText(value.asString()->view());
}

bool UnionOfStringLiteralsTypeNode::containsText(std::u16string_view text) const {
  if (!literals_->index.empty()) return literals_->index.contains(text);
  for (const std::u16string& literal : literals_->list)
    if (literal == text) return true;
  return false;
}

Value UnionOfStringLiteralsTypeNode::executeLazily(VmFrame&, const Value& value) {
  if (contains(value)) return value;
  // The mismatch lists the literals without repeats, in source order.
  throw VmTypeMismatchException::Simple(getSourceSection(), value, literals_->list);
}

Value UnionOfStringLiteralsTypeNode::createDefaultValue(VmFrame&, const SourceSection&, const std::string&) {
  // An absent value tells the caller that the type has no default; it is not the same as an empty
  // string, which can be a default.
  return hasDefault_ ? runtime::makeString(unionDefault_) : Value();
}

bool UnionOfStringLiteralsTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const UnionOfStringLiteralsTypeNode*>(other);
  // Asked on every check that passes of a listing already checked by an equivalent type: copies
  // of one node share their literals, and others are looked up in place (a set made of them
  // cost their number). Each holds a literal once, so as many literals, each of them one of
  // these, is the same set.
  if (!o) return false;
  if (o->literals_ == literals_) return true;
  if (o->literals_->list.size() != literals_->list.size()) return false;
  for (const std::u16string& literal : o->literals_->list)
    if (!containsText(literal)) return false;
  return true;
}

Value UnionOfStringLiteralsTypeNode::getMirror() const {
  return Value::of(MirrorFactories::unionType(getElementTypeMirrors()));
}

Value UnionOfStringLiteralsTypeNode::getElementTypeMirrors() const {
  runtime::VmList::Builder b;
  for (const std::u16string& literal : literals_->list)
    b.add(Value::of(MirrorFactories::stringLiteralType(Value::ofString(runtime::VmString::create(literal)))));
  return Value::of(b.buildList());
}

TypeNode* UnionOfStringLiteralsTypeNode::deepCopy() const {
  // The copy takes the same shared table, which is const, so nothing is rebuilt and
  // `doIsEquivalentTo` recognises copies by comparing one pointer.
  return makeNode<UnionOfStringLiteralsTypeNode>(getSourceSection(), literals_, hasDefault_, unionDefault_);
}

// ---- union ----

UnionTypeNode::UnionTypeNode(SourceSection section, int32_t defaultIndex, std::vector<TypeNode*> elementTypeNodes)
    : WriteFrameSlotTypeNode(std::move(section)),
      defaultIndex_(defaultIndex),
      elementTypeNodes_(std::move(elementTypeNodes)) {
  for (TypeNode* n : elementTypeNodes_) adopt(n);
  buildClassIndex();
}

namespace {

// The keys of the plain kinds, which have no class object: any distinct addresses.
constexpr char kBooleanKey = 'b', kIntKey = 'i', kFloatKey = 'f', kStringKey = 's';

// The key is the value's exact class, with no search through superclasses. That is why
// `buildClassIndex` enters only final classes and the plain kinds: a member that also accepts
// subclasses would be missed by such a lookup.
const void* classKey(const Value& value) {
  switch (value.tag()) {
    case runtime::ValueTag::Boolean: return &kBooleanKey;
    case runtime::ValueTag::Int: return &kIntKey;
    case runtime::ValueTag::Float: return &kFloatKey;
    case runtime::ValueTag::String: return &kStringKey;
    default: return valueClassOf(value);
  }
}

}  // namespace

void UnionTypeNode::buildClassIndex() {
  // A short union is quicker to try in order, and most unions are short: they make no index.
  constexpr size_t kIndexedFrom = 8;
  if (elementTypeNodes_.size() < kIndexedFrom) return;
  auto index = std::make_unique<ClassIndex>();
  size_t decided = 0;
  for (uint32_t i = 0; i < elementTypeNodes_.size(); ++i) {
    TypeNode* member = elementTypeNodes_[i];
    std::vector<const void*> keys;
    // A member gets keys only if its node type alone tells which classes it accepts.
    // `NumberTypeNode` gets two, as it takes both Int and Float; a nullable, a literal or a
    // parametric member gets none and goes to `others`.
    if (auto* c = dynamic_cast<FinalClassTypeNode*>(member)) keys = {c->getVmClass()};
    else if (dynamic_cast<IntTypeNode*>(member)) keys = {&kIntKey};
    else if (dynamic_cast<StringTypeNode*>(member)) keys = {&kStringKey};
    else if (dynamic_cast<BooleanTypeNode*>(member)) keys = {&kBooleanKey};
    else if (dynamic_cast<FloatTypeNode*>(member)) keys = {&kFloatKey};
    else if (dynamic_cast<NumberTypeNode*>(member)) keys = {&kIntKey, &kFloatKey};
    if (keys.empty()) {
      // Positions are kept in ascending order, which the early `break` in `check` and `quickCheck`
      // relies on. Being positions and not pointers, they still lead to the right node if a member
      // is replaced in its slot.
      index->others.push_back(i);
      continue;
    }
    ++decided;
    // With Number at position 2 and Int at position 5, an Int value maps to 2, the member that
    // trying in order would reach first.
    for (const void* key : keys) index->firstByClass.emplace(key, i);  // the first one stays
  }
  // The count is of decided members, not of all: eight members with one undecided make seven, and
  // the index is dropped; nine with one undecided keep it.
  if (decided >= kIndexedFrom) classIndex_ = std::move(index);
}

uint32_t UnionTypeNode::ClassIndex::firstFor(const Value& value) const {
  auto it = firstByClass.find(classKey(value));
  return it == firstByClass.end() ? kNone : it->second;
}

Value UnionTypeNode::executeEagerly(VmFrame& frame, const Value& value) { return check(frame, value, true); }

Value UnionTypeNode::executeLazily(VmFrame& frame, const Value& value) {
  return check(frame, value, shouldEagerCheck());
}

Value UnionTypeNode::check(VmFrame& frame, const Value& value, bool eager) {
  // One mode serves every run in this call, including the later ones for the report, so a member
  // is judged the same way each time.
  auto run = [&](TypeNode* member) {
    return eager ? member->executeEagerly(frame, value) : member->executeLazily(frame, value);
  };
  size_t n = elementTypeNodes_.size();
  std::vector<std::shared_ptr<const VmTypeMismatchException>> mismatches;
  {
    VmLocalContext::InTypeTestScope inTypeTest(true);
    // With the index, only the members it does not decide are tried, up to the first member
    // that accepts the value's class, which then accepts it (its quick answer is a pass).
    uint32_t accepting = classIndex_ ? classIndex_->firstFor(value) : ClassIndex::kNone;
    size_t tried = classIndex_ ? classIndex_->others.size() : n;
    for (size_t k = 0; k < tried; ++k) {
      size_t i = classIndex_ ? classIndex_->others[k] : k;
      // If the index says 5 and `others` holds 1 and 7, member 1 is tried and 7 is not, because
      // member 5 wins before it. `kNone` has to be larger than any position, so that without an
      // accepting member all the others are tried.
      if (i > accepting) break;
      TypeNode* member = elementTypeNodes_[i];
      QuickAnswer quick = member->quickCheck(value);
      if (quick == QuickAnswer::Pass) return value;
      if (quick == QuickAnswer::Fail) continue;  // its mismatch is collected below, if all fail
      try {
        Value result = run(member);
        inTypeTest.restore();
        // The member's result is returned, not `value`, since a lazy check may answer with a
        // wrapped listing. Errors other than a mismatch leave the union at once.
        return result;
      } catch (const VmTypeMismatchException& e) {
        // Sized only on the first raised mismatch, so an accepted value usually costs no
        // allocation. Each entry sits at its member's position, and is cloned because the caught
        // exception ends with the handler.
        if (mismatches.empty()) mismatches.resize(n);
        mismatches[i] = e.clone();
      }
    }
    if (accepting != ClassIndex::kNone) return value;
    // Every member failed: the ones that failed at a glance raise their signal now, for the report.
    if (mismatches.empty()) mismatches.resize(n);
    for (size_t i = 0; i < n; ++i) {
      // Members that were tried in full already have their entry. Those left failed by quick
      // answer or were ruled out by the index.
      if (mismatches[i]) continue;
      try {
        run(elementTypeNodes_[i]);
        throw exceptionBuilder().bug("A union member accepted a value it rejected before.").build();
      } catch (const VmTypeMismatchException& e) {
        mismatches[i] = e.clone();
      }
    }
    inTypeTest.restore();
    // Once more with the flag as it was, so that failed constraints record their values for
    // the report's diagrams.
    if (powerAssertionsEnabled() && (!inTypeTest.saved() || runtime::VmValueTracker::hasActiveTracker())) {
      for (size_t i = 0; i < n; ++i) {
        try {
          run(elementTypeNodes_[i]);
        } catch (const VmTypeMismatchException& e) {
          // Replaces the earlier mismatch. If the member raises none this time, the one from the
          // first round stays.
          mismatches[i] = e.clone();
        }
      }
    }
  }
  throw VmTypeMismatchException::Union(getSourceSection(), value, this, std::move(mismatches));
}

TypeNode::QuickAnswer UnionTypeNode::quickCheck(const Value& value) const {
  if (classIndex_) {
    uint32_t accepting = classIndex_->firstFor(value);
    for (uint32_t i : classIndex_->others) {
      if (i > accepting) break;
      QuickAnswer quick = elementTypeNodes_[i]->quickCheck(value);
      // `Unknown` must end the search too. A later member's `Pass` would promise the unchanged
      // value, while the earlier one might accept it and return a wrapped one.
      if (quick != QuickAnswer::Fail) return quick;  // an earlier member decides first
    }
    return accepting != ClassIndex::kNone ? QuickAnswer::Pass : QuickAnswer::Fail;
  }
  for (TypeNode* member : elementTypeNodes_) {
    QuickAnswer quick = member->quickCheck(value);
    if (quick == QuickAnswer::Pass) return QuickAnswer::Pass;
    if (quick == QuickAnswer::Unknown) return QuickAnswer::Unknown;  // an earlier member decides first
  }
  return QuickAnswer::Fail;
}

Value UnionTypeNode::createDefaultValue(VmFrame& frame, const SourceSection& headerSection,
                                        const std::string& qualifiedName) {
  // Only the member marked as default counts; without a valid index the union has no default, even
  // if its members have some.
  if (defaultIndex_ < 0 || static_cast<size_t>(defaultIndex_) >= elementTypeNodes_.size()) return Value();
  return elementTypeNodes_[defaultIndex_]->createDefaultValue(frame, headerSection, qualifiedName);
}

bool UnionTypeNode::isNoopTypeCheck() const {
  // All members must be no-ops. A union such as `Int|unknown` also accepts everything but answers
  // false, which costs a needless check and no wrong result.
  return std::all_of(elementTypeNodes_.begin(), elementTypeNodes_.end(),
                     [](const TypeNode* n) { return n->isNoopTypeCheck(); });
}

bool UnionTypeNode::doIsEquivalentTo(const TypeNode* other) const {
  auto* o = dynamic_cast<const UnionTypeNode*>(other);
  if (!o || o->elementTypeNodes_.size() != elementTypeNodes_.size()) return false;
  // Compared position by position, since order decides which member accepts first: `Int|String`
  // and `String|Int` are not equivalent here, unlike two sets of string literals.
  for (size_t i = 0; i < elementTypeNodes_.size(); ++i)
    if (!elementTypeNodes_[i]->isEquivalentTo(o->elementTypeNodes_[i])) return false;
  return true;
}

bool UnionTypeNode::acceptTypeNode(bool visitTypeArguments, TypeNodeConsumer& consumer) const {
  if (!consumer.accept(this)) return false;
  for (TypeNode* n : elementTypeNodes_)
    if (!n->acceptTypeNode(visitTypeArguments, consumer)) return false;
  return true;
}

bool UnionTypeNode::shouldEagerCheck() const {
  // -1 stands for not known yet, 0 for lazy and 1 for eager.
  if (shouldEagerCheck_ >= 0) return shouldEagerCheck_ != 0;
  std::vector<const VmClass*> classes;
  bool answer = false;
  // A type variable in an alias's constraints stands for the argument of the use being
  // checked: the walk goes on into that argument, and the answer then holds for this use only.
  bool dependsOnUse = false;
  // The lambda cannot name `visitor` while that is being initialised, so it reaches it through
  // this pointer, which is set before the walk starts.
  TypeNodeConsumer* self = nullptr;
  TypeNodeVisitor visitor([&](const TypeNode* node) {
    if (auto* variable = dynamic_cast<const TypeVariableNode*>(node)) {
      dependsOnUse = true;
      TypeNode* argument = variable->boundArgument();
      return !argument || argument->acceptTypeNode(false, *self);
    }
    // A lazy check of a parametric type can leave its elements unchecked. For
    // `Listing<Int>|Listing<String>` the first member would then accept a listing of strings, so a
    // class met twice calls for the eager check. `Listing<Int>|Mapping<String, Int>` can stay
    // lazy, as the class alone tells them apart.
    if (!node->isParametric()) return true;
    const VmClass* clazz = node->getVmClass();
    if (!clazz) return true;
    if (std::find(classes.begin(), classes.end(), clazz) == classes.end()) {
      classes.push_back(clazz);
      return true;
    }
    answer = true;
    return false;
  });
  self = &visitor;
  // Type arguments are left out, so `Listing<Listing<Int>>` counts `Listing` once.
  acceptTypeNode(false, visitor);
  // If a repeat ends the walk before any variable is met, the answer holds for every use and can
  // be kept.
  if (!dependsOnUse) shouldEagerCheck_ = answer ? 1 : 0;
  return answer;
}

Value UnionTypeNode::getMirror() const { return Value::of(MirrorFactories::unionType(getMirrors(elementTypeNodes_))); }

TypeNode* UnionTypeNode::deepCopy() const {
  std::vector<TypeNode*> copies;
  copies.reserve(elementTypeNodes_.size());
  for (TypeNode* n : elementTypeNodes_) copies.push_back(n->deepCopy());
  // The constructor adopts the copies and builds a new index from them, and the eager answer is
  // worked out afresh for the copy.
  return makeNode<UnionTypeNode>(getSourceSection(), defaultIndex_, std::move(copies));
}

}  // namespace vyl::core::ast::type
