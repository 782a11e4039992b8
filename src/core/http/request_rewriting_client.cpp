// Rewriting request URIs, choosing headers, and following redirects by the client's own rules.
#include "core/http/request_rewriting_client.h"

#include <algorithm>

#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/host_errors.h"
#include "core/util/http_utils.h"
#include "core/util/io_errors.h"

namespace vyl::core::http {

using runtime::ErrorMessages;

namespace {
// Only ASCII letters change, whatever the locale, so the bytes of UTF-8 text pass through
// untouched.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}
std::optional<std::string> lowerOpt(const std::optional<std::string>& s) {
  return s ? std::optional<std::string>(lower(*s)) : std::nullopt;
}
bool startsWith(const std::optional<std::string>& s, const std::optional<std::string>& prefix) {
  return s && prefix && s->starts_with(*prefix);
}
}  // namespace

// Only scheme and host are lower-cased; path, query and fragment keep their case and are compared
// exactly. Request URIs go through here too before they are made relative to a rule's source, so
// both sides have the same form.
util::Uri normalizeRewrite(const util::Uri& uri) {
  if (!uri.host())
    throw HttpClientException("Rewrite rule `" + uri.toString() + "` has no host, so it cannot be applied.");
  try {
    return util::Uri::fromComponents(lowerOpt(uri.scheme()), uri.userInfo(), lowerOpt(uri.host()), uri.port(), uri.path(),
                                     uri.query(), uri.fragment());
  } catch (const util::UriSyntaxException&) {
    throw runtime::VmExceptionBuilder().unreachableCode().build();
  }
}

// The port is not compared. The rule's last component present may be a prefix of the request's,
// while those before it must be equal.
bool matchesRewriteRule(const util::Uri& uri, const util::Uri& rule) {
  if (lowerOpt(uri.scheme()) != lowerOpt(rule.scheme())) return false;
  if (uri.userInfo() != rule.userInfo()) return false;
  if (lowerOpt(uri.host()) != lowerOpt(rule.host())) return false;
  auto path = uri.path(), rulePath = rule.path();
  if (path != rulePath) return path && rulePath && !rule.rawQuery() && !rule.rawFragment() && path->starts_with(*rulePath);
  auto query = uri.query(), ruleQuery = rule.query();
  // The same one component further on: a rule ending in "?a=" covers "?a=1", unless it also has a
  // fragment.
  if (query != ruleQuery) return query && ruleQuery && !rule.rawFragment() && query->starts_with(*ruleQuery);
  auto fragment = uri.fragment(), ruleFragment = rule.fragment();
  if (!fragment || !ruleFragment) return !fragment && !ruleFragment;
  return startsWith(fragment, ruleFragment);
}

RequestRewritingClient::RequestRewritingClient(std::string userAgent, std::chrono::milliseconds requestTimeout, int testPort,
                                               std::shared_ptr<HttpClient> delegate,
                                               const std::map<util::Uri, util::Uri>& rewrites, HeaderRules headers)
    : userAgent_(std::move(userAgent)),
      requestTimeout_(requestTimeout),
      delegate_(std::move(delegate)),
      headers_(std::move(headers)),
      testPort_(testPort) {
  for (const auto& [source, target] : rewrites) rewriteRules_.emplace_back(normalizeRewrite(source), normalizeRewrite(target));
  // The longest source comes first, so the first match found is the most specific one. Sources of
  // equal length keep the map's order.
  std::stable_sort(rewriteRules_.begin(), rewriteRules_.end(),
                   [](const auto& a, const auto& b) { return a.first.toString().size() > b.first.toString().size(); });
}

// The result points into `rewriteRules_` and is null when no rule matches.
const std::pair<util::Uri, util::Uri>* RequestRewritingClient::findRewrite(const util::Uri& uri) const {
  for (const auto& rule : rewriteRules_)
    if (matchesRewriteRule(uri, rule.first)) return &rule;
  return nullptr;
}

util::Uri RequestRewritingClient::rewriteUri(const util::Uri& uri) const { return rewriteUri(uri, nullptr); }

util::Uri RequestRewritingClient::rewriteUri(const util::Uri& uri, bool* rewritten) const {
  util::Uri result = uri;
  bool changed = false;
  if (const auto* rule = findRewrite(uri)) {
    result = rule->second.resolve(rule->first.relativize(normalizeRewrite(uri)));
    changed = true;
  }
  // Port 0 is replaced by the test port. This runs after the rule, so a target written with port 0
  // gets it as well.
  if (testPort_ != -1 && result.port() == 0) {
    result = util::HttpUtils::setPort(result, testPort_);
    changed = true;
  }
  if (rewritten) *rewritten = changed;
  return result;
}

// The globs see the URI they are given, which `doSend` has already rewritten. All matching globs
// contribute, and a header with several values yields one pair for each.
std::vector<std::pair<std::string, std::string>> RequestRewritingClient::getHeaders(const util::Uri& uri) const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [pattern, names] : headers_) {
    if (!pattern->matches(uri.toString())) continue;
    for (const auto& [name, values] : names)
      for (const auto& value : values) out.emplace_back(name, value);
  }
  return out;
}

