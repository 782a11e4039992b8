// `import` and `import*`: the module of a URI, or the mapping of the modules a pattern matches.
#pragma once

#include <unordered_map>
#include <utility>
#include <vector>
#include <string>

#include "core/ast/vyl_node.h"
#include "core/runtime/heap_object.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_typed.h"

namespace vyl::core::ast::member {
class SharedMemberNode;
}

namespace vyl::core::ast::expression::unary {

// The matches of a glob pattern (key text to absolute URI), kept as the extra storage of the
// mapping that `import*` or `read*` returns.
class GlobMatches final : public runtime::HeapObject {
 public:
  explicit GlobMatches(std::vector<std::pair<std::string, std::string>> matches);
  const std::vector<std::pair<std::string, std::string>>& matches() const { return matches_; }
  // The URI of a key; null when the key matched nothing.
  const std::string* find(const std::string& key) const;

 private:
  std::vector<std::pair<std::string, std::string>> matches_;
  std::unordered_map<std::string, size_t> index_;
};

class AbstractImportNode : public ExpressionNode {
 public:
  AbstractImportNode(SourceSection section, std::string currentModuleUri, std::string importUri)
      : ExpressionNode(std::move(section)),
        currentModuleUri_(std::move(currentModuleUri)),
        importUri_(std::move(importUri)) {}

  // The import's absolute URI (of the pattern, for `import*`), as the builder resolved it.
  const std::string& importUri() const { return importUri_; }
  const std::string& currentModuleUri() const { return currentModuleUri_; }

 protected:
  std::string currentModuleUri_;
  std::string importUri_;
};

// Loads the module once and then answers it from the node.
class ImportNode final : public AbstractImportNode {
 public:
  using AbstractImportNode::AbstractImportNode;
  const char* getShortName() const override { return "import"; }
  Value executeGeneric(VmFrame& frame) override;
  // The parent of an `amends` clause: the module that amends reports a parent still being
  // amended itself.
  void acceptModuleBeingAmended() { acceptModuleBeingAmended_ = true; }

 private:
  runtime::Ref<runtime::VmTyped> importedModule_;
  bool acceptModuleBeingAmended_ = false;
};

// The name that the frames of a glob's entries show: that of the member the glob expression
// stands in, as for a plain import there.
std::string globEntryMemberName(const VylNode& glob);

// A `Mapping` of the modules that the pattern matches, each loaded when its entry is read.
class ImportGlobNode final : public AbstractImportNode {
 public:
  ImportGlobNode(SourceSection section, std::string currentModuleUri, std::string importUri, std::u16string globPattern)
      : AbstractImportNode(std::move(section), std::move(currentModuleUri), std::move(importUri)),
        globPattern_(std::move(globPattern)) {}
  const char* getShortName() const override { return "import*"; }
  Value executeGeneric(VmFrame& frame) override;
  ast::member::SharedMemberNode* getMemberNode();
  const std::u16string& globPattern() const { return globPattern_; }

 private:
  std::u16string globPattern_;
  ast::member::SharedMemberNode* memberNode_ = nullptr;
  runtime::Ref<runtime::VmMapping> cachedResult_;
};

// The body of each entry of an `import*` result: the module of the entry's key.
class ImportGlobMemberBodyNode final : public ExpressionNode {
 public:
  ImportGlobMemberBodyNode(SourceSection section, std::string currentModuleUri)
      : ExpressionNode(std::move(section)), currentModuleUri_(std::move(currentModuleUri)) {}
  Value executeGeneric(VmFrame& frame) override;

 private:
  std::string currentModuleUri_;
};

// The value of a glob entry as the mapping it is read through holds it: an entry read through a
// typed `Mapping` (a cast layer over the result, or an amendment of one) goes through that
// mapping's value casts, as the entries of object bodies do, unless the read is a `super` read.
Value castGlobEntry(const VylNode& body, VmFrame& frame, Value value);

// Loads a module through the evaluation's services, reporting a refused or failed package
// load with its own message at `node`. A module whose `amends` clause is still being evaluated
// (further up this evaluation) has nothing in it yet: it is reached through a cycle that leads
// back into its own amending, and is refused unless `acceptModuleBeingAmended`.
runtime::VmTyped* importModule(const VylNode& node, const std::string& currentModuleUri, const std::string& uri,
                               bool acceptModuleBeingAmended = false);

}  // namespace vyl::core::ast::expression::unary
