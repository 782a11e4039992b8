// The common evaluation options: declarations, conversions and checks, and the options record they make.
#include "cli/commons/base_options.h"

#include <charconv>
#include <climits>
#include <unordered_map>

#include "cli/commons/cli_exception.h"
#include "cli/commons/option_helpers.h"
#include "cli/commons/strings.h"
#include "core/file_uris.h"
#include "core/util/glob_resolver.h"
#include "core/util/io_utils.h"

namespace vyl::cli::commons {

namespace fs = std::filesystem;
using core::util::IoUtils;
using core::util::Uri;
using core::util::UriSyntaxException;

namespace {

// Declares the evaluation options shared by many commands and converts their text into the record
// that evaluators are built from. declare() adds the options to a command and stores pointers to
// them; after parsing, finalize() checks and converts each one into `values_`; baseOptions() then
// combines a copy of these values with the modules and project options of one command. The helpers
// in front do the conversions and report bad input as an error tied to the option concerned.
// ProjectOptions and TestOptions follow the same order of declare, parse and finalize for their
// smaller groups.
constexpr const char* kPathSeparator = ":";

Option valued(std::vector<std::string> names, std::string metavar, std::string help) {
  return valuedOption(std::move(names), std::move(metavar), std::move(help));
}

Option flag(std::vector<std::string> names, std::string help) { return flagOption(std::move(names), std::move(help)); }

// Marks the value as a file name for shell completion. It takes and returns the option by value so
// that it can be wrapped around valued() inside one expression.
Option paths(Option o) {
  o.completesFiles = true;
  return o;
}

// Records the words for shell completion. Refusing other words is the task of choice(), which is
// given its own list in finalize(), so the two lists have to be changed together.
Option choices(Option o, std::vector<std::string> words) {
  o.completionChoices = std::move(words);
  return o;
}

// "Module URI `x` has invalid syntax (reason)." and the position diagram.
std::string syntaxMessage(const std::string& what, const std::string& text, const UriSyntaxException& e) {
  std::string message = what + " `" + text + "` has invalid syntax (" + e.reason() + ").";
  // An index below zero means the position is unknown, so no diagram is drawn. With index 3, three
  // spaces put the caret under the fourth character of the text above it.
  if (e.index() >= 0) message += "\n\n" + text + "\n" + std::string(static_cast<size_t>(e.index()), ' ') + "^";
  return message;
}

// A file path as the file system names the file: a run of separators is one, and a separator
// at the end belongs to no name ("dir//m.vyl/" is "dir/m.vyl", "//" is "/"). Kept in the URI,
// a final separator would make the module a directory, against which its relative imports
// resolve inside the file itself.
std::string asPlatformPath(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  // The length test keeps "/" itself. "//" has already shrunk to "/" in the loop and would
  // otherwise end up empty.
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// Cuts at the first "=": the name and the rest, or the name alone.
std::pair<std::string, std::optional<std::string>> cutAtEquals(const std::string& text) {
  // "a=b=c" gives "a" and "b=c", "a=" gives "a" and an empty text, and "a" gives no second part.
  // Callers depend on the difference between the last two.
  size_t eq = text.find('=');
  if (eq == std::string::npos) return {text, std::nullopt};
  return {text.substr(0, eq), text.substr(eq + 1)};
}

std::vector<core::UriPattern> patterns(const Option& option) {
  std::vector<core::UriPattern> result;
  // Pieces of repeated options are gathered into one list, and the first piece that does not
  // compile ends the conversion with an error for this option.
  for (const std::string& piece : splitAll(option, ",")) {
    try {
      result.push_back(core::UriPattern::compile(piece));
    } catch (const std::invalid_argument& e) {
      throw optionError(option, e.what());
    }
  }
  return result;
}

// Reads repeated name=value options, where a later value for a name replaces the earlier one.
// `valueWhenBare` stands in when there is no "=" at all: with "true", `-p x` sets x to "true",
// while `-p x=` sets it to the empty text.
OrderedMap<std::string, std::string> pairs(const Option& option, const char* valueWhenBare) {
  OrderedMap<std::string, std::string> result;
  for (const auto& occurrence : option.occurrences) {
    auto [name, value] = cutAtEquals(occurrence.value);
    result[name] = value.value_or(valueWhenBare);
  }
  return result;
}

// Matches without regard to case and returns the word from the list, so callers can compare with
// the lower-case form: "Always" gives "always". The words in the list must be lower case
// themselves, or they could never match.
std::optional<std::string> choice(const Option& option, const std::vector<std::string>& words) {
  std::optional<std::string> value = single(option);
  if (!value) return std::nullopt;
  std::string lower;
  // The cast is needed because std::tolower is undefined for negative values, which a plain char
  // can have for bytes outside ASCII.
  for (char c : *value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& word : words)
    if (word == lower) return word;
  std::string list;
  for (const std::string& word : words) list += (list.empty() ? "" : ", ") + word;
  throw optionError(option, "invalid choice: " + *value + ". (choose from " + list + ")");
}

template <class T>
T integer(const Option& option, const std::string& text) {
  T value{};
  // from_chars stops at the first character that does not fit, so the end has to be compared too:
  // "12s" would otherwise pass as 12. Leading spaces, a plus sign, an empty text and numbers out
  // of range for T are refused as well.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) throw optionError(option, text + " is not a valid integer");
  return value;
}

Uri proxyUri(const Option& option, const std::string& text) {
  Uri uri;
  try {
    uri = Uri::parse(text);
  } catch (const UriSyntaxException& e) {
    throw optionError(option, e.message());
  }
  bool valid = uri.scheme() == "http" && uri.host() && !uri.host()->empty() && uri.rawPath().value_or("").empty() &&
               !uri.rawUserInfo();
  if (!valid) throw optionError(option, "Malformed proxy URI (expecting `http://<host>[:<port>]`)");
  return uri;
}

// Used for both sides of a rewrite rule. The text has to parse as a URI first and then meet the
// stricter demands on rewrite rules; either failure becomes an error of the option.
Uri rewriteUri(const Option& option, const std::string& text) {
  Uri uri;
  try {
    uri = Uri::parse(text);
  } catch (const UriSyntaxException& e) {
    throw optionError(option, syntaxMessage("Rewrite target", text, e));
  }
  try {
    IoUtils::validateRewriteRule(uri);
  } catch (const std::invalid_argument& e) {
    throw optionError(option, e.what());
  }
  return uri;
}

// The length of the line break that ends `text` at `end` (CR LF, CR, LF, NEL, LS or PS, the
// breaks a regular expression's `.` does not cross), or 0.
size_t lineBreakBefore(const std::string& text, size_t end) {
  // The pair has to be tested before the single characters. Otherwise CR LF would count as one
  // character and its CR would remain in the text.
  if (end >= 2 && text.compare(end - 2, 2, "\r\n") == 0) return 2;
  if (end >= 1 && (text[end - 1] == '\n' || text[end - 1] == '\r')) return 1;
  if (end >= 2 && text.compare(end - 2, 2, "\xC2\x85") == 0) return 2;
  if (end >= 3 && (text.compare(end - 3, 3, "\xE2\x80\xA8") == 0 || text.compare(end - 3, 3, "\xE2\x80\xA9") == 0)) {
    return 3;
  }
  return 0;
}

bool hasLineBreak(const std::string& text) {
  // Asks at each position whether a break ends there, which finds breaks anywhere in the text. It
  // starts at 1 because nothing can end at 0.
  for (size_t end = 1; end <= text.size(); ++end) {
    if (lineBreakBefore(text, end)) return true;
  }
  return false;
}

// `^(.+?):[ \t]*(.*)$` without line breaks, where a final line break is not part of the value.
std::optional<std::pair<std::string, std::string>> matchHeader(std::string spec) {
  // Removes one final break and no more. "a: b\n" becomes "a: b", whereas "a: b\n\n" still holds a
  // break and is refused by the next test.
  spec.resize(spec.size() - lineBreakBefore(spec, spec.size()));
  if (hasLineBreak(spec)) return std::nullopt;
  // The name is at least one character, so a colon in front belongs to it.
  size_t colon = spec.find(':', 1);
  if (colon == std::string::npos) return std::nullopt;
  // Spaces and tabs after the colon are skipped, so "X-A: \tb" gives "X-A" and "b". A spec that
  // ends at the colon is accepted with an empty value.
  size_t start = colon + 1;
  while (start < spec.size() && (spec[start] == ' ' || spec[start] == '\t')) ++start;
  return std::make_pair(spec.substr(0, colon), spec.substr(start));
}

// Reads registrations of the form scheme=command. The command is split into words as a shell would
// do it, so quoted arguments stay whole. The first word is the executable, and a later
// registration for the same scheme replaces the earlier one.
ExternalReaders externalReaders(const Option& option) {
  ExternalReaders result;
  for (const auto& occurrence : option.occurrences) {
    auto [scheme, command] = cutAtEquals(occurrence.value);
    std::vector<std::string> words = Strings::shlex(command.value_or(""));
    // A missing "=" and an empty command both come out as no words, so one test covers both. It
    // also protects front() below, which must not be called on an empty list.
    if (words.empty()) throw optionError(option, "An external reader needs an executable: " + occurrence.value);
    core::evaluatorSettings::ExternalReader reader;
    reader.executable = words.front();
    // The argument list is set even when there are no further words, so a bare executable has an
    // empty list and not an absent one.
    reader.arguments.emplace(words.begin() + 1, words.end());
    result[scheme] = std::move(reader);
  }
  return result;
}

// Turns an empty collection into an unset field, so that the record tells an option that was not
// given from one with values.
template <class T>
std::optional<T> unlessEmpty(T value) {
  if (value.empty()) return std::nullopt;
  return value;
}

}  // namespace

// The list is built on the first call and shared afterwards. It feeds both the help text and the
// completion words of `--format`, so a name added here appears in both.
const std::vector<std::string>& BaseOptions::formats() {
  static const std::vector<std::string> names = {"json", "jsonnet", "tcn",  "properties", "plist",
                                                 "textproto", "xml", "yaml", "vyl-binary"};
  return names;
}

// Has to run once before parsing, because finalize() follows the pointers stored here without
// testing them. Options with a fixed set of words are wrapped in choices(), those that name files
// in paths().
void BaseOptions::declare(Command& c) {
  std::string formatHelp = "Output format to generate. <";
  for (size_t i = 0; i < formats().size(); ++i) formatHelp += (i ? ", " : "") + formats()[i];
  formatHelp += ">";
  Options& o = options_;
  o.allowedModules = &c.addOption(valued({"--allowed-modules"}, "pattern1,pattern2",
                                         "URI patterns that determine which modules can be loaded and evaluated."));
  o.allowedResources = &c.addOption(valued({"--allowed-resources"}, "pattern1,pattern2",
                                           "URI patterns that determine which external resources can be read."));
  o.rootDir = &c.addOption(paths(valued(
      {"--root-dir"}, "path",
      "Restricts access to file-based modules and resources to those located under the root directory.")));
  o.cacheDir = &c.addOption(paths(valued({"--cache-dir"}, "path", "The cache directory for storing packages.")));
  o.workingDir = &c.addOption(
      paths(valued({"-w", "--working-dir"}, "path", "Base path that relative module paths are resolved against.")));
  o.properties = &c.addOption(valued({"-p", "--property"}, "name=value", "External property to set (repeatable)."));
  o.color = &c.addOption(choices(
      valued({"--color"}, "when",
             "Whether to format messages in ANSI color. Possible values of <when> are 'never', 'auto', and 'always'."),
      {"never", "auto", "always"}));
  o.noCache = &c.addOption(flag({"--no-cache"}, "Disable caching of packages"));
  o.format = &c.addOption(choices(valued({"-f", "--format"}, "text", formatHelp), formats()));
  o.envVars = &c.addOption(valued({"-e", "--env-var"}, "name=value", "Environment variable to set (repeatable)."));
  o.modulePath = &c.addOption(paths(valued(
      {"--module-path"}, std::string("path1") + kPathSeparator + "path2",
      "Directories, ZIP archives, or JAR archives to search when resolving `modulepath:` URIs.")));
  o.settings = &c.addOption(paths(valued({"--settings"}, "value", "Vyl settings module to use.")));
  o.timeout = &c.addOption(valued(
      {"-t", "--timeout"}, "number", "Duration, in seconds, after which evaluation of a source module will be timed out."));
  o.caCertificates = &c.addOption(
      paths(valued({"--ca-certificates"}, "path", "Only trust CA certificates from the provided file(s).")));
  o.proxy = &c.addOption(valued({"--http-proxy"}, "address", "Proxy to use for HTTP(S) connections."));
  o.noProxy = &c.addOption(
      valued({"--http-no-proxy"}, "pattern1,pattern", "Hostnames that should not be connected to via a proxy."));
  o.httpRewrites = &c.addOption(valued({"--http-rewrite"}, "from=to", "URL prefixes that should be rewritten."));
  o.httpHeaders = &c.addOption(valued({"--http-header"}, "<url-pattern>=<header name>:<header value>",
                                      "HTTP header to add to the request."));
  o.externalModuleReaders = &c.addOption(valued({"--external-module-reader"}, "<scheme>='<executable> [<arguments>]'",
                                                "External reader registrations for module URI schemes"));
  o.externalResourceReaders =
      &c.addOption(valued({"--external-resource-reader"}, "<scheme>='<executable> [<arguments>]'",
                          "External reader registrations for resource URI schemes"));
  o.traceMode = &c.addOption(choices(
      valued({"--trace-mode"}, "style",
             "Specifies how calls to trace() are formatted. Possible values of <style> are 'compact' and 'pretty'."),
      {"compact", "pretty"}));
  Option testPort = valued({"--test-port"}, "int", "Internal test option");
  // Hidden options are parsed like the others but left out of what users are shown.
  testPort.hidden = true;
  o.testPort = &c.addOption(std::move(testPort));
}

// Converts the options one after another and throws at the first bad one. In that case `values_`
// is partly filled, so it must not be used after an error.
void BaseOptions::finalize() {
  const Options& o = options_;
  CliBaseOptions::Fields& v = values_;
  v.allowedModules = unlessEmpty(patterns(*o.allowedModules));
  v.allowedResources = unlessEmpty(patterns(*o.allowedResources));
  if (auto text = singlePath(*o.rootDir)) v.rootDir = fs::path(*text);
  if (auto text = singlePath(*o.cacheDir)) v.moduleCacheDir = fs::path(*text);
  // The default comes from a default-constructed options record, so the working directory is set
  // even without `-w`. The next line replaces it when the option is given.
  v.workingDir = CliBaseOptions().normalizedWorkingDir();
  if (auto text = singlePath(*o.workingDir)) v.workingDir = fs::path(*text);
  // A property given by name alone counts as switched on, so its value is "true".
  v.externalProperties = unlessEmpty(pairs(*o.properties, "true"));
  std::optional<std::string> color = choice(*o.color, {"never", "auto", "always"});
  // choice() has already limited the text to the three known words, so parseColor() does not see
  // anything else.
  v.color = core::evaluatorSettings::parseColor(color.value_or("auto"));
  v.noCache = singleFlag(*o.noCache, false);
  format = single(*o.format);
  // Unlike a property, an environment variable given without "=" gets the empty text.
  v.environmentVariables = unlessEmpty(pairs(*o.envVars, ""));
  std::vector<fs::path> modulePath;
  // Each piece is converted by itself, so that an error concerns one path and not the whole joined
  // value. The order of the pieces is kept as the search order.
  for (const std::string& piece : splitAll(*o.modulePath, kPathSeparator)) {
    modulePath.emplace_back(pathText(*o.modulePath, piece));
  }
  v.modulePath = unlessEmpty(modulePath);
  if (auto text = single(*o.settings)) {
    try {
      v.settings = parseModuleName(*text);
    } catch (const CliException& e) {
      // parseModuleName() reports bad syntax as a general error. It is thrown again here as an
      // error of `--settings`, so the message leads to the right option.
      throw optionError(*o.settings, e.what());
    }
  }
  if (auto text = single(*o.timeout)) {
    // A negative time-out would fire at once, and one whose nanoseconds overflow could not be
    // scheduled: both are refused here rather than failing inside the evaluator.
    int64_t seconds = integer<int64_t>(*o.timeout, *text);
    if (seconds < 0) throw optionError(*o.timeout, *text + " is not a valid time-out: it must not be negative");
    // The limit is 9223372036 seconds: that many still fit into 64 bits as nanoseconds, and
    // 9223372037 do not. Dividing the maximum avoids the overflow that multiplying the input could
    // cause.
    if (seconds > INT64_MAX / 1000000000) throw optionError(*o.timeout, *text + " is too large for a time-out");
    v.timeout = std::chrono::seconds(seconds);
  }
  // Each occurrence adds a file to the list.
  for (const std::string& text : allValues(*o.caCertificates)) {
    v.caCertificates.emplace_back(pathText(*o.caCertificates, text));
  }
  if (auto text = single(*o.proxy)) v.httpProxy = proxyUri(*o.proxy, *text);
  if (auto text = single(*o.noProxy)) v.httpNoProxy = splitLiteral(*text, ",");
  std::vector<std::pair<Uri, Uri>> rewrites;
  // Where each prefix stands in `rewrites`: a later rule for it replaces the earlier target in
  // place, found without a pass over all the rules before it.
  std::unordered_map<Uri, size_t, core::util::UriHash> rewriteIndex;
  for (const auto& occurrence : o.httpRewrites->occurrences) {
    auto [from, to] = cutAtEquals(occurrence.value);
    // A rule without "=" has no target and is refused. Because the cut is made at the first "=",
    // the target may contain further ones but the prefix may not.
    if (!to) throw optionError(*o.httpRewrites, "Rewrites must be in the form of <from>=<to>");
    Uri fromUri = rewriteUri(*o.httpRewrites, from);
    Uri toUri = rewriteUri(*o.httpRewrites, *to);
    // The size before the insertion is the index the new rule will get. emplace() stores a copy of
    // the prefix, so moving `fromUri` afterwards leaves the key intact. The rules a=b, c=d, a=e
    // end up as a=e, c=d, with the first position kept.
    auto [at, added] = rewriteIndex.emplace(fromUri, rewrites.size());
    if (added) {
      rewrites.emplace_back(std::move(fromUri), std::move(toUri));
    } else {
      rewrites[at->second].second = std::move(toUri);
    }
  }
  v.httpRewrites = unlessEmpty(rewrites);
  HttpHeaders headers;
  for (const auto& occurrence : o.httpHeaders->occurrences) {
    auto [pattern, spec] = cutAtEquals(occurrence.value);
    try {
      // Called just for the exception it throws on a malformed pattern. The pattern is stored as
      // text below, so an error has to surface here, where the option is still known.
      core::util::GlobResolver::toRegexPattern(pattern);
    } catch (const std::exception& e) {
      throw optionError(*o.httpHeaders, e.what());
    }
    // A value without "=" gives an empty spec, which has no colon and therefore fails in the same
    // way as a badly formed header.
    auto header = matchHeader(spec.value_or(""));
    if (!header) throw optionError(*o.httpHeaders, "Header '" + spec.value_or("") + "' is not in 'name:value' format.");
    try {
      IoUtils::validateHeaderName(header->first);
      IoUtils::validateHeaderValue(header->second);
    } catch (const std::invalid_argument& e) {
      throw optionError(*o.httpHeaders, e.what());
    }
    // Values add up here instead of replacing each other: giving the same pattern and header name
    // twice keeps both values, in order.
    headers[pattern][header->first].push_back(header->second);
  }
  v.httpHeaders = unlessEmpty(headers);
  v.externalModuleReaders = unlessEmpty(externalReaders(*o.externalModuleReaders));
  v.externalResourceReaders = unlessEmpty(externalReaders(*o.externalResourceReaders));
  // Without the option the trace mode stays unset, so no choice is made on the user's behalf.
  if (auto mode = choice(*o.traceMode, {"compact", "pretty"})) {
    v.traceMode = *mode == "pretty" ? core::runtime::TraceMode::PRETTY : core::runtime::TraceMode::COMPACT;
  }
  if (auto text = single(*o.testPort)) v.testPort = integer<int32_t>(*o.testPort, *text);
}

// Builds the record for one command. The stored values are copied, so the call can be repeated
// with other modules and leaves this object as it was. It has to follow finalize(), both here and
// on the project options passed in.
CliBaseOptions BaseOptions::baseOptions(std::vector<Uri> modules, const ProjectOptions* projectOptions, bool testMode,
                                        bool powerAssertionsEnabled) const {
  CliBaseOptions::Fields fields = values_;
  fields.sourceModules = std::move(modules);
  // Commands that declare no project options pass none, and the three fields then keep their
  // initial values.
  if (projectOptions) {
    fields.projectDir = projectOptions->projectDir;
    fields.omitProjectSettings = projectOptions->omitProjectSettings;
    fields.noProject = projectOptions->noProject;
  }
  fields.testMode = testMode;
  fields.powerAssertionsEnabled = powerAssertionsEnabled;
  return CliBaseOptions(std::move(fields));
}

// Turns a module word into a URI by trying the forms in turn: "-", a URI, an absolute Windows
// path, and lastly a plain file path. The order matters because the last form accepts nearly
// anything.
Uri BaseOptions::parseModuleName(const std::string& text) {
  if (text == "-") return Uri::parse("repl:text");
  if (IoUtils::isUriLike(text)) {
    try {
      return Uri::parse(text);
    } catch (const UriSyntaxException& e) {
      throw CliException(syntaxMessage("Module URI", text, e), 1);
    }
  }
  // Has to come before the plain path case, where the colon after the drive letter would get "./"
  // in front as if it were part of a relative name.
  if (IoUtils::isWindowsAbsolutePath(text)) return core::fileUriOf(fs::path(text));
  std::string path = asPlatformPath(IoUtils::toNormalizedPathString(text));
  // A path is any file name, but as a relative URI reference a colon in its first segment would
  // read as a scheme. "./" in front names the same file and keeps the reference a path.
  if (!path.starts_with("/") && path.substr(0, path.find('/')).find(':') != std::string::npos) {
    // "a:b.vyl" becomes "./a:b.vyl". "dir/a:b.vyl" stays unchanged, because its colon comes after
    // the first slash, and so does a path that starts with "/".
    path = "./" + path;
  }
  try {
    // Built from components without a scheme, so a relative path stays a relative reference that
    // can still be resolved against the working directory.
    return Uri::fromComponents(std::nullopt, std::nullopt, std::nullopt, -1, path, std::nullopt, std::nullopt);
  } catch (const UriSyntaxException& e) {
    throw CliException(syntaxMessage("Module URI", text, e), 1);
  }
}

void ProjectOptions::declare(Command& c) {
  projectDirOption_ = &c.addOption(paths(valued(
      {"--project-dir"}, "path",
      "The project directory to use for this command. By default, searches up from the working directory for a "
      "VylProject file.")));
  omitProjectSettingsOption_ =
      &c.addOption(flag({"--omit-project-settings"}, "Ignores evaluator settings set in the VylProject file."));
  noProjectOption_ =
      &c.addOption(flag({"--no-project"}, "Disables loading settings and dependencies from the VylProject file."));
}

// Has to run before BaseOptions::baseOptions() is given this object, since that call copies the
// three fields as they stand.
void ProjectOptions::finalize() {
  if (auto text = singlePath(*projectDirOption_)) projectDir = fs::path(*text);
  omitProjectSettings = singleFlag(*omitProjectSettingsOption_, false);
  noProject = singleFlag(*noProjectOption_, false);
}

void TestOptions::declare(Command& c) {
  junitReportDir_ = &c.addOption(paths(valued({"--junit-reports"}, "dir", "Directory where to store JUnit reports.")));
  junitAggregateReports_ =
      &c.addOption(flag({"--junit-aggregate-reports"}, "Aggregate JUnit reports into a single file."));
  junitAggregateSuiteName_ =
      &c.addOption(valued({"--junit-aggregate-suite-name"}, "name", "The name of the root JUnit test suite."));
  overwrite_ = &c.addOption(flag({"--overwrite"}, "Force generation of expected examples."));
  reporter_ = &c.addOption(
      choices(valued({"--test-reporter"}, "(spec|minimal)", "Which test reporter to use for CLI output."),
              {"spec", "minimal"}));
}

void TestOptions::finalize() {
  // The last `--junit-reports` counts; the two flags may repeat.
  if (!junitReportDir_->occurrences.empty()) {
    // The path check is applied to the last occurrence alone, so earlier ones are dropped without
    // being looked at.
    options_.junitDir = fs::path(pathText(*junitReportDir_, junitReportDir_->occurrences.back().value));
  }
  options_.junitAggregateReports = !junitAggregateReports_->occurrences.empty();
  options_.junitAggregateSuiteName = single(*junitAggregateSuiteName_).value_or("vyl-tests");
  options_.overwrite = !overwrite_->occurrences.empty();
  std::optional<std::string> reporter = choice(*reporter_, {"spec", "minimal"});
  // Comparing an empty optional with a word gives false, so a missing option falls through to SPEC
  // together with an explicit "spec".
  options_.reporter = reporter == "minimal" ? TestReporter::MINIMAL : TestReporter::SPEC;
}

}  // namespace vyl::cli::commons
