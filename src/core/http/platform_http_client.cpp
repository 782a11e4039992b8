// Sending requests with libcurl (loaded on first use), TLS trust from PEM or DER certificates, and the mapping of transport errors.
#include "core/http/platform_http_client.h"

#include <fstream>

#include "core/http/curl_library.h"
#include "core/runtime/cancellation.h"
#include "core/runtime/error_messages.h"
#include "core/util/io_utils.h"
#include "core/util/openssl_library.h"

namespace vyl::core::http {

using runtime::ErrorMessages;
using util::CryptoLibrary;

namespace {
// Certificates only exist once libcrypto is loaded, so where they are freed this cannot throw.
const CryptoLibrary& crypto() { return CryptoLibrary::get(); }
}  // namespace

struct PlatformHttpClient::TrustStore {
  std::vector<X509*> certificates;  // empty: the system's default trust
  ~TrustStore() {
    for (X509* c : certificates) crypto().X509_free(c);
  }
};

namespace {

// The header line handed to libcurl. Header values hold characters up to U+00FF, which go on the
// wire as one octet each (ISO 8859-1), not in their UTF-8 form. libcurl takes "Name:" with
// nothing after the colon as "do not send this header", so an empty value is written in its
// "Name;" form, which sends the header with an empty value.
std::string headerLine(const std::string& name, const std::string& value) {
  std::string line = name;
  if (value.find_first_not_of(" \t") == std::string::npos) return line += ';';
  line += ": ";
  for (size_t i = 0; i < value.size(); ++i) {
    auto c = static_cast<unsigned char>(value[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < value.size() && (static_cast<unsigned char>(value[i + 1]) & 0xC0) == 0x80) {
      line += static_cast<char>(((c & 0x1F) << 6) | (static_cast<unsigned char>(value[++i]) & 0x3F));
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

std::string openSslReason() {
  unsigned long e = crypto().ERR_peek_last_error();
  crypto().ERR_clear_error();
  if (e == 0) return "(unknown reason)";
  char buffer[256];
  crypto().ERR_error_string_n(e, buffer, sizeof buffer);
  return buffer;
}

// Every certificate of a PEM or DER source; text between PEM blocks is ignored.
std::vector<X509*> collectCertificates(const std::vector<uint8_t>& bytes, const std::string& name) {
  std::vector<X509*> out;
  auto fail = [&](const std::string& reason) {
    for (X509* c : out) crypto().X509_free(c);
    throw HttpClientException(ErrorMessages::create("cannotParseCertFile", {name, reason}));
  };
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.find("-----BEGIN") != std::string_view::npos) {
    BIO* bio = crypto().BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    for (;;) {
      X509* cert = crypto().PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      if (!cert) {
        unsigned long e = crypto().ERR_peek_last_error();
        if (ERR_GET_REASON(e) == PEM_R_NO_START_LINE) {
          crypto().ERR_clear_error();
          break;
        }
        crypto().BIO_free(bio);
        fail(openSslReason());
      }
      out.push_back(cert);
    }
    crypto().BIO_free(bio);
  } else if (!bytes.empty()) {
    const unsigned char* p = bytes.data();
    const unsigned char* end = p + bytes.size();
    while (p < end) {
      X509* cert = crypto().d2i_X509(nullptr, &p, static_cast<long>(end - p));
      if (!cert) fail(openSslReason());
      out.push_back(cert);
    }
  }
  if (out.empty()) throw HttpClientException(ErrorMessages::create("emptyCertFile", {name}));
  return out;
}

CURLcode installTrust(CURL*, void* sslCtx, void* userData) {
  auto* trust = static_cast<PlatformHttpClient::TrustStore*>(userData);
  try {  // called from inside libcurl: nothing may be thrown through it
    const util::TlsLibrary& tls = util::TlsLibrary::get();
    X509_STORE* store = crypto().X509_STORE_new();
    for (X509* c : trust->certificates) crypto().X509_STORE_add_cert(store, c);
    tls.SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslCtx), store);  // only the configured certificates
  } catch (...) {
    return CURLE_SSL_CERTPROBLEM;
  }
  return CURLE_OK;
}

struct Received {
  HttpResponse response;
  bool inFinalHeaders = false;
  size_t maxBodyBytes = 0;
  bool tooLarge = false;
};

size_t onHeader(char* data, size_t size, size_t count, void* userData) {
  auto* r = static_cast<Received*>(userData);
  std::string line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.starts_with("HTTP/")) {
    r->response.headers.clear();  // a new response (after an interim one)
    return size * count;
  }
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    // The blanks around a field value are not part of it, on either side.
    std::string value = line.substr(colon + 1);
    size_t start = value.find_first_not_of(" \t");
    value = start == std::string::npos ? "" : value.substr(start, value.find_last_not_of(" \t") + 1 - start);
    r->response.headers.emplace_back(line.substr(0, colon), value);
  }
  return size * count;
}

// libcurl calls this about once a second while a transfer waits, and more often while data flows;
// a non-zero answer ends the transfer. So the evaluation's time-out (or a closed evaluator) ends a
// request that a server never answers, as it ends the evaluation's other waits, instead of the
// evaluation hanging on until the request's own time-out.
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return runtime::Cancellation::requested() ? 1 : 0; }

// A body longer than any value can hold (a server that never stops sending) ends the transfer
// before it exhausts the memory: answering less than was given makes libcurl stop.
size_t onBody(char* data, size_t size, size_t count, void* userData) {
  auto* r = static_cast<Received*>(userData);
  if (size * count > r->maxBodyBytes - r->response.body.size()) {
    r->tooLarge = true;
    return 0;
  }
  r->response.body.insert(r->response.body.end(), data, data + size * count);
  return size * count;
}

}  // namespace

