// Opening a shared library with dlopen and resolving its entry points.
#include "core/util/shared_library.h"

#include <dlfcn.h>

namespace vyl::core::util {

std::string SharedLibrary::open(const char* soname, std::string_view what, std::initializer_list<Entry> entries) {
  std::string prefix = "Cannot load ";
  prefix += what;
  prefix += ' ';
  prefix += soname;
  // RTLD_LOCAL keeps its symbols out of the global scope; a library that another loaded library
  // already pulled in (libssl under libcurl) comes back as that same instance.
  void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    return prefix + ": " + (reason ? reason : "unknown reason");
  }
  for (const Entry& e : entries) {
    void* symbol = dlsym(handle, e.name);
    if (!symbol) return prefix + ": it has no " + e.name;
    e.assign(e.slot, symbol);
  }
  return {};
}

}  // namespace vyl::core::util
