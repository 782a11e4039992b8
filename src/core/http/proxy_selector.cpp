// Proxy selection and the parsing and matching of no-proxy rules.
#include "core/http/proxy_selector.h"

#include <arpa/inet.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

#include "core/runtime/error_messages.h"
#include "core/util/host_errors.h"

namespace vyl::core::http {

namespace {

// The rule forms, with "[0-9]" where a digit is meant: the engine's "\d" would also take the
// digits of other scripts, which no address, prefix length or port is written in.
const char* const kIpv4Rule =
    "^(?<host>[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})(?:/(?<cidr>[0-9]{1,3}))?(?::(?<port>[0-9]{1,5}))?$";
// The host alternatives cover eight full groups, each place where "::" can stand, a link-local
// address with a zone, and forms that end in an IPv4 address. A port is told apart from the
// address by the brackets: "[::1]:8080" gives host "::1" and port 8080, while "::1:8080" is read
// as one address whose last group is 8080.
const char* const kIpv6Rule =
    "^(?<open>\\[)?(?<host>(?:[0-9a-fA-F]{1,4}:){7}[0-9a-fA-F]{1,4}|(?:[0-9a-fA-F]{1,4}:){1,7}:|(?:[0-9a-fA-F]{1,4}:){1,6}:"
    "[0-9a-fA-F]{1,4}|(?:[0-9a-fA-F]{1,4}:){1,5}(?::[0-9a-fA-F]{1,4}){1,2}|(?:[0-9a-fA-F]{1,4}:){1,4}(?::[0-9a-fA-F]{1,4}){1,3}|"
    "(?:[0-9a-fA-F]{1,4}:){1,3}(?::[0-9a-fA-F]{1,4}){1,4}|(?:[0-9a-fA-F]{1,4}:){1,2}(?::[0-9a-fA-F]{1,4}){1,5}|[0-9a-fA-F]{1,4}:"
    "(?::[0-9a-fA-F]{1,4}){1,6}|:(?:(?::[0-9a-fA-F]{1,4}){1,7}|:)|fe80:(?::[0-9a-fA-F]{0,4}){0,4}%[0-9a-zA-Z]+|::(?:ffff(:0{1,4})?:)?"
    "(?:(?:25[0-5]|(2[0-4]|1?[0-9])?[0-9])\\.){3}(?:25[0-5]|(?:2[0-4]|1?[0-9])?[0-9])|(?:[0-9a-fA-F]{1,4}:){1,4}:(?:(?:25[0-5]|"
    "(?:2[0-4]|1?[0-9])?[0-9])\\.){3}(?:25[0-5]|(?:2[0-4]|1?[0-9])?[0-9]))(?:/(?<cidr>[0-9]{1,3}))?(?<close>])?(?::(?<port>[0-9]{1,5}))?$";
// The leading "." stays outside the host group, so ".example.com:8080" and "example.com:8080" both
// give host "example.com" and port 8080.
const char* const kHostRule = "^\\.?(?<host>[^:]+)(?::(?<port>[0-9]{1,5}))?$";
const char* const kIpv4Host = "^(?<host>[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3})$";

// A compiled pattern shared by all rules.
const icu::RegexPattern& pattern(const char* regex) {
  // `text` is compared by address, not by content, so callers must pass one of the constants above
  // and not an equal string.
  struct Entry {
    const char* text;
    std::unique_ptr<icu::RegexPattern> compiled;
  };
  static Entry entries[] = {{kIpv4Rule, nullptr}, {kIpv6Rule, nullptr}, {kHostRule, nullptr}, {kIpv4Host, nullptr}};
  // The initialiser of a local static runs once even when several threads arrive together, so the
  // patterns are compiled before any lookup and only read afterwards. If it throws, the next call
  // tries again.
  static const bool compiled = [] {
    for (auto& e : entries) {
      UErrorCode status = U_ZERO_ERROR;
      UParseError pe;
      e.compiled.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(e.text), 0, pe, status));
      if (U_FAILURE(status)) throw std::logic_error("no-proxy pattern does not compile");
    }
    return true;
  }();
  (void)compiled;
  for (auto& e : entries)
    if (e.text == regex) return *e.compiled;
  throw std::logic_error("unknown no-proxy pattern");
}

