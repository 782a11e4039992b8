// `RequestRewritingClient`: rewrite rules, per-URL headers, the User-Agent, time-outs and redirects over a platform client.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/http/http_client.h"
#include "core/util/glob_resolver.h"

namespace vyl::core::http {

// Header rules: a compiled URL glob and its header names with their values, in configuration order.
using HeaderRules =
    std::vector<std::pair<std::shared_ptr<const util::GlobPattern>, std::vector<std::pair<std::string, std::vector<std::string>>>>>;

class RequestRewritingClient final : public HttpClient {
 public:
  static constexpr int kMaxRedirects = 20;

  RequestRewritingClient(std::string userAgent, std::chrono::milliseconds requestTimeout, int testPort,
                         std::shared_ptr<HttpClient> delegate, const std::map<util::Uri, util::Uri>& rewrites,
                         HeaderRules headers);

  HttpResponse send(const HttpRequest& request, const HttpRequestChecker& checker) override;
  void close() override;

  // The URI a request goes to after the rewrite rules and the test port.
  util::Uri rewriteUri(const util::Uri& uri) const;

 private:
  HttpResponse doSend(const HttpRequest& request, const HttpRequestChecker& checker);
  HttpRequest rewriteRequest(const HttpRequest& request, const util::Uri& uri) const;
  std::vector<std::pair<std::string, std::string>> getHeaders(const util::Uri& uri) const;
  const std::pair<util::Uri, util::Uri>* findRewrite(const util::Uri& uri) const;
  // `rewriteUri`, telling in `rewritten` whether a rule or the test port applied.
  util::Uri rewriteUri(const util::Uri& uri, bool* rewritten) const;

  std::string userAgent_;
  std::chrono::milliseconds requestTimeout_;
  std::shared_ptr<HttpClient> delegate_;
  HeaderRules headers_;
  std::vector<std::pair<util::Uri, util::Uri>> rewriteRules_;  // longest source first
  std::atomic<bool> closed_{false};
  int testPort_;
};

// Lower-cases scheme and host and re-quotes the decoded components. A rule without a host
// cannot be normalised: HttpClientException.
util::Uri normalizeRewrite(const util::Uri& uri);
bool matchesRewriteRule(const util::Uri& uri, const util::Uri& rule);

}  // namespace vyl::core::http
