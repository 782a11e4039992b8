// `HttpClient`: the interface every HTTP layer implements, with its request, response, checker and error.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/util/uri.h"

namespace vyl::core::http {

enum class HttpVersion { Http1_1, Http2 };

struct HttpRequest {
  std::string method = "GET";
  util::Uri uri;
  std::vector<std::pair<std::string, std::string>> headers;  // in sending order; a name may repeat
  std::optional<std::vector<uint8_t>> body;
  std::optional<std::chrono::milliseconds> timeout;
  bool expectContinue = false;
  std::optional<HttpVersion> version;

  static HttpRequest get(util::Uri uri) {
    HttpRequest r;
    r.uri = std::move(uri);
    return r;
  }
  // "<uri> <method>"
  std::string toString() const { return uri.toString() + " " + method; }
};

struct HttpResponse {
  int statusCode = 0;
  util::Uri uri;  // the URI that was requested for this response
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<uint8_t> body;

  // The first value of a header, its name compared without regard to case.
  std::optional<std::string> firstHeader(std::string_view name) const;
};

// Called with every URI the client is about to request (after rewriting, and each redirect
// target); refuses one by throwing, which ends the send with that error.
using HttpRequestChecker = std::function<void(const util::Uri&)>;

// A failure of the HTTP layers: certificates, initialisation, redirects.
class HttpClientException : public std::runtime_error {
 public:
  explicit HttpClientException(const std::string& message, std::exception_ptr cause = nullptr)
      : std::runtime_error(message), cause_(std::move(cause)) {}
  std::exception_ptr cause() const { return cause_; }

 private:
  std::exception_ptr cause_;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Sends one request and returns the response with its whole body. Transport failures are
  // util::IoError (and its HTTP kinds), redirect and initialisation failures HttpClientException;
  // the checker's errors pass unchanged.
  virtual HttpResponse send(const HttpRequest& request, const HttpRequestChecker& checker) = 0;
  virtual void close() = 0;
};

}  // namespace vyl::core::http
