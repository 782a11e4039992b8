// `HttpUtils`: the status check after a GET, the HTTP(S) scheme test and port replacement.
#pragma once

#include "core/http/http_client.h"
#include "core/util/uri.h"

namespace vyl::core::util {

class HttpUtils {
 public:
  HttpUtils() = delete;
  // Anything but 200 is IoError "badHttpStatusCode" with the status and the response's URI.
  static void checkHasStatusCode200(const http::HttpResponse& response);
  // The scheme is "http" or "https", without regard to case.
  static bool isHttpUrl(const Uri& uri);
  // The URI with another port; outside 0..65535 is an argument error whose message is the port.
  static Uri setPort(const Uri& uri, int port);
};

}  // namespace vyl::core::util
