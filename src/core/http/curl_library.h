// `CurlLibrary`: libcurl loaded on the first HTTP request, so runs that send none never pay for it.
#pragma once

#include <curl/curl.h>

#include <string>

namespace vyl::core::http {

// The libcurl entry points the client calls, resolved from the shared library once per process.
// Loading libcurl pulls in some thirty further libraries (TLS, Kerberos, LDAP, SSH...); linking it
// would make every start-up map and relocate all of them.
struct CurlLibrary {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);

  // The loaded and initialised library; throws util::IoError naming the library when it cannot be
  // loaded or lacks an entry point (and again on every later call).
  static const CurlLibrary& get();
  // Opens the library and fills the entry points; the reason when that fails.
  static std::string load(CurlLibrary& api);
};

}  // namespace vyl::core::http
