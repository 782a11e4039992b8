// `HttpClientBuilder` and `LazyHttpClient`: an evaluator's HTTP client, created at its first request.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/http/http_client.h"
#include "core/http/proxy_selector.h"
#include "core/http/request_rewriting_client.h"

namespace vyl::core::http {

// Holds the client stack once made; a failure to make it is remembered and raised by every send.
class LazyHttpClient final : public HttpClient {
 public:
  explicit LazyHttpClient(std::function<std::shared_ptr<HttpClient>()> clientFactory)
      : clientFactory_(std::move(clientFactory)) {}
  HttpResponse send(const HttpRequest& request, const HttpRequestChecker& checker) override;
  void close() override;

 private:
  std::shared_ptr<HttpClient> getOrCreateClient();

  std::function<std::shared_ptr<HttpClient>()> clientFactory_;
  std::mutex lock_;
  std::shared_ptr<HttpClient> client_;
  std::exception_ptr exception_;
};

class HttpClientBuilder {
 public:
  HttpClientBuilder();

  HttpClientBuilder& setTestPort(int port);
  HttpClientBuilder& addCertificates(const std::filesystem::path& file);
  HttpClientBuilder& addCertificates(std::shared_ptr<const std::vector<uint8_t>> bytes);
  // The bundle built into the program; copied out only when a client is made.
  HttpClientBuilder& addBuiltInCertificates();
  // The proxy of this client alone (other clients are not affected).
  HttpClientBuilder& setProxy(const std::optional<util::Uri>& proxyAddress, const std::vector<std::string>& noProxy);
  // Each source and target must pass `IoUtils::validateRewriteRule`.
  HttpClientBuilder& setRewrites(const std::map<util::Uri, util::Uri>& rewrites);
  // The same for rules given in an order of their own (a request's), which is the order they
  // are checked in: the first rule that fails is the first one given.
  HttpClientBuilder& setRewritesInOrder(const std::vector<std::pair<util::Uri, util::Uri>>& rewrites);
  // URL glob to header name to values; each name and value must pass the header rules.
  HttpClientBuilder& setHeaders(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>& headers);

  std::function<std::shared_ptr<HttpClient>()> doBuild() const;
  std::shared_ptr<HttpClient> buildLazily() const;

  // "Vyl/<version> (<os>; native)"
  static std::string defaultUserAgent();

 private:
  std::string userAgent_;
  std::chrono::milliseconds connectTimeout_{60000};
  std::chrono::milliseconds requestTimeout_{60000};
  std::vector<std::filesystem::path> certificateFiles_;
  std::vector<std::shared_ptr<const std::vector<uint8_t>>> certificateBytes_;
  bool builtInCertificates_ = false;
  std::shared_ptr<const ProxySelector> proxySelector_;
  std::map<util::Uri, util::Uri> rewrites_;
  HeaderRules headers_;
  int testPort_ = -1;
};

}  // namespace vyl::core::http
