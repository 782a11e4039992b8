// Parsing the exported evaluator settings object, and the records' equality and text forms.
#include "core/evaluatorSettings/vyl_evaluator_settings.h"

#include "core/runtime/error_messages.h"
#include "core/util/string_utils.h"
#include "core/vyl_exception.h"

namespace vyl::core::evaluatorSettings {

namespace {

// Ends parsing when an exported value does not have the shape the settings call for. It never
// returns, so the helpers below may dereference their pointer straight after testing it. A wrong
// type is therefore told as an internal error, not as a mistake in the user's settings.
[[noreturn]] void unreachable() { throw VylBugException("Unreachable code.", nullptr); }

// Has no case for null: a caller for which null is legal tests `isNull` first, as `Proxy::parse`
// and `Http::parse` do.
const VObject& object(const ExportedValue& input) {
  const VObject* o = input.asObject();
  if (!o) unreachable();
  return *o;
}

// Null becomes an absent optional and a string is copied out; another type ends in `unreachable`.
// Callers that need a plain string turn the absent case into "" with `value_or`.
std::optional<std::string> text(const ExportedValue& v) {
  if (v.isNull()) return std::nullopt;
  const std::string* s = v.asString();
  if (!s) unreachable();
  return *s;
}

// Null gives no list, while an empty list gives a set but empty vector.
// `ExternalReader::arguments` relies on that difference.
std::optional<std::vector<std::string>> texts(const ExportedValue& v) {
  if (v.isNull()) return std::nullopt;
  const ExportedList* list = v.asList();
  if (!list) unreachable();
  std::vector<std::string> result;
  // A null element is kept as an empty string, so size and positions stay as they were: ["a",
  // null] gives {"a", ""}.
  for (const ExportedValue& e : *list) result.push_back(text(e).value_or(""));
  return result;
}

std::optional<std::map<std::string, std::string>> textMap(const ExportedValue& v) {
  if (v.isNull()) return std::nullopt;
  const ExportedMap* map = v.asMap();
  if (!map) unreachable();
  std::map<std::string, std::string> result;
  // A null key or value is stored as "". Assignment through the index means that a later entry
  // with the same key text replaces the earlier one.
  for (const auto& [k, value] : *map) result[text(k).value_or("")] = text(value).value_or("");
  return result;
}

// Turns the parser's syntax error into a `VylException` that names the text, so a wrong URI in the
// settings reaches the user as an error about their input.
util::Uri uri(const std::string& text) {
  try {
    return util::Uri::parse(text);
  } catch (const util::UriSyntaxException&) {
    throw VylException(runtime::ErrorMessages::create("invalidUri", {runtime::MessageArg(text)}));
  }
}

// The system takes a file name only up to a NUL byte: a setting holding one would name another
// file (a cache directory "c\0d" read and removed the file c), so it is refused, the NUL shown as `\0`.
std::filesystem::path path(const std::string& text) {
  if (text.find('\0') != std::string::npos) {
    throw VylException("Nul character not allowed: " + util::StringUtils::showNul(text));
  }
  return std::filesystem::path(text);
}

// Changes its own copy, so the caller's string stays as it was. The cast to `unsigned char`
// matters: `toupper` is undefined for a negative `char`, which a byte above 127 can be.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// `f` runs just when there is a value. An absent list thus prints as "null" and an empty one as
// "[]", which keeps the two apart in the text forms.
template <class T, class F>
std::string optionalText(const std::optional<T>& v, F f) {
  return v ? f(*v) : std::string("null");
}

// Elements are neither quoted nor escaped, so the text cannot be parsed back: {"a, b"} and {"a",
// "b"} both print as [a, b].
std::string listText(const std::vector<std::string>& l) {
  std::string out = "[";
  for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + l[i];
  return out + "]";
}

// Entries come out in key order, not in the order they were declared: b=1 followed by a=2 prints
// as {a=2, b=1}.
std::string mapText(const std::map<std::string, std::string>& m) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : m) {
    out += (first ? "" : ", ") + k + "=" + v;
    first = false;
  }
  return out + "}";
}

std::optional<std::map<std::string, ExternalReader>> readers(const ExportedValue& v) {
  if (v.isNull()) return std::nullopt;
  const ExportedMap* map = v.asMap();
  if (!map) unreachable();
  std::map<std::string, ExternalReader> result;
  for (const auto& [k, value] : *map) result[text(k).value_or("")] = VylEvaluatorSettings::parseExternalReader(value);
  return result;
}

std::optional<std::vector<UriPattern>> patterns(const ExportedValue& v) {
  // Going through `texts` means that null stays absent and a null element is compiled as the empty
  // pattern text. The order of the list is kept, and it counts when two settings are compared.
  std::optional<std::vector<std::string>> list = texts(v);
  if (!list) return std::nullopt;
  std::vector<UriPattern> result;
  for (const std::string& t : *list) result.push_back(UriPattern::compile(t));
  return result;
}

}  // namespace

