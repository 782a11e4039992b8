// Text forms and equality of the server's records and of the create request's settings records.
#include "server/server_messages.h"

#include <algorithm>
#include <cctype>

namespace vyl::server {

namespace {

// These texts go to the debug log and into protocol errors, where a credential must never
// appear in the clear; the messages on the wire keep every value.
constexpr const char* kRedacted = "***";

// Counts a word found anywhere in the name, so "key" matches both "x-api-key" and "keystore". The
// caller must pass the name in lower case, as the words are compared as they stand.
bool nameContains(const std::string& lowerName, std::initializer_list<const char*> words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const char* w) { return lowerName.find(w) != std::string::npos; });
}

// A header or property whose name says that its value is a credential.
bool isSecretName(std::string name) {
  // Works on the by-value copy, so the caller's name keeps its case. The lambda takes unsigned
  // char because std::tolower is undefined for negative values, which a plain char holding a
  // non-ASCII byte can be.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  // The two cookie names must match as a whole, so "cookie-policy" stays visible, while the listed
  // words match anywhere in the name.
  return name == "cookie" || name == "set-cookie" ||
         nameContains(name, {"auth", "token", "secret", "password", "passwd", "credential", "key", "session"});
}

// The URI with the password of its user information (the text after the first ':') hidden.
std::string redactedUri(const core::util::Uri& uri) {
  std::string text = uri.toString();
  // The raw form is needed because the text is searched below for exactly these characters.
  const std::optional<std::string>& userInfo = uri.rawUserInfo();
  if (!userInfo) return text;
  size_t colon = userInfo->find(':');
  if (colon == std::string::npos) return text;
  // Searching with the "//" in front and the "@" behind pins the match to the authority; the bare
  // user information could also occur in the path or query.
  size_t at = text.find("//" + *userInfo + "@");
  if (at == std::string::npos) return text;
  return text.replace(at + 2 + colon + 1, userInfo->size() - colon - 1, kRedacted);
}

// Items are neither quoted nor escaped, so one item "a, b" and two items "a" and "b" both read
// "[a, b]". The text is for reading and cannot be parsed back.
std::string list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + items[i];
  return out + "]";
}

// Shows an unset value as "null" and calls `show` only when there is a value, so the callbacks may
// use their argument without a check.
template <class T, class F>
std::string optionalOf(const std::optional<T>& value, F show) {
  return value ? show(*value) : "null";
}

// Keeps an unset list ("null") apart from an empty one ("[]").
std::string optionalList(const std::optional<std::vector<std::string>>& items) {
  return optionalOf(items, [](const auto& v) { return list(v); });
}

// The names and values of a map, each value hidden when `isSecret(name)`.
template <class IsSecret>
std::string stringMap(const std::optional<std::map<std::string, std::string>>& m, IsSecret isSecret) {
  return optionalOf(m, [&](const auto& v) {
    std::string out = "{";
    // Entries come out sorted by name, because that is the iteration order of std::map, whatever
    // order they were inserted in.
    bool first = true;
    for (const auto& [k, x] : v) {
      out += (first ? "" : ", ") + k + "=" + (isSecret(k) ? std::string(kRedacted) : x);
      first = false;
    }
    return out + "}";
  });
}

// Serves both the module and the resource reader specs; the element type only has to offer
// toString().
template <class Spec>
std::string specs(const std::optional<std::vector<Spec>>& s) {
  return optionalOf(s, [](const auto& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i].toString();
    return out + "]";
  });
}

// Each reader is written by externalReaderText, so credentials in its arguments are hidden here as
// well.
std::string readers(const std::optional<std::map<std::string, ExternalReader>>& m) {
  return optionalOf(m, [](const auto& v) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, r] : v) {
      out += (first ? "" : ", ") + k + "=" + externalReaderText(r);
      first = false;
    }
    return out + "}";
  });
}

std::string uriText(const std::optional<core::util::Uri>& u) {
  return optionalOf(u, [](const auto& v) { return v.toString(); });
}

std::string pathText(const std::optional<std::filesystem::path>& p) {
  return optionalOf(p, [](const auto& v) { return v.string(); });
}

}  // namespace

