// The common options record: normalised paths and module URIs, the project-file search, the text form.
#include "cli/commons/cli_base_options.h"

#include <algorithm>
#include <system_error>

#include "core/file_uris.h"
#include "cli/commons/cli_exception.h"
#include "core/util/io_utils.h"
#include "core/util/safe_files.h"

namespace vyl::cli::commons {

namespace fs = std::filesystem;
using core::util::IoUtils;
using core::util::Uri;

namespace {

// The file URI of the working directory, always with a final slash so that references resolve
// inside it: a directory that does not exist (yet) must not send them to its parent.
Uri directoryUri(const fs::path& dir) { return core::fileUriOf(dir / ""); }

// A plain function, so that it can be handed to the templates below as their `text` argument.
// `string()` gives the path without the quotes that streaming a path would add.
std::string pathText(const fs::path& p) { return p.string(); }

// Joins the items as "[a, b]"; an empty list gives "[]". `text` must return a std::string, because
// the separator in front of it is a character pointer and the `+` needs a string on one side.
template <class T, class F>
std::string listText(const std::vector<T>& items, F text) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + text(items[i]);
  return out + "]";
}

// An absent value prints as "null", so it stays distinct from a value that is given but empty,
// which prints as "[]" or "{}" through the other helpers.
template <class T, class F>
std::string optionalText(const std::optional<T>& value, F text) {
  return value ? text(*value) : std::string("null");
}

// Prints the entries as "{k=v, k2=v2}" in the map's own iteration order, which for an `OrderedMap`
// is the order of insertion. Both keys and values go through the same `text`.
template <class M, class F>
std::string mapText(const M& map, F text) {
  std::string out = "{";
  bool first = true;
  for (const auto& [k, v] : map) {
    out += (first ? "" : ", ") + text(k) + "=" + text(v);
    first = false;
  }
  return out + "}";
}

std::string identity(const std::string& s) { return s; }

}  // namespace

// Also the default of `Fields::workingDir`, so merely creating a `Fields` can throw. A failure is
// turned into a CliException with exit code 1 here, because it can happen before `CliCommand::run`
// is there to map it.
fs::path CliBaseOptions::currentDir() {
  try {
    return IoUtils::getCurrentWorkingDir();
  } catch (const fs::filesystem_error& e) {
    throw CliException(core::util::SafeFiles::describe(e), 1);
  }
}

// The raw fields are stored first, since `normalize` reads them from the member and not from the
// parameter, which has been moved from.
CliBaseOptions::CliBaseOptions(Fields fields) : fields_(std::move(fields)) { normalize(); }

CliBaseOptions& CliBaseOptions::operator=(const CliBaseOptions& other) {
  if (this != &other) {
    fields_ = other.fields_;
    // The derived paths and URIs are worked out again from the copied fields instead of being
    // copied from `other`.
    normalize();
  }
  return *this;
}