// A null proxy and a proxy object with nothing set are different results: the first gives no
// `Proxy`, the second a `Proxy` whose two fields are absent.
std::optional<Proxy> Proxy::parse(const ExportedValue& input) {
  if (input.isNull()) return std::nullopt;
  const VObject& o = object(input);
  Proxy proxy;
  if (auto address = text(o.getProperty("address"))) proxy.address = uri(*address);
  proxy.noProxy = texts(o.getProperty("noProxy"));
  return proxy;
}

std::string Proxy::toString() const {
  return "Proxy[address=" + optionalText(address, [](const util::Uri& u) { return u.toString(); }) +
         ", noProxy=" + optionalText(noProxy, listText) + "]";
}

// The parts are parsed in the order proxy, rewrites, headers, and the first invalid one throws, so
// that order decides which of several errors the user sees.
std::optional<Http> Http::parse(const ExportedValue& input) {
  if (input.isNull()) return std::nullopt;
  const VObject& o = object(input);
  Http http;
  http.proxy = Proxy::parse(o.getProperty("proxy"));
  http.rewrites = parseHttpRewrites(o.getProperty("rewrites"));
  http.headers = parseHttpHeaders(o.getProperty("headers"));
  return http;
}

std::optional<std::map<util::Uri, util::Uri>> Http::parseHttpRewrites(const ExportedValue& input) {
  if (input.isNull()) return std::nullopt;
  const ExportedMap* map = input.asMap();
  if (!map) unreachable();
  // The map is ordered by URI, so the declaration order is lost. Keys that parse to equal URIs
  // share one entry, which holds the last value.
  std::map<util::Uri, util::Uri> result;
  for (const auto& [k, v] : *map) {
    // The key is parsed before the value, so that an entry with two invalid texts is reported by
    // its key: an assignment would evaluate its right side first.
    util::Uri from = uri(text(k).value_or(""));
    result[from] = uri(text(v).value_or(""));
  }
  return result;
}

// Nested vectors keep the order of the entries, and it takes part in `Http` equality: the same
// headers in another order compare unequal, whereas rewrites do not depend on order.
std::optional<Http::Headers> Http::parseHttpHeaders(const ExportedValue& input) {
  if (input.isNull()) return std::nullopt;
  const ExportedMap* map = input.asMap();
  if (!map) unreachable();
  Headers result;
  for (const auto& [glob, names] : *map) {
    const ExportedMap* byName = names.asMap();
    if (!byName) unreachable();
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    for (const auto& [name, values] : *byName) {
      // A header may be given as one string or as a list. One string is wrapped, so "x" becomes
      // {"x"} and readers of `Headers` deal with lists alone. A null value becomes an empty list.
      if (const std::string* one = values.asString()) {
        entries.emplace_back(text(name).value_or(""), std::vector<std::string>{*one});
      } else {
        entries.emplace_back(text(name).value_or(""), texts(values).value_or(std::vector<std::string>{}));
      }
    }
    result.emplace_back(text(glob).value_or(""), std::move(entries));
  }
  return result;
}

std::string Http::toString() const {
  auto rewritesText = [](const std::map<util::Uri, util::Uri>& m) {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : m) {
      out += (first ? "" : ", ") + k.toString() + "=" + v.toString();
      first = false;
    }
    return out + "}";
  };
  // Prints two levels of braces around the value lists: glob `*` with header X and values a and b
  // gives {*={X=[a, b]}}.
  auto headersText = [](const Headers& h) {
    std::string out = "{";
    for (size_t i = 0; i < h.size(); ++i) {
      out += (i ? ", " : "") + h[i].first + "={";
      for (size_t j = 0; j < h[i].second.size(); ++j)
        out += (j ? ", " : "") + h[i].second[j].first + "=" + listText(h[i].second[j].second);
      out += "}";
    }
    return out + "}";
  };
  return "Http[proxy=" + optionalText(proxy, [](const Proxy& p) { return p.toString(); }) +
         ", rewrites=" + optionalText(rewrites, rewritesText) + ", headers=" + optionalText(headers, headersText) + "]";
}

// An absent executable becomes "" here instead of an error, while absent arguments and an absent
// working directory stay absent.
ExternalReader VylEvaluatorSettings::parseExternalReader(const ExportedValue& input) {
  const VObject& o = object(input);
  ExternalReader reader;
  reader.executable = text(o.getProperty("executable")).value_or("");
  reader.arguments = texts(o.getProperty("arguments"));
  reader.workingDir = text(o.getProperty("workingDir"));
  return reader;
}

