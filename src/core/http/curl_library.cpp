// Loading libcurl with dlopen and resolving the entry points the HTTP client uses.
#include "core/http/curl_library.h"

#include <string>

#include "core/util/shared_library.h"

#ifndef VYL_CURL_SONAME
// Binds libcurl at run time: one table of function pointers is filled by symbol name, then
// libcurl's global initialisation is called through it. `load` reports failure as text, with an
// empty string meaning success. A build can define the library name beforehand to replace this
// default.
#define VYL_CURL_SONAME "libcurl.so.4"
#endif

namespace vyl::core::http {

std::string CurlLibrary::load(CurlLibrary& a) {
  using L = util::SharedLibrary;
  std::string error = L::open(VYL_CURL_SONAME, "the HTTP library",
                              {L::entry("curl_global_init", a.global_init), L::entry("curl_easy_init", a.easy_init),
                               L::entry("curl_easy_setopt", a.easy_setopt), L::entry("curl_easy_perform", a.easy_perform),
                               L::entry("curl_easy_getinfo", a.easy_getinfo), L::entry("curl_easy_cleanup", a.easy_cleanup),
                               L::entry("curl_easy_strerror", a.easy_strerror), L::entry("curl_slist_append", a.slist_append),
                               L::entry("curl_slist_free_all", a.slist_free_all)});
  if (!error.empty()) return error;
  // Must follow the check above, because both the initialiser and `easy_strerror` are called
  // through pointers that are only usable once loading succeeded.
  if (CURLcode code = a.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
    return std::string("Cannot initialise the HTTP library: ") + a.easy_strerror(code);
  return {};
}

const CurlLibrary& CurlLibrary::get() { return util::SharedLibrary::once<CurlLibrary>(); }

}  // namespace vyl::core::http
