// The base module's member names, collected from its parsed source once per process.
#include "core/runtime/base_module_members.h"

#include <string>
#include <unordered_set>

#include "core/runtime/vm_string.h"
#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"

namespace vyl::core::runtime {

namespace {

struct Names {
  std::unordered_set<std::u16string> methods;
  std::unordered_set<std::u16string> properties;
};

const Names& names() {
  static const Names table = [] {
    Names n;
    std::optional<std::string_view> text = stdlib::stdlibSource("base");
    if (!text) return n;
    std::u16string source = utf8ToUtf16(*text);
    auto tree = parser::Parser::parseModule(source);
    using parser::syntax::Identifier;
    for (auto* c : tree->getClasses()) n.properties.emplace(Identifier::removeBackticks(c->getName()->getValue()));
    for (auto* t : tree->getTypeAliases())
      n.properties.emplace(Identifier::removeBackticks(t->getName()->getValue()));
    for (auto* p : tree->getProperties()) n.properties.emplace(Identifier::removeBackticks(p->getName()->getValue()));
    for (auto* m : tree->getMethods()) n.methods.emplace(Identifier::removeBackticks(m->getName()->getValue()));
    return n;
  }();
  return table;
}

}  // namespace

bool BaseModuleMembers::hasMethod(std::u16string_view name) { return names().methods.count(std::u16string(name)) != 0; }

bool BaseModuleMembers::hasProperty(std::u16string_view name) {
  return names().properties.count(std::u16string(name)) != 0;
}

}  // namespace vyl::core::runtime