// Compares local projects by their contents. Two requests built separately hold different pointers
// for equal projects, and comparing the pointers would make them unequal.
bool Dependency::operator==(const Dependency& o) const {
  if (type != o.type || packageUri != o.packageUri || checksums != o.checksums) return false;
  // With a null on either side the pointers are equal only if both are null; past this line both
  // can be dereferenced.
  if (!project || !o.project) return project == o.project;
  // Recurses: Project's equality compares its dependencies, which come back to this operator for
  // nested local projects.
  return *project == *o.project;
}

// A local dependency appears as the text of its project, without its own packageUri. Nested local
// projects are expanded in full through Project::toString.
std::string Dependency::toString() const {
  if (type == DependencyType::LOCAL && project) return project->toString();
  return "RemoteDependency(packageUri=" + packageUri.toString() +
         ", checksums=" + (checksums ? checksums->toString() : std::string("null")) + ")";
}

std::string Project::toString() const {
  // Dependencies are listed in their stored order, not sorted by name.
  std::string deps = "{";
  for (size_t i = 0; i < dependencies.size(); ++i)
    deps += (i ? ", " : "") + dependencies[i].first + "=" + dependencies[i].second.toString();
  deps += "}";
  return "Project(projectFileUri=" + projectFileUri.toString() + ", packageUri=" + uriText(packageUri) +
         ", dependencies=" + deps + ")";
}

std::string Proxy::toString() const {
  return "Proxy(address=" + redactedUri(address) + ", noProxy=" + optionalList(noProxy) + ")";
}

std::string Http::toString() const {
  // Both sides of a rewrite pass through redactedUri, since either URI can carry user information.
  std::string rewriteText = optionalOf(rewrites, [](const auto& v) {
    std::string out = "{";
    for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + redactedUri(v[i].first) + "=" + redactedUri(v[i].second);
    return out + "}";
  });
  std::string headerText = optionalOf(headers, [](const auto& v) {
    std::string out = "{";
    for (size_t i = 0; i < v.size(); ++i) {
      out += (i ? ", " : "") + v[i].first + "={";
      for (size_t j = 0; j < v[i].second.size(); ++j) {
        // A secret header loses its whole value list to a single "***", so even the number of
        // values is not shown. A group "p" with accept and authorization headers reads
        // "{p={accept=[a, b], authorization=***}}".
        const auto& [name, values] = v[i].second[j];
        out += (j ? ", " : "") + name + "=" + (isSecretName(name) ? std::string(kRedacted) : list(values));
      }
      out += "}";
    }
    return out + "}";
  });
  return "Http(caCertificates=" + optionalOf(caCertificates, [](const auto& b) { return text::signedBytes(b); }) +
         ", proxy=" + optionalOf(proxy, [](const auto& p) { return p.toString(); }) + ", rewrites=" + rewriteText +
         ", headers=" + headerText + ")";
}

// The value of a `--name=value` argument and the argument after a `--name` flag are hidden,
// where the name says that its value is a credential.
std::vector<std::string> redactedArguments(const std::vector<std::string>& arguments) {
  // The output has one entry for each input argument, in the same order. The arguments "--token",
  // "abc", "--api-key=xyz", "run" become "--token", "***", "--api-key=***", "run".
  std::vector<std::string> out;
  out.reserve(arguments.size());
  // Carries the decision from a bare secret flag to the argument after it. If that flag is the
  // last argument, nothing follows and the value is unused.
  bool hideNext = false;
  for (const std::string& a : arguments) {
    if (hideNext) {
      out.emplace_back(kRedacted);
      hideNext = false;
      continue;
    }
    // The name begins after the leading dashes, however many there are. An empty argument or one
    // made only of dashes gives npos, and a plain word gives 0; neither counts as an option.
    size_t nameStart = a.find_first_not_of('-');
    bool isOption = nameStart != std::string::npos && nameStart > 0;
    size_t eq = a.find('=');
    // Only dashes precede nameStart, so for an option eq is never smaller than it and the length
    // cannot wrap. The first '=' ends the name, so a value that contains '=' itself is hidden as a
    // whole.
    if (isOption && eq != std::string::npos && isSecretName(a.substr(nameStart, eq - nameStart))) {
      out.push_back(a.substr(0, eq + 1) + kRedacted);
    } else {
      out.push_back(a);
      // isOption must be tested first: for an argument of dashes only, nameStart is npos and
      // substr would throw std::out_of_range.
      hideNext = isOption && eq == std::string::npos && isSecretName(a.substr(nameStart));
    }
  }
  return out;
}

