// The export of runtime values.
#include "core/value_exporter.h"

#include <unordered_map>

#include "core/runtime/member_key.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/module_info.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_type_alias.h"
#include "core/runtime/vm_typed.h"
#include "core/exported_declarations.h"

namespace vyl::core::ValueExporter {

namespace {

// Set while an object that the declaration graph keeps is exported.
thread_local bool exportingInGraph = false;

// The modules exported so far by the outermost export running on this thread. A module is one
// object however many properties refer to it (the local projects of a project file, say), so
// it is exported once and shared: copying it per reference made a diamond of imports cost
// twice as much per level.
struct ModuleMemo {
  std::unordered_map<const runtime::VmTyped*, std::shared_ptr<const VObject>> modules[2];  // by exportingInGraph
  int depth = 0;
};
thread_local ModuleMemo moduleMemo;

struct ExportScope {
  ExportScope() { ++moduleMemo.depth; }
  ~ExportScope() {
    if (--moduleMemo.depth == 0) {
      moduleMemo.modules[0].clear();
      moduleMemo.modules[1].clear();
    }
  }
};

// A declaration as an exported value: sharing the graph, or only pointing into it.
template <class T>
std::shared_ptr<const T> declarationValue(const T& declaration) {
  if (exportingInGraph) return std::shared_ptr<const T>(std::shared_ptr<const void>(), &declaration);
  return declaration.shared();
}

VTypePtr linkedInGraph(const VTypePtr& type);

std::vector<VTypePtr> linkedInGraph(const std::vector<VTypePtr>& types) {
  std::vector<VTypePtr> result;
  result.reserve(types.size());
  for (const VTypePtr& t : types) result.push_back(linkedInGraph(t));
  return result;
}

// The same type with every declaration it names linked inside the graph (a reference's
// referent type carries links that share the graph's ownership).
VTypePtr linkedInGraph(const VTypePtr& type) {
  switch (type->kind()) {
    case VType::Kind::Class: {
      const auto& c = static_cast<const VType::Class&>(*type);
      return std::make_shared<VType::Class>(c.vClass(), linkedInGraph(c.typeArguments()), TypeLink::InGraph);
    }
    case VType::Kind::Alias: {
      const auto& a = static_cast<const VType::Alias&>(*type);
      return std::make_shared<VType::Alias>(a.typeAlias(), linkedInGraph(a.typeArguments()),
                                            linkedInGraph(a.aliasedTypePtr()), TypeLink::InGraph);
    }
    case VType::Kind::Constrained: {
      const auto& c = static_cast<const VType::Constrained&>(*type);
      return std::make_shared<VType::Constrained>(linkedInGraph(c.baseTypePtr()), c.constraints());
    }
    case VType::Kind::Function: {
      const auto& f = static_cast<const VType::Function&>(*type);
      return std::make_shared<VType::Function>(linkedInGraph(f.parameterTypes()), linkedInGraph(f.returnTypePtr()));
    }
    case VType::Kind::Nullable:
      return std::make_shared<VType::Nullable>(linkedInGraph(static_cast<const VType::Nullable&>(*type).baseTypePtr()));
    case VType::Kind::Union:
      return std::make_shared<VType::Union>(linkedInGraph(static_cast<const VType::Union&>(*type).elementTypes()));
    case VType::Kind::TypeVariable: {
      const TypeParameter& p = static_cast<const VType::TypeVariable&>(*type).typeParameter();
      return std::make_shared<VType::TypeVariable>(std::shared_ptr<const TypeParameter>(std::shared_ptr<const void>(), &p),
                                                   TypeLink::InGraph);
    }
    default:
      return type;  // names no declaration
  }
}

using runtime::HeapKind;
using runtime::MemberKey;
using runtime::Value;

// The recursion of an export; the public functions around it hold the export's scope once.
ExportedValue exportValueIn(const Value& value);

VObject::Properties exportMembers(runtime::VmObject* object) {
  VObject::Properties properties;
  object->iterateAlreadyForcedMemberValues([&](const MemberKey& key, auto* member, const Value& value) {
    if (member && (member->isClass() || member->isTypeAlias())) return true;  // declarations, not properties
    if (!key.isLocalValue()) properties.emplace_back(runtime::utf16ToUtf8(key.toString()), exportValueIn(value));
    return true;
  });
  return properties;
}

// A module object, exported once per export. Kept out of `exportObjectIn`, whose frame is on the
// path of every level of a deep value: the memo's locals would make each level's frame larger.
[[gnu::noinline]] std::shared_ptr<const VObject> exportModule(runtime::VmTyped& typed) {
  auto& memo = moduleMemo.modules[exportingInGraph ? 1 : 0];
  if (auto it = memo.find(&typed); it != memo.end()) return it->second;
  runtime::ModuleInfo* info = typed.getModuleInfo();
  std::shared_ptr<const VObject> module =
      std::make_shared<VModule>(util::Uri::parse(info->getModuleUri()), info->getModuleName(),
                                typed.getVmClass()->getClassInfoPtr(), exportMembers(&typed));
  memo.emplace(&typed, module);
  return module;
}

std::shared_ptr<const VObject> exportObjectIn(runtime::VmTyped& typed) {
  if (typed.isModuleObject()) return exportModule(typed);
  return std::make_shared<VObject>(typed.getVmClass()->getClassInfoPtr(), exportMembers(&typed));
}

// The kinds of heap value other than objects, each out of `exportValueIn`: its frame is on the
// path of every level of a deep value, and the locals of every kind inlined into it made each
// level's frame several kilobytes under the sanitizers.
[[gnu::noinline]] ExportedValue exportListingIn(runtime::VmObject* listing) {
  ExportedList elements;
  listing->iterateAlreadyForcedMemberValues([&](const MemberKey& key, auto*, const Value& v) {
    if (!key.isLocalValue()) elements.push_back(exportValueIn(v));
    return true;
  });
  return ExportedValue::list(std::move(elements));
}

[[gnu::noinline]] ExportedValue exportMappingIn(runtime::VmObject* mapping) {
  ExportedMap entries;
  mapping->iterateAlreadyForcedMemberValues([&](const MemberKey& key, auto*, const Value& v) {
    if (!key.isLocalValue()) entries.emplace_back(exportValueIn(key.toValue()), exportValueIn(v));
    return true;
  });
  return ExportedValue::map(std::move(entries));
}

[[gnu::noinline]] ExportedValue exportCollectionIn(runtime::VmCollection* collection, bool isList) {
  const auto& elements = collection->elements();
  ExportedList result;
  for (int32_t i = 0; i < elements.size(); ++i) result.push_back(exportValueIn(elements.get(i)));
  return isList ? ExportedValue::list(std::move(result)) : ExportedValue::set(std::move(result));
}

[[gnu::noinline]] ExportedValue exportMapIn(runtime::VmMap* map) {
  ExportedMap entries;
  map->forEach([&](const Value& k, const Value& v) { entries.emplace_back(exportValueIn(k), exportValueIn(v)); });
  return ExportedValue::map(std::move(entries));
}

[[gnu::noinline]] ExportedValue exportPairIn(runtime::VmPair* pair) {
  return std::make_shared<const Pair>(exportValueIn(pair->getFirst()), exportValueIn(pair->getSecond()));
}

[[gnu::noinline]] ExportedValue exportReferenceIn(runtime::VmReference* reference) {
  // The domain, the data and the `Access` objects of the path, in order, and the referent type.
  std::vector<std::shared_ptr<const VObject>> path;
  path.reserve(static_cast<size_t>(reference->getPath().size()));
  reference->getPath().forEach([&](const Value& step) { path.push_back(exportObjectIn(*step.as<runtime::VmTyped>())); });
  VTypePtr referentType = exportingInGraph ? linkedInGraph(reference->getReferentType()) : reference->getReferentType();
  return std::make_shared<const Reference>(exportObjectIn(*reference->getDomain()), exportValueIn(reference->getData()),
                                           std::move(path), std::move(referentType));
}

// The values that hold no other value.
[[gnu::noinline]] ExportedValue exportLeafIn(runtime::HeapObject* heap) {
  switch (heap->heapKind()) {
    case HeapKind::DataSize: {
      auto* size = static_cast<runtime::VmDataSize*>(heap);
      return DataSize(size->getValue(), size->getUnit());
    }
    case HeapKind::Duration: {
      auto* duration = static_cast<runtime::VmDuration*>(heap);
      return Duration(duration->getValue(), duration->getUnit());
    }
    case HeapKind::Bytes: {
      auto bytes = static_cast<runtime::VmBytes*>(heap)->bytes();
      return ExportedValue::bytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    }
    case HeapKind::Regex: {
      auto* regex = static_cast<runtime::VmRegex*>(heap);
      return std::make_shared<const VRegex>(regex->getPatternText()->toUtf8(), regex->getPatternPtr());
    }
    case HeapKind::IntSeq:
    case HeapKind::Function:
      // Neither has a host form: a sequence is a recipe, a function needs its evaluator.
      throw runtime::VmExceptionBuilder()
          .evalError("cannotExportValue",
                     {runtime::MessageArgument(runtime::utf16ToUtf8(
                         static_cast<runtime::VmValue*>(heap)->getVmClass()->getDisplayName()))})
          .build();
    case HeapKind::Null:
      return VNull{};
    case HeapKind::Class:
      return declarationValue(static_cast<runtime::VmClass*>(heap)->exportClass());
    case HeapKind::TypeAlias:
      return declarationValue(static_cast<runtime::VmTypeAlias*>(heap)->exportTypeAlias());
    default:
      throw runtime::VmExceptionBuilder().bug("A host-side helper object is not a value and cannot be exported.").build();
  }
}

[[gnu::noinline]] ExportedValue exportDynamicIn(runtime::VmObject* object) {
  return std::shared_ptr<const VObject>(std::make_shared<VObject>(VClassInfo::baseClass("Dynamic"), exportMembers(object)));
}

ExportedValue exportValueIn(const Value& value) {
  switch (value.tag()) {
    case runtime::ValueTag::Int:
      return value.asInt();
    case runtime::ValueTag::Float:
      return value.asFloat();
    case runtime::ValueTag::Boolean:
      return value.asBoolean();
    case runtime::ValueTag::String:
      return value.asString()->toUtf8();
    case runtime::ValueTag::Null:
      return VNull{};
    default:
      break;
  }
  if (!value.isHeap()) return VNull{};
  // Collections, listings, mappings and pairs nest as deep as the value does, like objects.
  runtime::StackGuard::checkNesting();
  auto* heap = value.heap();
  switch (heap->heapKind()) {
    case HeapKind::Typed:
      return exportObjectIn(*static_cast<runtime::VmTyped*>(heap));
    case HeapKind::Dynamic:
      return exportDynamicIn(static_cast<runtime::VmObject*>(heap));
    case HeapKind::Listing:
      return exportListingIn(static_cast<runtime::VmObject*>(heap));
    case HeapKind::Mapping:
      return exportMappingIn(static_cast<runtime::VmObject*>(heap));
    case HeapKind::List:
    case HeapKind::Set:
      return exportCollectionIn(static_cast<runtime::VmCollection*>(heap), heap->heapKind() == HeapKind::List);
    case HeapKind::Map:
      return exportMapIn(static_cast<runtime::VmMap*>(heap));
    case HeapKind::Pair:
      return exportPairIn(static_cast<runtime::VmPair*>(heap));
    case HeapKind::Reference:
      return exportReferenceIn(static_cast<runtime::VmReference*>(heap));
    default:
      return exportLeafIn(heap);
  }
}

}  // namespace

std::shared_ptr<const VObject> exportObject(runtime::VmTyped& typed) {
  ExportScope scope;
  return exportObjectIn(typed);
}

ExportedValue exportValue(const Value& value) {
  ExportScope scope;
  return exportValueIn(value);
}

std::shared_ptr<const VObject> exportObjectInGraph(runtime::VmTyped& typed) {
  struct Scope {
    bool saved = exportingInGraph;
    Scope() { exportingInGraph = true; }
    ~Scope() { exportingInGraph = saved; }
  } scope;
  return exportObject(typed);
}

}  // namespace vyl::core::ValueExporter