// The named groups of a full match, or nothing.
struct Match {
  // Held by pointer so that moving a `Match` leaves the string at the address the matcher refers
  // to.
  std::unique_ptr<icu::UnicodeString> input;  // the matcher reads it, so it lives as long
  std::unique_ptr<icu::RegexMatcher> matcher;
  // A group that took no part in the match has start -1 and gives nothing, which is how an absent
  // port or prefix length is told from a present one.
  std::optional<std::string> group(const char* name) const {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = matcher->pattern().groupNumberFromName(icu::UnicodeString::fromUTF8(name), status);
    if (U_FAILURE(status)) return std::nullopt;
    if (matcher->start(n, status) < 0 || U_FAILURE(status)) return std::nullopt;
    std::string out;
    matcher->group(n, status).toUTF8String(out);
    return out;
  }
};

std::optional<Match> fullMatch(const char* regex, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  Match m;
  m.input = std::make_unique<icu::UnicodeString>(icu::UnicodeString::fromUTF8(text));
  m.matcher.reset(pattern(regex).matcher(*m.input, status));
  if (U_FAILURE(status) || !m.matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
  return m;
}

uint32_t parseIpv4(const std::string& text) {
  in_addr address{};
  if (inet_pton(AF_INET, text.c_str(), &address) != 1)
    throw std::runtime_error("Received unexpected UnknownHostException during parsing IPV4 literal");
  return ntohl(address.s_addr);
}

unsigned __int128 parseIpv6(const std::string& text) {
  std::string literal = text.substr(0, text.find('%'));  // a zone suffix names no other address
  in6_addr address{};
  if (inet_pton(AF_INET6, literal.c_str(), &address) != 1)
    throw std::runtime_error("Received unexpected UnknownHostException during parsing IPV6 literal");
  unsigned __int128 value = 0;
  // The bytes come in network order, so the first one ends up in the top eight bits, as the prefix
  // mask expects.
  for (uint8_t b : address.s6_addr) value = (value << 8) | b;
  return value;
}

bool endsWithIgnoreCase(const std::string& s, const std::string& suffix) {
  if (suffix.size() > s.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i) {
    char a = s[s.size() - suffix.size() + i], b = suffix[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b))) return false;
  }
  return true;
}

}  // namespace

NoProxyRule::NoProxyRule(const std::string& text) {
  if (text == "*") {
    allHostsMatch_ = true;
    return;
  }
  if (auto m = fullMatch(kIpv4Rule, text)) {
    ipv4_ = parseIpv4(*m->group("host"));
    if (auto cidr = m->group("cidr")) {
      int length = std::stoi(*cidr);
      if (length > 32) {
        hostname_ = text;
        return;
      }
      // For "/8" the shift is 24 and the mask 0xFF000000. The shift is done in 64 bits and the
      // cast drops what moved past bit 31.
      ipv4Mask_ = length == 0 ? 0u : static_cast<uint32_t>(0xFFFFFFFFull << (32 - length));
    }
    if (auto port = m->group("port")) port_ = std::stoi(*port);
    return;
  }
  if (auto m = fullMatch(kIpv6Rule, text)) {
    ipv6_ = parseIpv6(*m->group("host"));
    if (auto cidr = m->group("cidr")) {
      int length = std::stoi(*cidr);
      if (length > 128) {
        hostname_ = text;
        return;
      }
      unsigned __int128 all = ~static_cast<unsigned __int128>(0);
      // Length 0 is handled apart because shifting a 128-bit value by 128 is undefined; its mask
      // of zero matches every IPv6 address.
      ipv6Mask_ = length == 0 ? static_cast<unsigned __int128>(0) : all << (128 - length);
    }
    if (auto port = m->group("port")) port_ = std::stoi(*port);
    return;
  }
  if (auto m = fullMatch(kHostRule, text)) {
    hostname_ = m->group("host");
    if (auto port = m->group("port")) port_ = std::stoi(*port);
    return;
  }
  throw std::runtime_error("Failed to parse hostname in no-proxy rule: " + text);
}