// The same for a setting that may have no arguments, which stays without them.
std::optional<std::vector<std::string>> redactedArguments(const std::optional<std::vector<std::string>>& arguments) {
  if (!arguments) return std::nullopt;
  return redactedArguments(*arguments);
}

std::string externalReaderText(const ExternalReader& reader) {
  return "ExternalReader(executable=" + reader.executable + ", arguments=" + optionalList(redactedArguments(reader.arguments)) +
         ", workingDir=" + text::optional(reader.workingDir) + ")";
}

std::string CreateEvaluatorRequest::toString() const {
  // The count is written in seconds without splitting it into minutes, so 90 seconds reads
  // "PT90S".
  std::string timeoutText = optionalOf(timeout, [](const auto& t) { return "PT" + std::to_string(t.count()) + "S"; });
  std::string trace = optionalOf(traceMode, [](const auto& m) {
    return std::string(m == core::runtime::TraceMode::PRETTY ? "PRETTY" : "COMPACT");
  });
  return "CreateEvaluatorRequest(requestId=" + std::to_string(requestId_) +
         ", allowedModules=" + optionalList(allowedModules) + ", allowedResources=" + optionalList(allowedResources) +
         ", clientModuleReaders=" + specs(clientModuleReaders) +
         ", clientResourceReaders=" + specs(clientResourceReaders) + ", modulePaths=" +
         optionalOf(modulePaths,
                    [](const auto& v) {
                      // Paths are turned into strings first because `list` takes only a vector of
                      // strings.
                      std::vector<std::string> s;
                      for (const auto& p : v) s.push_back(p.string());
                      return list(s);
                    }) +
         // Any environment variable may hold a credential (the whole process environment is
         // often passed on), so only the names of the environment are shown.
         ", env=" + stringMap(env, [](const std::string&) { return true; }) +
         ", properties=" + stringMap(properties, isSecretName) + ", timeout=" + timeoutText +
         ", rootDir=" + pathText(rootDir) + ", cacheDir=" + pathText(cacheDir) +
         ", outputFormat=" + text::optional(outputFormat) +
         ", project=" + optionalOf(project, [](const auto& p) { return p.toString(); }) +
         ", http=" + optionalOf(http, [](const auto& h) { return h.toString(); }) +
         ", externalModuleReaders=" + readers(externalModuleReaders) +
         ", externalResourceReaders=" + readers(externalResourceReaders) + ", traceMode=" + trace + ")";
}

std::string CreateEvaluatorResponse::toString() const {
  return "CreateEvaluatorResponse(requestId=" + std::to_string(requestId_) +
         ", evaluatorId=" + text::optional(evaluatorId) + ", error=" + text::optional(error) + ")";
}

std::string EvaluateRequest::toString() const {
  return "EvaluateRequest(requestId=" + std::to_string(requestId_) + ", evaluatorId=" + std::to_string(evaluatorId) +
         ", moduleUri=" + moduleUri.toString() + ", moduleText=" + text::optional(moduleText) +
         ", expr=" + text::optional(expr) + ")";
}

// The result holds binary data, so it is shown through text::signedBytes and not appended as
// characters.
std::string EvaluateResponse::toString() const {
  return "EvaluateResponse(requestId=" + std::to_string(requestId_) + ", evaluatorId=" + std::to_string(evaluatorId) +
         ", result=" + optionalOf(result, [](const auto& b) { return text::signedBytes(b); }) +
         ", error=" + text::optional(error) + ")";
}

std::string LogMessage::toString() const {
  return "LogMessage(evaluatorId=" + std::to_string(evaluatorId) + ", level=" + std::to_string(level) +
         ", message=" + message + ", frameUri=" + frameUri + ")";
}

}  // namespace vyl::server