// Reads the properties one after another into a local record. An invalid path, URI or pattern
// throws out of the function, so a caller never gets half-filled settings.
VylEvaluatorSettings VylEvaluatorSettings::parse(const ExportedValue& input) {
  const VObject& o = object(input);
  VylEvaluatorSettings s;
  if (auto dir = text(o.getProperty("moduleCacheDir"))) s.moduleCacheDir = path(*dir);
  s.allowedModules = patterns(o.getProperty("allowedModules"));
  s.allowedResources = patterns(o.getProperty("allowedResources"));
  if (auto paths = texts(o.getProperty("modulePath"))) {
    // Set before the loop, so that an empty module path stays a set, empty list and is not taken
    // for an absent one.
    s.modulePath.emplace();
    for (const std::string& piece : *paths) s.modulePath->push_back(path(piece));
  }
  if (auto dir = text(o.getProperty("rootDir"))) s.rootDir = path(*dir);
  s.externalModuleReaders = readers(o.getProperty("externalModuleReaders"));
  s.externalResourceReaders = readers(o.getProperty("externalResourceReaders"));
  if (auto color = text(o.getProperty("color"))) {
    std::string name = upper(*color);
    // Words other than NEVER and ALWAYS, in any case, give AUTO; an unknown word is not an error
    // here, unlike in `parseColor`. Null leaves the setting absent.
    s.color = name == "NEVER" ? Color::NEVER : name == "ALWAYS" ? Color::ALWAYS : Color::AUTO;
  }
  if (auto mode = text(o.getProperty("traceMode"))) {
    s.traceMode = upper(*mode) == "PRETTY" ? TraceMode::PRETTY : TraceMode::COMPACT;
  }
  s.externalProperties = textMap(o.getProperty("externalProperties"));
  s.env = textMap(o.getProperty("env"));
  const ExportedValue& noCache = o.getProperty("noCache");
  // There is no type check that throws: a value that is not a Boolean, null included, leaves
  // `noCache` absent. The time-out below is read in the same way.
  if (const bool* b = noCache.asBoolean()) s.noCache = *b;
  const ExportedValue& timeout = o.getProperty("timeout");
  if (const Duration* d = timeout.asDuration()) s.timeout = *d;
  s.http = Http::parse(o.getProperty("http"));
  return s;
}

// An absent setting equals just another absent one, so an unset colour differs from an explicit
// AUTO. The list is written by hand: a new field does not count until it is added here.
bool VylEvaluatorSettings::operator==(const VylEvaluatorSettings& o) const {
  return externalProperties == o.externalProperties && env == o.env && allowedModules == o.allowedModules &&
         allowedResources == o.allowedResources && color == o.color && noCache == o.noCache &&
         moduleCacheDir == o.moduleCacheDir && timeout == o.timeout && rootDir == o.rootDir && http == o.http &&
         traceMode == o.traceMode;
}

// Also prints the module path and the external readers, which equality leaves out, so two equal
// settings can have different texts.
std::string VylEvaluatorSettings::toString() const {
  auto patternList = [](const std::vector<UriPattern>& l) {
    std::string out = "[";
    for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + l[i].text();
    return out + "]";
  };
  auto pathText = [](const std::filesystem::path& p) { return p.string(); };
  // The qualified name is needed: the lambda has the same name as the template in the namespace
  // and hides it.
  auto readersText = [](const std::map<std::string, ExternalReader>& m) { return evaluatorSettings::readersText(m); };
  return "VylEvaluatorSettings[externalProperties=" + optionalText(externalProperties, mapText) +
         ", env=" + optionalText(env, mapText) + ", allowedModules=" + optionalText(allowedModules, patternList) +
         ", allowedResources=" + optionalText(allowedResources, patternList) +
         ", color=" + optionalText(color, [](Color c) { return std::string(evaluatorSettings::toString(c)); }) +
         ", noCache=" + optionalText(noCache, [](bool b) { return std::string(b ? "true" : "false"); }) +
         ", moduleCacheDir=" + optionalText(moduleCacheDir, pathText) + ", modulePath=" +
         optionalText(modulePath,
                      [&](const std::vector<std::filesystem::path>& l) {
                        std::string out = "[";
                        for (size_t i = 0; i < l.size(); ++i) out += (i ? ", " : "") + l[i].string();
                        return out + "]";
                      }) +
         ", timeout=" + optionalText(timeout, [](const Duration& d) { return d.toString(); }) +
         ", rootDir=" + optionalText(rootDir, pathText) +
         ", http=" + optionalText(http, [](const Http& h) { return h.toString(); }) +
         ", externalModuleReaders=" + optionalText(externalModuleReaders, readersText) +
         ", externalResourceReaders=" + optionalText(externalResourceReaders, readersText) + ", traceMode=" +
         optionalText(traceMode, [](TraceMode m) { return std::string(m == TraceMode::PRETTY ? "PRETTY" : "COMPACT"); }) +
         "]";
}

}  // namespace vyl::core::evaluatorSettings
