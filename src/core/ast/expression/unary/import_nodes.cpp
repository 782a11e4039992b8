// Module imports and glob imports.
#include "core/ast/expression/unary/import_nodes.h"

#include "core/ast/internal/node_tree.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/module_info.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"

namespace vyl::core::ast::expression::unary {

using runtime::ModuleLoadingServices;
using runtime::UriResolutionError;

namespace {

// The services belong to the running evaluation. Without one there is nothing to load with, which
// counts as an internal error and not a user error.
ModuleLoadingServices& services(const VylNode& node) {
  ModuleLoadingServices* s = ModuleLoadingServices::current();
  if (!s) throw node.exceptionBuilder().bug("Modules are imported outside an evaluation.").build();
  return *s;
}

}  // namespace

GlobMatches::GlobMatches(std::vector<std::pair<std::string, std::string>> matches)
    : HeapObject(runtime::HeapKind::Internal), matches_(std::move(matches)) {
  // The index maps each key to its position in `matches_`, and on a repeated key the first match
  // stays. The member is read here because the parameter has already been moved from.
  for (size_t i = 0; i < matches_.size(); ++i) index_.emplace(matches_[i].first, i);
}

const std::string* GlobMatches::find(const std::string& key) const {
  auto it = index_.find(key);
  return it == index_.end() ? nullptr : &matches_[it->second].second;
}

// The value passes through unchanged unless the receiver is a mapping and the frame asks for a
// type check. The casts come from the receiver, while the owner is passed along separately, since
// a mapping that amends another can be the receiver of an entry it does not own.
Value castGlobEntry(const VylNode& body, VmFrame& frame, Value value) {
  const Value& receiver = frame.receiver();
  if (!receiver.isKind(runtime::HeapKind::Mapping) || !runtime::VmUtils::shouldRunTypeCheck(frame)) return value;
  return receiver.as<runtime::VmListingOrMapping>()->executeTypeCasts(std::move(value), runtime::VmUtils::getOwner(frame),
                                                                      &body, nullptr, nullptr);
}

runtime::VmTyped* importModule(const VylNode& node, const std::string& currentModuleUri, const std::string& uri,
                               bool acceptModuleBeingAmended) {
  try {
    runtime::VmTyped* module = services(node).loadModule(currentModuleUri, uri, &node);
    // Only a module whose `amends` clause has not finished is without a class.
    if (!module->getVmClass() && !acceptModuleBeingAmended) {
      runtime::ModuleInfo* info = module->getModuleInfo();
      throw node.exceptionBuilder()
          .evalError("moduleCannotAmendSelf", {info ? info->getModuleName() : std::string()})
          .build();
    }
    return module;
  } catch (const UriResolutionError& e) {
    // Security, package and I/O failures become evaluation errors located at `node`, with the
    // original exception kept as cause. Other kinds are rethrown unchanged for the caller to
    // handle.
    if (e.kind() == UriResolutionError::Kind::Security || e.kind() == UriResolutionError::Kind::PackageLoad ||
        e.kind() == UriResolutionError::Kind::Io) {
      throw node.exceptionBuilder().withMessage(e.detail()).withCause(std::current_exception(), e.detail()).build();
    }
    throw;
  }
}

// The module is loaded on the first run and kept. If loading throws, the field stays empty and the
// next run tries again.
Value ImportNode::executeGeneric(VmFrame&) {
  if (!importedModule_) importedModule_ = importModule(*this, currentModuleUri_, importUri_, acceptModuleBeingAmended_);
  return Value::ofHeap(importedModule_.get());
}

std::string globEntryMemberName(const VylNode& glob) {
  VylRootNode* root = internal::enclosingRootNode(&glob);
  return root ? root->getName() : std::string();
}

// One member node serves all entries of the glob, because its body finds out which module to
// import from the key in the frame. It is made on first use, so a glob without matches creates
// none.
ast::member::SharedMemberNode* ImportGlobNode::getMemberNode() {
  if (!memberNode_) {
    auto* body = makeNode<ImportGlobMemberBodyNode>(getSourceSection(), currentModuleUri_);
    memberNode_ = makeNode<ast::member::SharedMemberNode>(FrameDescriptor(), getSourceSection(), getSourceSection(),
                                                          globEntryMemberName(*this), body);
  }
  return memberNode_;
}

// Builds the mapping once and returns the same object afterwards. Two matches give two entries
// sharing one member node; no matched module is loaded here, as the import sits in the entry body.
Value ImportGlobNode::executeGeneric(VmFrame&) {
  if (cachedResult_) return Value::ofHeap(cachedResult_.get());
  std::vector<std::pair<std::string, std::string>> matches;
  try {
    matches = services(*this).resolveGlob(currentModuleUri_, importUri_, globPattern_, true, this);
  } catch (const UriResolutionError& e) {
    // An I/O failure gets a message naming the glob, with its cause attached; other kinds are
    // reported by their detail text alone.
    if (e.kind() == UriResolutionError::Kind::Io) {
      throw exceptionBuilder()
          .evalError("ioErrorResolvingGlob", {importUri_})
          .withCause(e.causeOr(std::current_exception()), e.detail())
          .build();
    }
    throw exceptionBuilder().withMessage(e.detail()).build();
  }
  runtime::VmObjectBuilder builder(static_cast<int32_t>(matches.size()));
  for (const auto& [key, uri] : matches) builder.addEntry(runtime::makeStringUtf8(key), getMemberNode());
  runtime::Ref<runtime::VmMapping> mapping = builder.toMapping();
  // The entries hold no URI of their own, so the matches must be attached before the mapping is
  // handed out. The move has to come after the loop above, which still reads the keys.
  mapping->setExtraStorage(runtime::makeRef<GlobMatches>(std::move(matches)));
  cachedResult_ = mapping;
  return Value::ofHeap(mapping.get());
}

// The matches are taken from the owner and not the receiver, because the owner is the object that
// holds this entry and its storage. For key "b" stored at position 1, `find` returns the second
// match's URI, that module is imported, and the result goes through the receiver's casts.
Value ImportGlobMemberBodyNode::executeGeneric(VmFrame& frame) {
  runtime::VmObjectLike* owner = runtime::VmUtils::getOwnerOrNull(frame);
  auto* matches = owner ? dynamic_cast<GlobMatches*>(owner->getExtraStorage()) : nullptr;
  Value key = frame.argument(2);
  // A missing storage, a key that is not a string and an unknown key all give null and lead to the
  // same internal error.
  const std::string* uri = matches && key.isString() ? matches->find(key.asString()->toUtf8()) : nullptr;
  if (!uri) throw exceptionBuilder().bug("An `import*` entry without its match.").build();
  return castGlobEntry(*this, frame, Value::ofHeap(importModule(*this, currentModuleUri_, *uri)));
}

}  // namespace vyl::core::ast::expression::unary
