// The standard security manager: allow-lists matched at the start of URIs, trust levels and the root directory.
#include "core/security_managers.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "core/runtime/error_messages.h"
#include "core/runtime/vm_regex.h"
#include "core/util/host_errors.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core {

namespace fs = std::filesystem;
using util::IoUtils;
using util::Uri;

UriPattern UriPattern::compile(const std::string& text) {
  UriPattern result;
  result.text_ = text;
  result.literal_ = text.find_first_of("\\^$.|?*+()[]{}") == std::string::npos;
  // A text without metacharacters is always a valid expression and is matched as a plain prefix,
  // so it needs no compiled form; compiling the default patterns was a visible part of start-up.
  if (result.literal_) return result;
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  UErrorCode status = U_ZERO_ERROR;
  // In the language's form, so that an entry matches what its text matches as a `Regex`: the
  // engine's own lazy and possessive loops on a group never end an iteration that matches
  // nothing, and "(a?)++file:" refused every file URI that the same `Regex` matches.
  std::unique_ptr<icu::RegexPattern> compiled = runtime::VmRegex::compileForEngine(
      std::u16string_view(unicode.getBuffer(), static_cast<size_t>(unicode.length())), status);
  UParseError parseError;
  if (U_FAILURE(status) || !compiled) {
    // The engine's own words and position for what is wrong (the translation can only add a
    // level of nesting, so a text it cannot take may still be valid as written).
    status = U_ZERO_ERROR;
    compiled.reset(icu::RegexPattern::compile(unicode, 0, parseError, status));
  }
  if (U_FAILURE(status) || !compiled) {
    std::string message = std::string(u_errorName(status));
    if (parseError.offset >= 0) message += " near index " + std::to_string(parseError.offset);
    message += "\n" + text;
    throw util::IllegalArgumentError(message);
  }
  result.pattern_ = std::shared_ptr<const icu::RegexPattern>(compiled.release());
  return result;
}

std::string UriPattern::quote(const std::string& text) {
  std::string result = "\\Q";
  size_t start = 0;
  // A literal "\E" inside the text ends the quote; it is written outside and the quote resumes.
  for (size_t at; (at = text.find("\\E", start)) != std::string::npos; start = at + 2) {
    result += text.substr(start, at - start);
    result += "\\E\\\\E\\Q";
  }
  result += text.substr(start);
  result += "\\E";
  return result;
}

bool UriPattern::matchesPrefix(const std::string& text) const {
  if (literal_) return text.starts_with(text_);
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return false;
  bool matched = matcher->lookingAt(status);
  return U_SUCCESS(status) && matched;
}

namespace SecurityManagers {

namespace {

std::vector<UriPattern> compileAll(std::initializer_list<const char*> texts) {
  std::vector<UriPattern> result;
  for (const char* text : texts) result.push_back(UriPattern::compile(text));
  return result;
}

std::string message(std::string_view key, const Uri& uri) {
  return runtime::ErrorMessages::create(key, {runtime::MessageArg(uri.toString())});
}

// The real path of an existing file, else the lexically normalised one; an I/O error is a
// general runtime error that carries it.
fs::path realOrNormalized(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    fs::path real = fs::canonical(path, ec);
    if (ec) throw std::runtime_error("Cannot resolve the real path of " + path.string() + ": " + ec.message());
    return real;
  }
  return path.lexically_normal();
}

}  // namespace

const std::vector<UriPattern>& defaultAllowedModules() {
  static const std::vector<UriPattern> patterns = compileAll(
      {"repl:", "file:", "jar:file:", "jar:nested:", "modulepath:", "https:", "vyl:", "package:", "projectpackage:"});
  return patterns;
}

const std::vector<UriPattern>& defaultAllowedResources() {
  static const std::vector<UriPattern> patterns =
      compileAll({"prop:", "env:", "file:", "modulepath:", "package:", "projectpackage:", "https:"});
  return patterns;
}

namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerCasePrefix) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return text.size() >= lowerCasePrefix.size() &&
         std::equal(lowerCasePrefix.begin(), lowerCasePrefix.end(), text.begin(),
                    [&](char n, char c) { return n == lower(c); });
}

// The level of a URI whose scheme is not "jar".
int levelOfNonArchive(const Uri& uri) {
  if (!uri.scheme()) return 10;
  if (uri.hasScheme("repl")) return 40;
  if (uri.hasScheme("file")) return uri.host() && !uri.host()->empty() ? 10 : 30;
  if (uri.hasScheme("modulepath")) return 20;
  if (uri.hasScheme("vyl")) return 0;
  return 10;
}

}  // namespace

