// Scoring and ordering of "did you mean" candidates for missing members and keys.
#include "core/runtime/lookup_suggestions.h"

#include <algorithm>
#include <cstdlib>

#include "core/ast/member/function_nodes.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_value_renderer.h"

namespace vyl::core::runtime {

namespace {

// The next lexical scope of an object: the owner of the frame it was made in.
VmObjectLike* enclosingScope(VmObjectLike* object) {
  ast::VmFrame* frame = object->getEnclosingFrame();
  if (!frame || frame->argumentCount() < 2) return nullptr;
  return asObjectLike(frame->argument(1));
}

// The module object of `vyl:base`: the module that declares `Any`.
VmTyped* baseModuleObject() {
  VmClass* any = baseClass(BaseModule::ClassId::Any);
  return any ? any->getModule() : nullptr;
}

// The module under a REPL layer: each redefinition at the prompt starts a module of the same URI
// over the one before, and an input there still reads the locals of the layers under it, which
// a layer holds only once an input has read them. Null for any other object.
VmTyped* replLayerUnder(VmObjectLike* object) {
  if (!object->isModuleObject()) return nullptr;
  VmObject* parent = object->getParent();
  if (!parent || !parent->isModuleObject()) return nullptr;
  ModuleInfo* info = static_cast<VmTyped*>(object)->getModuleInfo();
  ModuleInfo* under = static_cast<VmTyped*>(parent)->getModuleInfo();
  if (!info || !under || info == under || info->getModuleUri() != under->getModuleUri()) return nullptr;
  return static_cast<VmTyped*>(parent);
}

// Whether a layer from `top` down to (not including) `layer` declares a regular method `name`.
bool regularMethodAbove(VmObjectLike* top, VmTyped* layer, std::u16string_view name) {
  const Identifier* regular = Identifier::find(name);
  if (!regular) return false;
  for (VmObjectLike* o = top; o && o != layer; o = o->getParent()) {
    VmClass* c = o->getVmClass();
    if (c && c->getDeclaredMethod(regular)) return true;
  }
  return false;
}

}  // namespace

MemberLookupSuggestions::MemberLookupSuggestions(VmObjectLike* receiver, VmClass* receiverClass, const Identifier* name,
                                                 Kinds kinds, int lookupArity)
    : receiver_(receiver), receiverClass_(receiverClass), name_(name->name()), kinds_(kinds), lookupArity_(lookupArity) {}

void MemberLookupSuggestions::addPropertyCandidates(VmObjectLike* object, bool localsAllowed) {
  if (!kinds_.properties) return;
  MemberMap* members = object->getMembers();
  if (!members) return;
  for (const MemberMap::Entry& e : *members) {
    ObjectMember* m = e.value.get();
    const Identifier* name = m->getName();
    if (!name) continue;
    Member member{name->name(), m->isLocal(), m->getCallSignature().value_or(name->toString()), -1};
    addIfSimilar(member, Kind::PROPERTY, -1, localsAllowed);
  }
}

template <class MethodTable>
void MemberLookupSuggestions::addClassMethodCandidates(const MethodTable& methods, bool localsAllowed) {
  if (!kinds_.methods) return;
  for (const auto& e : methods) {
    ClassMethod* method = e.value.get();
    const Identifier* name = method->getName();
    if (!name) continue;
    auto* function = method->template functionNode<ast::member::FunctionNode>();
    int arity = function ? function->paramCount() : 0;
    Member member{name->name(), method->isLocal(), method->getCallSignature().value_or(name->toString()), arity};
    addIfSimilar(member, Kind::METHOD, arity, localsAllowed);
  }
}

std::vector<MemberLookupSuggestions::Candidate> MemberLookupSuggestions::find(bool isImplicitReceiver) {
  clear();
  if (isImplicitReceiver) {
    for (VmObjectLike* scope = receiver_; scope; scope = enclosingScope(scope)) {
      // The locals of the layers under a REPL input's module come first, the earliest first, as
      // they stood when each layer held a copy of them.
      std::vector<VmTyped*> layers;
      for (VmTyped* layer = replLayerUnder(scope); layer; layer = replLayerUnder(layer)) layers.push_back(layer);
      for (auto layer = layers.rbegin(); layer != layers.rend() && kinds_.properties; ++layer) {
        for (const MemberMap::Entry& e : *(*layer)->getMembers()) {
          ObjectMember* m = e.value.get();
          const Identifier* name = m->getName();
          if (!name || !m->isLocal()) continue;
          addIfSimilar(Member{name->name(), true, m->getCallSignature().value_or(name->toString()), -1}, Kind::PROPERTY, -1,
                       true);
        }
      }
      addPropertyCandidates(scope, true);
      if (scope->isPrototype()) {
        // So do their local methods, except one that a regular method of a layer above took over.
        for (auto layer = layers.rbegin(); layer != layers.rend() && kinds_.methods; ++layer) {
          VmClass* c = (*layer)->getVmClass();
          if (!c) continue;
          for (const auto& e : c->getDeclaredMethods()) {
            ClassMethod* method = e.value.get();
            const Identifier* name = method->getName();
            if (!name || !method->isLocal() || regularMethodAbove(scope, *layer, name->name())) continue;
            auto* function = method->template functionNode<ast::member::FunctionNode>();
            int arity = function ? function->paramCount() : 0;
            addIfSimilar(Member{name->name(), true, method->getCallSignature().value_or(name->toString()), arity},
                         Kind::METHOD, arity, true);
          }
        }
        if (VmClass* c = scope->getVmClass()) addClassMethodCandidates(c->getDeclaredMethods(), true);
      }
    }
    if (VmTyped* base = baseModuleObject()) {
      addPropertyCandidates(base, false);
      if (VmClass* c = base->getVmClass()) addClassMethodCandidates(c->getAllMethods(), false);
    }
  }
  for (VmObjectLike* o = receiver_; o; o = o->getParent()) addPropertyCandidates(o, false);
  if (receiverClass_) addClassMethodCandidates(receiverClass_->getAllMethods(), false);
  return sorted();
}

void MemberLookupSuggestions::addPropertyCandidates(std::span<const Member> members, bool localsAllowed) {
  if (!kinds_.properties) return;
  for (const Member& m : members) addIfSimilar(m, Kind::PROPERTY, -1, localsAllowed);
}

void MemberLookupSuggestions::addMethodCandidates(std::span<const Member> methods, bool localsAllowed) {
  if (!kinds_.methods) return;
  for (const Member& m : methods) addIfSimilar(m, Kind::METHOD, m.arity, localsAllowed);
}

void MemberLookupSuggestions::addIfSimilar(const Member& member, Kind kind, int arity, bool localsAllowed) {
  if (member.name.empty()) return;
  if (!localsAllowed && member.isLocal) return;
  double s = similarity_.similarity(member.name, name_);
  if (s < kSuggestionThreshold) return;
  Candidate candidate{kind, utf16ToUtf8(member.name), member.callSignature, s, std::abs(arity - lookupArity_)};
  if (s == 1.0 && lookupArity_ != 0) {
    // The very name that was looked up: no use suggesting it for a property read; for a call with
    // arguments, a function-valued member of that name is called through `apply`.
    if (lookupArity_ < 0) return;
    candidate.callSignature += ".apply(...)";
  }
  if (!found_[static_cast<int>(kind)].insert(candidate.name).second) return;
  candidates_.push_back(std::move(candidate));
}

std::vector<MemberLookupSuggestions::Candidate> MemberLookupSuggestions::sorted() const {
  std::vector<Candidate> result = candidates_;
  std::stable_sort(result.begin(), result.end(), [](const Candidate& a, const Candidate& b) {
    if (a.nameSimilarity != b.nameSimilarity) return a.nameSimilarity > b.nameSimilarity;
    return a.arityDifference < b.arityDifference;
  });
  return result;
}

std::vector<KeyLookupSuggestions::Candidate> KeyLookupSuggestions::forKeys(std::span<const std::u16string_view> keys,
                                                                           std::u16string_view key) {
  util::StringSimilarity similarity(0.7);
  std::vector<Candidate> result;
  for (std::u16string_view k : keys) {
    double s = similarity.similarity(k, key);
    if (s >= kSuggestionThreshold) result.push_back({std::u16string(k), s});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const Candidate& a, const Candidate& b) { return a.similarity > b.similarity; });
  return result;
}

std::vector<KeyLookupSuggestions::Candidate> KeyLookupSuggestions::forObject(VmObjectLike* object,
                                                                             std::u16string_view key) {
  std::vector<std::u16string_view> keys;
  object->iterateMemberValues([&](const MemberKey& k, ObjectMember*, const Value&) {
    if (k.isValue()) {
      Value v = k.value();
      if (v.isString()) keys.push_back(v.asString()->view());  // the key holds the string alive
    }
    return true;
  });
  return forKeys(keys, key);
}

std::vector<KeyLookupSuggestions::Candidate> KeyLookupSuggestions::forMap(const VmMap& map, std::u16string_view key) {
  std::vector<std::u16string_view> keys;
  map.forEach([&](const Value& k, const Value&) {
    if (k.isString()) keys.push_back(k.asString()->view());  // the map holds the string alive
  });
  return forKeys(keys, key);
}

std::string KeyLookupSuggestions::Candidate::toString() const {
  std::u16string literal;
  appendSingleLineStringLiteral(literal, key, std::u16string::npos, true);
  // Shown only in a report, where a key's terminal controls appear as visible characters.
  return ReportText::replaceControls(utf16ToUtf8(literal));
}

}  // namespace vyl::core::runtime
