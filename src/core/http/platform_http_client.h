// `PlatformHttpClient`: libcurl with the configured TLS trust, connect time-out and proxy selector; redirects off.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/http/http_client.h"
#include "core/http/proxy_selector.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::http {

// A refused or failed connection ("errorConnectingToHost").
class HttpConnectError : public util::IoError {
 public:
  using util::IoError::IoError;
};
// A failed TLS handshake ("errorSslHandshake").
class TlsHandshakeError : public util::IoError {
 public:
  using util::IoError::IoError;
};
// Another TLS failure; the message is the root reason.
class TlsError : public util::IoError {
 public:
  using util::IoError::IoError;
};

class PlatformHttpClient final : public HttpClient {
 public:
  // Reads and parses the certificates (PEM or DER): with none, the system's CA certificates are
  // trusted; with any, only those. Certificate failures are HttpClientException. A response body
  // longer than `maxBodyBytes` (by default, longer than any value) fails the request.
  PlatformHttpClient(const std::vector<std::filesystem::path>& certificateFiles,
                     const std::vector<std::shared_ptr<const std::vector<uint8_t>>>& certificateBytes,
                     std::chrono::milliseconds connectTimeout, std::shared_ptr<const ProxySelector> proxySelector,
                     size_t maxBodyBytes = util::IoUtils::MAX_READ_BYTES);
  ~PlatformHttpClient() override;

  HttpResponse send(const HttpRequest& request, const HttpRequestChecker& checker) override;
  void close() override {}

  struct TrustStore;

 private:
  std::shared_ptr<TrustStore> trust_;
  std::chrono::milliseconds connectTimeout_;
  std::shared_ptr<const ProxySelector> proxySelector_;
  size_t maxBodyBytes_;
};

// The certificate bundle built into the program (the build machine's CA certificates, as PEM).
std::shared_ptr<const std::vector<uint8_t>> builtInCaCertificates();

}  // namespace vyl::core::http