bool NoProxyRule::matches(const util::Uri& uri) const {
  if (allHostsMatch_) return true;
  if (!hostMatches(uri)) return false;
  if (port_ == 0) return true;
  int port = uri.port();
  if (port == -1) {
    const auto& scheme = uri.scheme();
    port = scheme == "http" ? 80 : scheme == "https" ? 443 : -1;
  }
  return port == port_;
}

bool NoProxyRule::hostMatches(const util::Uri& uri) const {
  if (allHostsMatch_) return true;
  const auto& host = uri.host();
  if (!host) return false;
  if (hostname_ && host->size() == hostname_->size() && endsWithIgnoreCase(*host, *hostname_)) return true;
  // The added "." keeps the match on a label boundary: "example.com" covers "api.example.com" but
  // not "badexample.com".
  if (hostname_ && endsWithIgnoreCase(*host, "." + *hostname_)) return true;
  return ipV6Matches(*host) || ipV4Matches(*host);
}

bool NoProxyRule::ipV4Matches(const std::string& host) const {
  if (!ipv4_ || !fullMatch(kIpv4Host, host)) return false;
  uint32_t address;
  try {
    address = parseIpv4(host);
  } catch (const std::runtime_error&) {
    return false;
  }
  if (address == *ipv4_) return true;
  if (!ipv4Mask_) return false;
  return (address & *ipv4Mask_) == (*ipv4_ & *ipv4Mask_);
}

bool NoProxyRule::ipV6Matches(const std::string& host) const {
  if (!ipv6_ || host.size() < 2 || !(host.starts_with("[") || host.ends_with("]"))) return false;
  unsigned __int128 address;
  try {
    // The first and last characters are cut off, so "[::1]" is parsed as "::1".
    address = parseIpv6(host.substr(1, host.size() - 2));
  } catch (const std::runtime_error&) {
    return false;
  }
  if (address == *ipv6_) return true;
  if (!ipv6Mask_) return false;
  return (address & *ipv6Mask_) == (*ipv6_ & *ipv6Mask_);
}

ProxySelector::ProxySelector(const std::optional<util::Uri>& proxyAddress, const std::vector<std::string>& noProxy) {
  // The rules are parsed before the address is looked at, so they also hold without a configured
  // proxy, and a bad rule is reported ahead of a bad address.
  for (const auto& text : noProxy) noProxyRules_.emplace_back(text);
  if (!proxyAddress) return;
  const util::Uri& a = *proxyAddress;
  if (!a.hasScheme("http") || !a.host() || a.path().value_or("") != "" || a.rawUserInfo())
    throw util::IllegalArgumentError(runtime::ErrorMessages::create("malformedProxyAddress", {a.toString()}));
  myProxy_ = ProxyChoice{ProxyChoice::Kind::Proxy, *a.host(), a.port() == -1 ? 80 : a.port()};
}

ProxyChoice ProxySelector::select(const util::Uri& uri) const {
  // Exemptions come first, so an exempted request goes direct even where the system's proxy would
  // otherwise be used.
  for (const auto& rule : noProxyRules_)
    if (rule.matches(uri)) return ProxyChoice{ProxyChoice::Kind::Direct, {}, 0};
  if (!myProxy_) return ProxyChoice{ProxyChoice::Kind::System, {}, 0};
  return *myProxy_;
}

}  // namespace vyl::core::http
