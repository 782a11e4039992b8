// Loading libcurl with dlopen and resolving the entry points the HTTP client uses.
#include "core/http/curl_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "core/util/io_errors.h"

#ifndef VYL_CURL_SONAME
#define VYL_CURL_SONAME "libcurl.so.4"
#endif

namespace vyl::core::http {

namespace {

struct Loaded {
  CurlLibrary api{};
  std::string error;  // empty when loaded
};

template <typename F>
bool resolve(void* handle, const char* name, F& slot, std::string& error) {
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    error = std::string("the HTTP library ") + VYL_CURL_SONAME + " has no " + name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

Loaded load() {
  Loaded out;
  // Never closed: the library stays for the rest of the process, like a linked one.
  void* handle = dlopen(VYL_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* reason = dlerror();
    out.error = std::string("Cannot load the HTTP library ") + VYL_CURL_SONAME + ": " + (reason ? reason : "unknown reason");
    return out;
  }
  CurlLibrary& a = out.api;
  bool ok = resolve(handle, "curl_global_init", a.global_init, out.error) &&
            resolve(handle, "curl_easy_init", a.easy_init, out.error) &&
            resolve(handle, "curl_easy_setopt", a.easy_setopt, out.error) &&
            resolve(handle, "curl_easy_perform", a.easy_perform, out.error) &&
            resolve(handle, "curl_easy_getinfo", a.easy_getinfo, out.error) &&
            resolve(handle, "curl_easy_cleanup", a.easy_cleanup, out.error) &&
            resolve(handle, "curl_easy_strerror", a.easy_strerror, out.error) &&
            resolve(handle, "curl_slist_append", a.slist_append, out.error) &&
            resolve(handle, "curl_slist_free_all", a.slist_free_all, out.error);
  if (!ok) return out;
  if (CURLcode code = a.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    out.error = std::string("Cannot initialise the HTTP library: ") + a.easy_strerror(code);
  return out;
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
  static const Loaded loaded = load();  // thread-safe, once per process
  if (!loaded.error.empty()) throw util::IoError(loaded.error);
  return loaded.api;
}

}  // namespace vyl::core::http