// Fills the `normalized...` members from `fields_`, which it leaves untouched. The working
// directory comes first, as every later step joins or resolves against it. Since assignment runs
// this again on a filled object, each optional is reset and each list cleared before it is filled;
// otherwise old entries would stay behind.
void CliBaseOptions::normalize() {
  // The `/` of paths keeps an absolute right side as it is: with the current directory /home/u,
  // "sub" gives /home/u/sub, while "/w" gives /w. The joins below follow the same rule. No "." or
  // ".." is folded here.
  normalizedWorkingDir_ = currentDir() / fields_.workingDir;
  normalizedRootDir_.reset();
  if (fields_.rootDir) normalizedRootDir_ = normalizedWorkingDir_ / *fields_.rootDir;
  workingDirUri_ = directoryUri(normalizedWorkingDir_);
  const Uri& base = workingDirUri_;
  normalizedSourceModules_.clear();
  for (const Uri& module : fields_.sourceModules) {
    // An absolute URI already says where it points, and a path that begins with '@' is not a file
    // below the working directory, so both are kept as given. A URI without a path counts as
    // having an empty one and is resolved.
    if (module.isAbsolute() || module.path().value_or("").starts_with('@')) {
      normalizedSourceModules_.push_back(module);
    } else {
      normalizedSourceModules_.push_back(IoUtils::resolve(base, module));
    }
  }
  // The order of the modules thus does not depend on the order in which they were given.
  // Duplicates are kept, and modules that compare equal stay in their given order.
  std::stable_sort(normalizedSourceModules_.begin(), normalizedSourceModules_.end(),
                   [](const Uri& a, const Uri& b) { return a.compareTo(b) < 0; });
  normalizedSettingsModule_.reset();
  if (fields_.settings) {
    // Only an absolute URI is exempt here; unlike for the source modules, a leading '@' has no
    // special meaning and is resolved like any relative path.
    normalizedSettingsModule_ = fields_.settings->isAbsolute() ? *fields_.settings : IoUtils::resolve(base, *fields_.settings);
  }
  normalizedModulePath_.reset();
  if (fields_.modulePath) {
    // Made before the loop so that a module path given as an empty list remains present but empty.
    // `CliCommand::getModulePath` depends on this: a present list, even an empty one, overrides
    // that of the project.
    normalizedModulePath_.emplace();
    for (const fs::path& p : *fields_.modulePath) normalizedModulePath_->push_back(normalizedWorkingDir_ / p);
  }
  normalizedModuleCacheDir_.reset();
  if (fields_.moduleCacheDir) normalizedModuleCacheDir_ = normalizedWorkingDir_ / *fields_.moduleCacheDir;
  normalizedCaCertificates_.clear();
  for (const fs::path& p : fields_.caCertificates) normalizedCaCertificates_.push_back(normalizedWorkingDir_ / p);
}

// Const, yet it fills mutable members; `call_once` lets several threads ask at the same time. "No
// file found" is remembered like a found file. If the search throws, the flag stays unset and the
// next call searches again.
std::optional<fs::path> CliBaseOptions::getNormalizedProjectFile() const {
  std::call_once(projectFileOnce_, [this] {
    if (fields_.projectDir) {
      // A given project directory switches the upward search off. The file need not exist at this
      // point: no check is made, so a missing one shows up only when it is loaded.
      projectFile_ = *fields_.projectDir / "VylProject";
    } else {
      projectFile_ = getProjectFile(normalizedWorkingDir_, fields_.rootDir);
    }
  });
  return projectFile_;
}

// Looks in `dir` itself, then in one parent after the other. With dir /w/a/b and root /w/a it
// tries /w/a/b and /w/a, then stops, because /w does not lie inside the root. The first file found
// wins, so the nearest project hides those above it.
std::optional<fs::path> CliBaseOptions::getProjectFile(const fs::path& dir, const std::optional<fs::path>& rootDir) {
  // "." and ".." folded and no final separator: the parent of /w/sub/.. is the parent of /w,
  // never /w/sub, and a root directory given as /w/sub/.. contains /w.
  fs::path current = IoUtils::normalWithoutTrailingSeparator(dir);
  std::optional<fs::path> root;
  if (rootDir) root = IoUtils::normalWithoutTrailingSeparator(*rootDir);
  while (true) {
    fs::path candidate = current / "VylProject";
    std::error_code ec;
    // With the error code overload, a directory that cannot be examined counts as having no
    // project file and the search goes on upward instead of throwing.
    if (fs::exists(candidate, ec)) return candidate;
    fs::path parent = current.parent_path();
    // Ends the loop at the top: the parent of "/" is "/" itself, and the parent of a single
    // relative name is empty.
    if (parent.empty() || parent == current) return std::nullopt;
    // A relative root directory, the empty one included, is never a prefix of the absolute
    // directories of the search: only the first directory is then looked in.
    if (root && (root->is_absolute() != parent.is_absolute() ||
                 !core::SecurityManagers::pathStartsWith(parent, *root))) {
      return std::nullopt;
    }
    current = parent;
  }
}

