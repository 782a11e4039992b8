// The status, scheme and port helpers of HTTP requests.
#include "core/util/http_utils.h"

#include <stdexcept>

#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/io_errors.h"

namespace vyl::core::util {

// A redirect or another success code such as 204 counts as a failure too.
void HttpUtils::checkHasStatusCode200(const http::HttpResponse& response) {
  if (response.statusCode == 200) return;
  throw IoError(runtime::ErrorMessages::create("badHttpStatusCode", {response.statusCode, response.uri.toString()}));
}

bool HttpUtils::isHttpUrl(const Uri& uri) { return uri.hasScheme("https") || uri.hasScheme("http"); }

Uri HttpUtils::setPort(const Uri& uri, int port) {
  // A port of -1, by which a Uri says that it has none, is refused as well, so a port can be
  // replaced here but not removed.
  if (port < 0 || port > 65535) throw std::invalid_argument(std::to_string(port));
  try {
    return Uri::fromComponents(uri.scheme(), uri.userInfo(), uri.host(), port, uri.path(), uri.query(), uri.fragment());
  } catch (const UriSyntaxException&) {
    // The other components come from an existing Uri, so a syntax error is reported as an internal
    // error, not as bad input.
    throw runtime::VmExceptionBuilder().unreachableCode().build();
  }
}

}  // namespace vyl::core::util

namespace vyl::core::http {

std::optional<std::string> HttpResponse::firstHeader(std::string_view name) const {
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  };
  std::string wanted = lower(name);
  // Both names are lowered, so "Content-Type" finds "content-type"; of several matching entries
  // the first in iteration order wins.
  for (const auto& [key, value] : headers)
    if (lower(key) == wanted) return value;
  return std::nullopt;
}

}  // namespace vyl::core::http