int getDefaultTrustLevel(const Uri& uri) {
  // Schemes are told apart in any case, as the module key factories tell them apart: ranking
  // "FILE:" or "JAR:file:" as an unknown remote scheme let a remote module import local files.
  if (!uri.hasScheme("jar")) return levelOfNonArchive(uri);
  // What a `jar:` URI wraps ranks it: the text after "jar:" is parsed and ranked in turn. That is
  // walked as a loop over one text, and a level of "jar:" followed by an opaque part is not
  // parsed again: its characters were already checked as the opaque part (and fragment) of the
  // text it was cut from, so it parses exactly when that text did. Parsing and holding every
  // level made a URI of many nested "jar:" prefixes quadratic in time and memory.
  std::optional<Uri> parsed;  // the last level that was parsed, when it is not `uri`
  const Uri* base = &uri;
  std::string_view text = uri.toString();
  size_t at = 0;  // where the current level starts in `text`; it has the scheme "jar"
  size_t hash = text.find('#');  // a level cut from `text` ends its scheme-specific part there too
  for (;;) {
    std::string_view ssp =
        at == 0 ? std::string_view(base->rawSchemeSpecificPart()) : text.substr(at + 4, hash - (at + 4));
    if (startsWithIgnoringCase(ssp, "nested:")) return 20;
    std::string_view rest = text.substr(at + 4);
    // Only a level that was itself parsed from its text vouches for the text after its "jar:".
    bool vouched = base != &uri || at > 0;
    if (vouched && startsWithIgnoringCase(rest, "jar:") && rest.size() > 4 && rest[4] != '/' && rest[4] != '#') {
      at += 4;
      continue;
    }
    try {
      Uri next = Uri::parse(rest);
      if (!next.hasScheme("jar")) return levelOfNonArchive(next);
      parsed = std::move(next);
    } catch (const util::UriSyntaxException&) {
      // Text that is no URI names no archive and is trusted like any other remote location.
      return 10;
    }
    base = &*parsed;
    text = parsed->toString();
    hash = text.find('#');
    at = 0;
  }
}