PlatformHttpClient::PlatformHttpClient(const std::vector<std::filesystem::path>& certificateFiles,
                                       const std::vector<std::shared_ptr<const std::vector<uint8_t>>>& certificateBytes,
                                       std::chrono::milliseconds connectTimeout,
                                       std::shared_ptr<const ProxySelector> proxySelector, size_t maxBodyBytes)
    : trust_(std::make_shared<TrustStore>()),
      connectTimeout_(connectTimeout),
      proxySelector_(std::move(proxySelector)),
      maxBodyBytes_(maxBodyBytes) {
  auto add = [&](const std::vector<uint8_t>& bytes, const std::string& name) {
    auto certs = collectCertificates(bytes, name);
    trust_->certificates.insert(trust_->certificates.end(), certs.begin(), certs.end());
  };
  for (const auto& file : certificateFiles) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec))
      throw HttpClientException(ErrorMessages::create("cannotFindCertFile", {file.string()}));
    std::vector<uint8_t> bytes;
    try {
      bytes = util::IoUtils::readFile(file);
    } catch (const std::exception& e) {
      std::string reason = *e.what() ? e.what() : "(unknown reason)";
      throw HttpClientException(ErrorMessages::create("cannotReadCertFile", {file.string(), reason}));
    }
    add(bytes, file.string());
  }
  for (const auto& bytes : certificateBytes) add(*bytes, "<unavailable>");
}

PlatformHttpClient::~PlatformHttpClient() = default;

HttpResponse PlatformHttpClient::send(const HttpRequest& request, const HttpRequestChecker&) {
  // libcurl takes "http:/h/x" and "http:///h/x" for "http://h/x", so a URI that names no host
  // would reach the host that its path begins with. Such a URI names no server at all.
  if (!request.uri.host() && !request.uri.rawAuthority())
    throw util::IoError("Cannot make request `" + request.method + " " + request.uri.toString() +
                        "` because its URI has no host.");
  const CurlLibrary& lib = CurlLibrary::get();
  CURL* curl = lib.easy_init();
  if (!curl) throw util::IoError("Cannot create an HTTP connection.");
  Received received;
  received.response.uri = request.uri;
  received.maxBodyBytes = maxBodyBytes_;
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = lib.slist_append(headers, headerLine(name, value).c_str());
  if (!request.expectContinue) headers = lib.slist_append(headers, "Expect:");

  std::string url = request.uri.toAsciiString();
  lib.easy_setopt(curl, CURLOPT_URL, url.c_str());
  lib.easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout_.count()));
  if (request.timeout) lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout->count()));
  lib.easy_setopt(curl, CURLOPT_HTTP_VERSION,
                   request.version == HttpVersion::Http1_1 ? CURL_HTTP_VERSION_1_1 : CURL_HTTP_VERSION_2TLS);
  lib.easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
  lib.easy_setopt(curl, CURLOPT_HEADERDATA, &received);
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  lib.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  lib.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  lib.easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!trust_->certificates.empty()) {
    lib.easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    lib.easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    lib.easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, installTrust);
    lib.easy_setopt(curl, CURLOPT_SSL_CTX_DATA, trust_.get());
  }
  if (request.method == "GET" && !request.body) {
    lib.easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  } else {
    lib.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    if (request.body) {
      lib.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
      lib.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    }
  }
  // The proxy is chosen here for every request, so nothing of one client reaches another.
  ProxyChoice proxy = proxySelector_ ? proxySelector_->select(request.uri) : ProxyChoice{ProxyChoice::Kind::System, {}, 0};
  std::string proxyText;
  if (proxy.kind == ProxyChoice::Kind::System) {
    if (auto system = util::IoUtils::getSystemProxy()) proxy = ProxyChoice{ProxyChoice::Kind::Proxy, system->first, system->second};
  }
  if (proxy.kind == ProxyChoice::Kind::Direct) {
    lib.easy_setopt(curl, CURLOPT_PROXY, "");
  } else if (proxy.kind == ProxyChoice::Kind::Proxy) {
    proxyText = "http://" + proxy.host + ":" + std::to_string(proxy.port);
    lib.easy_setopt(curl, CURLOPT_PROXY, proxyText.c_str());
    lib.easy_setopt(curl, CURLOPT_NOPROXY, "");
  }

  CURLcode code = lib.easy_perform(curl);
  long status = 0;
  lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  lib.slist_free_all(headers);
  lib.easy_cleanup(curl);
  std::string host = request.uri.host().value_or("");
  std::string reason = errorBuffer[0] ? errorBuffer : lib.easy_strerror(code);
  switch (code) {
    case CURLE_OK:
      break;
    case CURLE_ABORTED_BY_CALLBACK:
      throw runtime::VmCancelledException{};
    case CURLE_WRITE_ERROR:
      if (!received.tooLarge) throw util::IoError(reason);
      throw util::IoError("The response to `" + request.method + " " + request.uri.toString() + "` is longer than " +
                          std::to_string(maxBodyBytes_) + " bytes.");
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_PROXY:
      throw HttpConnectError(ErrorMessages::create("errorConnectingToHost", {host}));
    case CURLE_COULDNT_RESOLVE_HOST:
      // The resolver's own words name the host and say what failed ("Could not resolve host:
      // …"); the bare host name alone read like no error at all.
      throw util::IoError(reason);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      throw TlsHandshakeError(ErrorMessages::create("errorSslHandshake", {host, reason}));
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
      throw TlsError(reason);
    case CURLE_OPERATION_TIMEDOUT:
      throw util::IoError("request timed out");
    default:
      throw util::IoError(reason);
  }
  received.response.statusCode = static_cast<int>(status);
  return std::move(received.response);
}

}  // namespace vyl::core::http
