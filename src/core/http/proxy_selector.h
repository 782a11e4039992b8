// `ProxySelector` and `NoProxyRule`: which proxy, if any, a request goes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/uri.h"

namespace vyl::core::http {

// One no-proxy rule: "*", an IPv4 or IPv6 address with an optional prefix length, or a host
// name (with or without a leading "."), each with an optional port (0 means any).
class NoProxyRule {
 public:
  // A text that fits no form throws std::runtime_error "Failed to parse hostname in no-proxy rule: ".
  explicit NoProxyRule(const std::string& text);
  bool matches(const util::Uri& uri) const;

 private:
  bool hostMatches(const util::Uri& uri) const;
  bool ipV4Matches(const std::string& host) const;
  bool ipV6Matches(const std::string& host) const;

  std::optional<uint32_t> ipv4_;
  std::optional<uint32_t> ipv4Mask_;
  std::optional<unsigned __int128> ipv6_;
  std::optional<unsigned __int128> ipv6Mask_;
  std::optional<std::string> hostname_;
  int port_ = 0;
  bool allHostsMatch_ = false;
};

// The proxy choice for one request.
struct ProxyChoice {
  enum class Kind { Direct, Proxy, System } kind = Kind::Direct;
  std::string host;  // for Proxy
  int port = 0;
};

class ProxySelector {
 public:
  // Without an address, requests not exempted follow the system's proxy settings. A malformed
  // address is std::invalid_argument "malformedProxyAddress".
  ProxySelector(const std::optional<util::Uri>& proxyAddress, const std::vector<std::string>& noProxy);
  ProxyChoice select(const util::Uri& uri) const;

 private:
  std::optional<ProxyChoice> myProxy_;
  std::vector<NoProxyRule> noProxyRules_;
};

}  // namespace vyl::core::http