bool pathStartsWith(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // a trailing separator adds an empty element
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

Standard::Standard(std::vector<UriPattern> allowedModules, std::vector<UriPattern> allowedResources,
                   TrustLevels trustLevels, std::optional<fs::path> rootDir)
    : allowedModules_(std::move(allowedModules)),
      allowedResources_(std::move(allowedResources)),
      trustLevels_(std::move(trustLevels)),
      rootDir_(std::move(rootDir)) {}

void Standard::checkResolveModule(const Uri& uri) { checkRead(uri, allowedModules_, false); }

void Standard::checkResolveResource(const Uri& uri) { checkRead(uri, allowedResources_, true); }

void Standard::checkReadResource(const Uri& uri) { checkRead(uri, allowedResources_, true); }

void Standard::checkImportModule(const Uri& importing, const Uri& imported) {
  int importingLevel = trustLevels_(importing);
  int importedLevel = trustLevels_(imported);
  if (importedLevel > importingLevel) {
    throw SecurityManagerException(runtime::ErrorMessages::create(
        "insufficientModuleTrustLevel",
        {runtime::MessageArg(imported.toString()), runtime::MessageArg(importing.toString())}));
  }
}

void Standard::checkRead(const Uri& uri, const std::vector<UriPattern>& patterns, bool isResource) {
  const std::string& text = uri.toString();
  for (const UriPattern& pattern : patterns) {
    if (pattern.matchesPrefix(text)) {
      checkIsUnderRootDir(uri, isResource);
      return;
    }
  }
  throw SecurityManagerException(message(isResource ? "resourceNotInAllowList" : "moduleNotInAllowList", uri));
}

void Standard::checkIsUnderRootDir(const Uri& original, bool isResource) {
  if (!rootDir_) return;
  // A `jar:` URI names its archive by the URI it wraps. One that wraps no absolute URI (as
  // written by the user: "jar:lib.zip!/a.vyl", "jar:x:") locates no file, so it cannot be shown
  // to lie under the root directory.
  // The archive is what the reader opens, so it is the archive's own location that must lie
  // under the root directory: the entry's path after "!/" is no file, and judging the archive
  // path with the entry appended let a link to an archive elsewhere pass as a missing file.
  Uri uri = original;
  bool wrapsUri = true;
  // Schemes are matched in any case, as the readers match them: "JAR:" and "jar:FILE:" open the
  // same archive as "jar:file:", so they must not slip past the root directory either.
  if (uri.hasScheme("jar")) {
    try {
      // Cut where the reader cuts: at the first "!/" of the URI as written, before decoding.
      const std::string& raw = uri.rawSchemeSpecificPart();
      size_t bang = raw.find("!/");
      uri = bang == std::string::npos ? IoUtils::createUri(uri.schemeSpecificPart())
                                      : IoUtils::createUri(std::string_view(raw).substr(0, bang));
    } catch (const std::invalid_argument&) {
      wrapsUri = false;
    }
  }
  if (!wrapsUri || !uri.isAbsolute())
    throw SecurityManagerException(message(isResource ? "resourcePastRootDir" : "modulePastRootDir", original));
  if (!uri.hasScheme("file")) return;
  fs::path path = IoUtils::pathOfOrIoError(uri);
  if (uri.rawAuthority() && !uri.rawAuthority()->empty()) {
    doCheckIsUnderRootDir(path.lexically_normal(), original, isResource);
    return;
  }
  doCheckIsUnderRootDir(realOrNormalized(path), original, isResource);
}

void Standard::doCheckIsUnderRootDir(const fs::path& path, const Uri& uri, bool isResource) {
  if (!pathStartsWith(path, *rootDir_))
    throw SecurityManagerException(message(isResource ? "resourcePastRootDir" : "modulePastRootDir", uri));
}

std::optional<fs::path> Standard::resolveSecurePath(const Uri& uri, bool isResource) {
  if (!rootDir_ || !uri.hasScheme("file")) return std::nullopt;
  if (uri.rawAuthority() && !uri.rawAuthority()->empty()) return std::nullopt;
  fs::path path = IoUtils::pathOfOrIoError(uri);
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) {
    // Only a file that is not there is missing; a loop of links or a directory that may not be
    // searched is a failure to read, not an absent file.
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
      throw util::NoSuchFileError(path.string());
    throw util::IoError(path.string() + ": " + ec.message());
  }
  if (!pathStartsWith(real, *rootDir_))
    throw SecurityManagerException(message(isResource ? "resourcePastRootDir" : "modulePastRootDir", uri));
  return real;
}

std::optional<fs::path> Standard::normalizePath(const std::optional<fs::path>& path) {
  if (!path) return std::nullopt;
  // The empty path names the current directory, as a relative path resolves against it; the
  // platform would otherwise call it missing and refuse to make it absolute.
  const fs::path& given = path->empty() ? fs::path(".") : *path;
  std::error_code ec;
  if (fs::exists(given, ec)) {
    fs::path real = fs::canonical(given, ec);
    if (ec) throw std::runtime_error("Cannot resolve the real path of " + given.string() + ": " + ec.message());
    return real;
  }
  return fs::absolute(given).lexically_normal();
}

std::shared_ptr<Standard> standard(std::vector<UriPattern> allowedModules, std::vector<UriPattern> allowedResources,
                                   TrustLevels trustLevels, const std::optional<fs::path>& rootDir) {
  return std::make_shared<Standard>(std::move(allowedModules), std::move(allowedResources), std::move(trustLevels),
                                    Standard::normalizePath(rootDir));
}

std::shared_ptr<Standard> defaultManager() {
  return standard(defaultAllowedModules(), defaultAllowedResources(), getDefaultTrustLevel, std::nullopt);
}

StandardBuilder& StandardBuilder::setAllowedModules(std::vector<UriPattern> patterns) {
  allowedModules_ = std::move(patterns);
  return *this;
}

StandardBuilder& StandardBuilder::setAllowedResources(std::vector<UriPattern> patterns) {
  allowedResources_ = std::move(patterns);
  return *this;
}

StandardBuilder& StandardBuilder::setRootDir(std::optional<fs::path> rootDir) {
  rootDir_ = std::move(rootDir);
  return *this;
}

std::shared_ptr<Standard> StandardBuilder::build() const {
  if (allowedModules_.empty() && allowedResources_.empty()) throw std::logic_error("No security manager set.");
  return standard(allowedModules_, allowedResources_, getDefaultTrustLevel, rootDir_);
}

}  // namespace SecurityManagers

}  // namespace vyl::core
