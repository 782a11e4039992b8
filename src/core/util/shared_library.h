// `SharedLibrary`: a C library opened with dlopen on first use, so runs that never need it never map it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "core/util/io_errors.h"

namespace vyl::core::util {

// Every library linked into the program costs each start-up its mapping, relocation and
// initialisation (about a millisecond for a large one), whether or not the run uses it. Libraries
// only some runs need (HTTP, TLS and digests, zip archives) are opened here instead.
class SharedLibrary {
 public:
  // One entry point to resolve: its symbol name and the function pointer to fill.
  struct Entry {
    const char* name;
    void* slot;
    void (*assign)(void* slot, void* symbol);
  };

  template <typename F>
  static Entry entry(const char* name, F& slot) {
    return Entry{name, &slot, [](void* s, void* symbol) { *static_cast<F*>(s) = reinterpret_cast<F>(symbol); }};
  }

  // Opens `soname` (never closed: it stays for the rest of the process, like a linked library)
  // and fills every entry. Returns the empty string on success, otherwise the reason, naming the
  // library as `what` ("the HTTP library"): "Cannot load the HTTP library libcurl.so.4: …".
  static std::string open(const char* soname, std::string_view what, std::initializer_list<Entry> entries);

  // The process's one loaded `Api`, filled by `std::string Api::load(Api&)` (which returns the
  // reason when it fails) on the first call; throws util::IoError with that reason on this and
  // every later call when it failed.
  template <typename Api>
  static const Api& once() {
    static const std::pair<Api, std::string> loaded = [] {  // thread-safe, once per process
      std::pair<Api, std::string> out{};
      out.second = Api::load(out.first);
      return out;
    }();
    if (!loaded.second.empty()) throw IoError(loaded.second);
    return loaded.first;
  }
};

}  // namespace vyl::core::util