HttpRequest RequestRewritingClient::rewriteRequest(const HttpRequest& request, const util::Uri& uri) const {
  HttpRequest r;
  r.uri = uri;
  r.expectContinue = request.expectContinue;
  r.timeout = request.timeout ? request.timeout : std::optional(requestTimeout_);
  r.version = request.version ? request.version : std::optional(HttpVersion::Http2);
  auto incoming = request.headers;
  // Sorting by lower-cased name brings repeated headers together; the stable sort keeps their
  // values in the order given.
  std::stable_sort(incoming.begin(), incoming.end(), [](const auto& a, const auto& b) { return lower(a.first) < lower(b.first); });
  auto configured = getHeaders(uri);
  bool configuredAgent = std::any_of(configured.begin(), configured.end(), [](const auto& h) { return lower(h.first) == "user-agent"; });
  // The request's own User-Agent is kept only if a header rule also sets one; otherwise it is
  // dropped and the client's own is added below.
  for (auto& h : incoming)
    if (configuredAgent || lower(h.first) != "user-agent") r.headers.push_back(h);
  for (auto& h : configured) r.headers.push_back(h);
  if (!configuredAgent) r.headers.emplace_back("User-Agent", userAgent_);
  if (request.body) {
    r.method = request.method;
    r.body = request.body;
  } else if (request.method == "GET" || request.method == "DELETE") {
    r.method = request.method;
  } else {
    r.method = request.method;
    // Methods other than GET and DELETE get a body that is present but empty, which
    // `PlatformHttpClient` hands to libcurl as a body of zero length.
    r.body = std::vector<uint8_t>{};
  }
  return r;
}

HttpResponse RequestRewritingClient::send(const HttpRequest& request, const HttpRequestChecker& checker) {
  if (closed_.load())
    throw util::IllegalStateError("Cannot send request " + request.toString() + " because this client has already been closed.");
  try {
    return doSend(request, checker);
  } catch (const util::IoError& e) {
    // A rule that applied is named even when the URI it gives reads like the request's (a
    // source that matched on another port leaves the request at its normalised URI).
    bool applied = false;
    util::Uri rewritten = rewriteUri(request.uri, &applied);
    if (!applied) throw;
    // The new error is a plain IoError, whatever subclass was caught; the original travels along
    // as the exception pointer. The URI named is that of the first hop, even if a later redirect
    // failed.
    throw util::IoError(std::string(e.what()) + " (request was rewritten: " + request.uri.toString() + " -> " +
                            rewritten.toString() + ")",
                        std::current_exception());
  }
}

HttpResponse RequestRewritingClient::doSend(const HttpRequest& request, const HttpRequestChecker& checker) {
  util::Uri current = rewriteUri(request.uri);
  for (int redirects = 0;; ++redirects) {
    // Each hop starts again from the caller's request, so headers chosen for one URI do not carry
    // over to the next.
    HttpRequest hop = rewriteRequest(request, current);
    // The check sees the rewritten URI and runs before every hop, so a redirect target is checked
    // just like the first address.
    checker(current);
    HttpResponse response = delegate_->send(hop, checker);
    int status = response.statusCode;
    // Other 3xx answers, such as 304, go back to the caller as they are.
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308) return response;
    // `redirects` counts those already followed, so exactly `kMaxRedirects` are followed and the
    // next one fails.
    if (redirects >= kMaxRedirects)
      throw HttpClientException(ErrorMessages::create("httpTooManyRedirects", {kMaxRedirects}));
    auto location = response.firstHeader("Location");
    if (!location) throw HttpClientException(ErrorMessages::create("httpRedirectNoLocation", {current.toString()}));
    util::Uri target;
    try {
      target = current.resolve(util::Uri::parse(*location));
    } catch (const util::UriSyntaxException&) {
      throw HttpClientException(ErrorMessages::create("httpRedirectInvalidUri", {current.toString(), *location}));
    }
    // This compares the target as the server named it, before any rewrite rule is applied to it.
    if (current.hasScheme("https") && target.hasScheme("http"))
      throw HttpClientException(ErrorMessages::create("httpRedirectCannotDowngrade", {current.toString(), target.toString()}));
    current = rewriteUri(target);
  }
}

void RequestRewritingClient::close() {
  // The exchange lets only the first of several calls, even concurrent ones, reach the delegate.
  if (!closed_.exchange(true)) delegate_->close();
}

}  // namespace vyl::core::http