// Prints the fields as they were given, not their normalised forms. The list is written by hand,
// so a field added to `Fields` appears here only once a line is added for it.
std::string CliBaseOptions::toString() const {
  const Fields& f = fields_;
  auto uriText = [](const Uri& u) { return u.toString(); };
  auto patternText = [](const core::UriPattern& p) { return p.text(); };
  auto patterns = [&](const std::vector<core::UriPattern>& l) { return listText(l, patternText); };
  auto paths = [&](const std::vector<fs::path>& l) { return listText(l, pathText); };
  auto strings = [&](const OrderedMap<std::string, std::string>& m) { return mapText(m, identity); };
  auto readers = [](const ExternalReaders& m) { return core::evaluatorSettings::readersText(m); };
  // The rewrites are a list of pairs, not a map, so they print in square brackets: "[from=to,
  // from2=to2]".
  auto rewrites = [&](const std::vector<std::pair<Uri, Uri>>& l) {
    return listText(l, [](const std::pair<Uri, Uri>& p) { return p.first.toString() + "=" + p.second.toString(); });
  };
  // Nested one level deeper than `mapText` handles: the result has the form "{pattern={name=[v1,
  // v2]}}". Each level keeps its own `first` flag so that separators restart for every pattern.
  auto headers = [&](const HttpHeaders& h) {
    std::string out = "{";
    bool first = true;
    for (const auto& [pattern, names] : h) {
      out += (first ? "" : ", ") + pattern + "={";
      bool firstName = true;
      for (const auto& [name, values] : names) {
        out += (firstName ? "" : ", ") + name + "=" + listText(values, identity);
        firstName = false;
      }
      out += "}";
      first = false;
    }
    return out + "}";
  };
  auto boolText = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string out = "CliBaseOptions(sourceModules=" + listText(f.sourceModules, uriText);
  out += ", allowedModules=" + optionalText(f.allowedModules, patterns);
  out += ", allowedResources=" + optionalText(f.allowedResources, patterns);
  out += ", environmentVariables=" + optionalText(f.environmentVariables, strings);
  out += ", externalProperties=" + optionalText(f.externalProperties, strings);
  out += ", modulePath=" + optionalText(f.modulePath, paths);
  out += ", workingDir=" + f.workingDir.string();
  out += ", rootDir=" + optionalText(f.rootDir, pathText);
  out += ", settings=" + optionalText(f.settings, uriText);
  out += ", projectDir=" + optionalText(f.projectDir, pathText);
  // The whole duration is given in seconds and never split into larger units: 90 seconds print as
  // "PT90S".
  out += ", timeout=" +
         optionalText(f.timeout, [](const std::chrono::seconds& s) { return "PT" + std::to_string(s.count()) + "S"; });
  out += ", moduleCacheDir=" + optionalText(f.moduleCacheDir, pathText);
  out += ", color=" + optionalText(f.color, [](core::evaluatorSettings::Color c) {
           return std::string(core::evaluatorSettings::toString(c));
         });
  out += ", noCache=" + boolText(f.noCache);
  out += ", omitProjectSettings=" + boolText(f.omitProjectSettings);
  out += ", noProject=" + boolText(f.noProject);
  out += ", testMode=" + boolText(f.testMode);
  out += ", testPort=" + std::to_string(f.testPort);
  out += ", caCertificates=" + paths(f.caCertificates);
  out += ", httpProxy=" + optionalText(f.httpProxy, uriText);
  out += ", httpNoProxy=" + optionalText(f.httpNoProxy, [&](const std::vector<std::string>& l) { return listText(l, identity); });
  out += ", httpRewrites=" + optionalText(f.httpRewrites, rewrites);
  out += ", httpHeaders=" + optionalText(f.httpHeaders, headers);
  out += ", externalModuleReaders=" + optionalText(f.externalModuleReaders, readers);
  out += ", externalResourceReaders=" + optionalText(f.externalResourceReaders, readers);
  out += ", traceMode=" + optionalText(f.traceMode, [](core::runtime::TraceMode m) {
           return std::string(m == core::runtime::TraceMode::PRETTY ? "PRETTY" : "COMPACT");
         });
  out += ", powerAssertionsEnabled=" + boolText(f.powerAssertionsEnabled);
  return out + ")";
}

}  // namespace vyl::cli::commons
