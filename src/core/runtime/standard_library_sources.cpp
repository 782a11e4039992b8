// Decoding and parsing each embedded standard-library module on its first request in the process.
#include "core/runtime/standard_library_sources.h"

#include <map>
#include <mutex>

#include "core/runtime/vm_string.h"
#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"

namespace vyl::core::runtime {

// Serves modules from a process-wide map, decoding and parsing a module under the map's lock when
// it is first asked for, so concurrent first requests parse it once.
const StandardLibrarySources::Module* StandardLibrarySources::get(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<Module>, std::less<>> modules;
  std::lock_guard lock(mutex);
  if (auto it = modules.find(name); it != modules.end()) return it->second.get();
  std::optional<std::string_view> utf8 = stdlib::stdlibSource(name);
  // Unknown names are not stored.
  if (!utf8) return nullptr;
  auto module = std::make_unique<Module>();
  module->text = utf8ToUtf16(*utf8);
  try {
    // `text` must be filled first and never change, since the tree views into it.
    module->tree = std::make_unique<const parser::syntax::SyntaxTree<parser::syntax::Module>>(
        parser::Parser::parseModule(module->text));
  } catch (const parser::ParserError&) {
    // The failed module is stored too, so later requests get the same error without parsing again.
    module->parseError = std::current_exception();
  }
  return modules.emplace(std::string(name), std::move(module)).first->second.get();
}

}  // namespace vyl::core::runtime
