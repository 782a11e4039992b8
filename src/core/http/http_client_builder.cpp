// Building the client stack: settings checked when set, the platform client made at the first request.
#include "core/http/http_client_builder.h"

#include "core/http/platform_http_client.h"
#include "core/release.h"
#include "core/util/glob_resolver.h"
#include "core/util/host_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::http {

// Collects HTTP settings in a builder and turns them into a client whose real layers are made at
// the first `send`. The setters check rewrites and headers at once, so bad values fail during
// configuration. `doBuild` packs copies of the settings into a factory, and `buildLazily` wraps it
// in a `LazyHttpClient`. That wrapper runs the factory under a lock, keeps its client or its
// error, and forwards requests to a rewriting client on top of the platform client.
HttpResponse LazyHttpClient::send(const HttpRequest& request, const HttpRequestChecker& checker) {
  return getOrCreateClient()->send(request, checker);
}

std::shared_ptr<HttpClient> LazyHttpClient::getOrCreateClient() {
  // Held while the factory runs, so concurrent first requests wait and share one client. The
  // request itself is sent after the lock is released.
  std::lock_guard lock(lock_);
  // A failed creation is final: later calls rethrow the stored error without running the factory
  // again.
  if (exception_) std::rethrow_exception(exception_);
  if (client_) return client_;
  try {
    client_ = clientFactory_();
  } catch (const std::exception&) {
    exception_ = std::current_exception();
    throw;
  }
  return client_;
}

void LazyHttpClient::close() {
  std::shared_ptr<HttpClient> client;
  {
    std::lock_guard lock(lock_);
    // Copying the pointer lets `close` run outside the lock while keeping the client alive. It
    // stays null if no client was created, and then there is nothing to close.
    client = client_;
  }
  if (client) client->close();
}

HttpClientBuilder::HttpClientBuilder() : userAgent_(defaultUserAgent()) {}

std::string HttpClientBuilder::defaultUserAgent() {
  const Release& release = Release::current();
  return "Vyl/" + release.version.toString() + " (" + release.os + "; " + release.flavor + ")";
}

HttpClientBuilder& HttpClientBuilder::setTestPort(int port) {
  testPort_ = port;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::addCertificates(const std::filesystem::path& file) {
  certificateFiles_.push_back(file);
  return *this;
}

HttpClientBuilder& HttpClientBuilder::addCertificates(std::shared_ptr<const std::vector<uint8_t>> bytes) {
  certificateBytes_.push_back(std::move(bytes));
  return *this;
}

HttpClientBuilder& HttpClientBuilder::addBuiltInCertificates() {
  builtInCertificates_ = true;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::setProxy(const std::optional<util::Uri>& proxyAddress,
                                               const std::vector<std::string>& noProxy) {
  proxySelector_ = std::make_shared<const ProxySelector>(proxyAddress, noProxy);
  return *this;
}

HttpClientBuilder& HttpClientBuilder::setRewrites(const std::map<util::Uri, util::Uri>& rewrites) {
  for (const auto& [source, target] : rewrites) {
    util::IoUtils::validateRewriteRule(source);
    util::IoUtils::validateRewriteRule(target);
  }
  // Assigned only after all rules pass, so a throw leaves the earlier rewrites in place. A second
  // call replaces them rather than adding to them.
  rewrites_ = rewrites;
  return *this;
}

HttpClientBuilder& HttpClientBuilder::setRewritesInOrder(const std::vector<std::pair<util::Uri, util::Uri>>& rewrites) {
  for (const auto& [source, target] : rewrites) {
    util::IoUtils::validateRewriteRule(source);
    util::IoUtils::validateRewriteRule(target);
  }
  // The map keeps the first entry for a repeated source: with A to B followed by A to C, A maps to
  // B.
  rewrites_ = std::map<util::Uri, util::Uri>(rewrites.begin(), rewrites.end());
  return *this;
}

HttpClientBuilder& HttpClientBuilder::setHeaders(
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::vector<std::string>>>>>& headers) {
  HeaderRules rules;
  for (const auto& [glob, names] : headers) {
    std::shared_ptr<const util::GlobPattern> pattern;
    try {
      pattern = util::GlobResolver::toRegexPattern(glob);
    } catch (const util::InvalidGlobPatternException& e) {
      // Reports a malformed glob as an argument error, keeping its message.
      throw util::IllegalArgumentError(e.what());
    }
    for (const auto& [name, values] : names) {
      util::IoUtils::validateHeaderName(name);
      for (const auto& value : values) util::IoUtils::validateHeaderValue(value);
    }
    rules.emplace_back(pattern, names);
  }
  headers_ = std::move(rules);
  return *this;
}

std::function<std::shared_ptr<HttpClient>()> HttpClientBuilder::doBuild() const {
  // Captures by value, so the factory can outlive the builder and ignores later setter calls.
  return [files = certificateFiles_, bytes = certificateBytes_, builtIn = builtInCertificates_,
          connect = connectTimeout_, proxy = proxySelector_, agent = userAgent_, timeout = requestTimeout_,
          port = testPort_, rewrites = rewrites_, headers = headers_]() {
    // The captured list is const inside this lambda, so the built-in certificates are appended to
    // a copy.
    std::vector<std::shared_ptr<const std::vector<uint8_t>>> allBytes = bytes;
    if (builtIn) allBytes.push_back(builtInCaCertificates());
    auto platform = std::make_shared<PlatformHttpClient>(files, allBytes, connect, proxy);
    return std::static_pointer_cast<HttpClient>(
        std::make_shared<RequestRewritingClient>(agent, timeout, port, platform, rewrites, headers));
  };
}

std::shared_ptr<HttpClient> HttpClientBuilder::buildLazily() const { return std::make_shared<LazyHttpClient>(doBuild()); }

}  // namespace vyl::core::http
