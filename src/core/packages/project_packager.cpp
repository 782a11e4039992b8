// Packaging a project: the files it ships, the check that their imports stay inside it, the archive, the metadata and their checksums.
#include "core/packages/project_packager.h"

#include <algorithm>
#include <fstream>
#include <map>

#include "core/ast/builder/imports_and_reads_parser.h"
#include "core/file_uris.h"
#include "core/http/http_client.h"
#include "core/module/module_key_factories.h"
#include "core/packages/dependency_metadata.h"
#include "core/packages/package_zip.h"
#include "core/packages/project_dependencies.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/module_resolver.h"
#include "core/runtime/vm_exception.h"
#include "core/util/byte_array_utils.h"
#include "core/util/glob_resolver.h"
#include "core/util/host_errors.h"
#include "core/util/io_errors.h"
#include "core/util/io_utils.h"
#include "core/util/string_utils.h"
#include "core/util/utf8_append.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

namespace fs = std::filesystem;
using runtime::ErrorMessages;
using runtime::MessageArgument;
using util::IoUtils;
using util::Uri;

namespace {

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw util::IoError(file.string() + ": cannot be written");
}

// Whether `text` matches "\w+:.*" as a whole: word characters (ASCII letters, digits and "_"),
// a colon, then anything but a line terminator (LF, CR, U+0085, U+2028, U+2029). Tested by hand,
// as a regular-expression engine that backtracks by recursion overflows the stack on a long URI.
bool hasScheme(const std::string& text) {
  size_t i = 0;
  auto isWord = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
  while (i < text.size() && isWord(text[i])) ++i;
  if (i == 0 || i == text.size() || text[i] != ':') return false;
  for (size_t k = i + 1; k < text.size(); ++k) {
    auto c = static_cast<unsigned char>(text[k]);
    if (c == '\n' || c == '\r') return false;
    if (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0x85) return false;
    if (c == 0xE2 && k + 2 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[k + 2]) == 0xA8 || static_cast<unsigned char>(text[k + 2]) == 0xA9)) {
      return false;
    }
  }
  return true;
}

bool isAbsoluteImport(const std::string& text) { return text.starts_with('@') || hasScheme(text); }

// The names of the directories of an absolute path below the root, "." and ".." resolved.
std::vector<std::string> namesOf(const fs::path& path) {
  std::vector<std::string> names;
  for (const fs::path& name : path.lexically_normal().relative_path()) {
    if (!name.empty()) names.push_back(name.string());
  }
  return names;
}

bool isUnder(const fs::path& path, const fs::path& dir) {
  auto p = path.begin();
  for (auto d = dir.begin(); d != dir.end(); ++d, ++p) {
    if (d->empty()) continue;
    if (p == path.end() || *p != *d) return false;
  }
  return true;
}

// A lock file older than the project's declarations (written before a declared version was
// raised) would have the metadata name the older version, which evaluating the project refuses.
void checkNotOlderThanDeclared(const Uri& projectFileUri, const PackageUri& declared, const Dependency& resolved) {
  PackageUri resolvedUri(resolved.packageUri);
  if (resolvedUri.version().compareTo(declared.version()) < 0) {
    throw PackageLoadError(ErrorMessages::create("projectDependenciesOutOfDateInProject",
                                                 {projectFileUri.toString(), declared.getDisplayName(),
                                                  resolvedUri.getDisplayName()}));
  }
}

}  // namespace

ProjectPackager::ProjectPackager(std::vector<std::shared_ptr<const Project>> projects, fs::path workingDir,
                                 std::string outputPathPattern, StackFrameTransformer transformer, bool color,
                                 std::shared_ptr<SecurityManager> securityManager,
                                 std::shared_ptr<http::HttpClient> httpClient, bool skipPublishCheck, std::ostream& out)
    : projects_(std::move(projects)),
      workingDir_(std::move(workingDir)),
      outputPathPattern_(std::move(outputPathPattern)),
      transformer_(std::move(transformer)),
      color_(color),
      securityManager_(securityManager),
      packageResolver_(PackageResolver::getInstance(std::move(securityManager), std::move(httpClient), std::nullopt)),
      skipPublishCheck_(skipPublishCheck),
      out_(out) {}

ProjectPackager::~ProjectPackager() {
  try {
    packageResolver_->close();
  } catch (...) {
  }
}

void ProjectPackager::createPackages() {
  for (const auto& project : projects_) {
    PackageResult result = doPackage(*project);
    for (const fs::path* path : {&result.zipFile, &result.zipChecksumFile, &result.metadataFile,
                                 &result.metadataChecksumFile}) {
      out_ << IoUtils::relativize(*path, workingDir_).string() << '\n';
    }
    out_.flush();
  }
}

PackageResult ProjectPackager::doPackage(const Project& project) {
  if (!project.package) {
    throw VylException(ErrorMessages::create("noPackageDefinedByProject", {project.projectFileUri.toString()}));
  }
  const Package& package = *project.package;
  for (const auto& [uri, result] : results_) {
    if (uri == package.uri) return result;
  }
  std::vector<fs::path> files = collectPackageElements(project, package);
  for (const fs::path& file : files) {
    if (file.native().ends_with(".vyl")) validateImportsAndReads(project, file);
  }
  std::string outputPath = outputPathPattern_;
  for (auto [placeholder, value] : {std::pair<std::string, std::string>{"%{name}", package.name},
                                    std::pair<std::string, std::string>{"%{version}", package.version.toString()}}) {
    for (size_t at = outputPath.find(placeholder); at != std::string::npos; at = outputPath.find(placeholder, at + value.size())) {
      outputPath.replace(at, placeholder.size(), value);
    }
  }
  fs::path outputDir = workingDir_ / outputPath;
  std::string baseName = IoUtils::takeLastSegment(package.uri.uri().path().value_or(""), '/');
  // The system takes a file name only up to a NUL (from the package's name, or a %00 in its URI),
  // so all four artifacts would land in one other file.
  if (std::string metadataPath = (outputDir / baseName).string(); metadataPath.find('\0') != std::string::npos) {
    throw VylException("Nul character not allowed: " + util::StringUtils::showNul(metadataPath));
  }
  PackageResult result{outputDir / (baseName + ".zip"), outputDir / (baseName + ".zip.sha256"), outputDir / baseName,
                       outputDir / (baseName + ".sha256"), ""};

  fs::path projectDir = Project::directoryOf(project.projectFileUri);
  std::vector<std::pair<std::string, fs::path>> entries;
  for (const fs::path& file : files) {
    entries.emplace_back(IoUtils::toNormalizedPathString(IoUtils::relativize(file, projectDir)), file);
  }
  fs::create_directories(outputDir);
  std::string zipChecksum = PackageZip::writeArchive(result.zipFile, entries);

  DependencyMetadata metadata{package.name,          package.uri,      package.version, package.packageZipUrl,
                              Checksums{zipChecksum}, buildDependencies(project),       package.sourceCodeUrlScheme,
                              package.sourceCode,     package.documentation,            package.license,
                              package.licenseText,    package.authors,                  package.issueTracker,
                              package.description,    project.annotations};
  std::string document = metadata.write();
  writeText(result.metadataFile, document);
  result.metadataChecksum = util::ByteArrayUtils::sha256(util::ByteArrayUtils::of(document));
  writeText(result.zipChecksumFile, zipChecksum);
  writeText(result.metadataChecksumFile, result.metadataChecksum);
  if (!skipPublishCheck_) checkAlreadyPublishedPackage(package, result.metadataChecksum);
  results_.emplace_back(package.uri, result);
  return result;
}

std::vector<fs::path> ProjectPackager::collectPackageElements(const Project& project, const Package& package) {
  std::vector<std::shared_ptr<const util::GlobPattern>> excludes;
  for (const std::string& glob : package.exclude) {
    try {
      excludes.push_back(util::GlobResolver::toRegexPattern(glob));
    } catch (const std::exception& e) {
      throw VylException(e.what(), std::current_exception());
    }
  }
  fs::path projectDir = Project::directoryOf(project.projectFileUri);
  fs::path realProjectDir = fs::weakly_canonical(projectDir);
  std::vector<fs::path> files;
  std::map<std::string, fs::path> entryNames;
  for (auto it = fs::recursive_directory_iterator(projectDir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::directory_entry& entry = *it;
    // Follows a link to a regular file. A link that leads nowhere, whether to nothing or round in a
    // loop, names no file to ship.
    std::error_code linkError;
    if (!entry.is_regular_file(linkError)) continue;
    if (entry.is_symlink() && !isUnder(fs::weakly_canonical(entry.path()), realProjectDir)) {
      continue;  // a link out of the project would publish a file the project does not hold
    }
    std::string name = entry.path().filename().string();
    std::string relative = IoUtils::toNormalizedPathString(IoUtils::relativize(entry.path(), projectDir));
    bool excluded = false;
    for (const auto& pattern : excludes) excluded = excluded || pattern->matches(name) || pattern->matches(relative);
    if (excluded) continue;
    // Archive entry names are UTF-8, and an archive that says so of a name that is not cannot be
    // opened, by the package's users or by other tools.
    if (IoUtils::decodeUtf8(relative) != relative) {
      throw VylException("Cannot package file `" + IoUtils::decodeUtf8(entry.path().string()) +
                         "`, because its name is not valid UTF-8.");
    }
    // A backslash in a name is written as "/", so a file named `..\x`, `x\` or `a\\b` would become
    // an entry that leads out of the archive, a directory, or a path that no reader finds.
    for (size_t start = 0;;) {
      size_t slash = relative.find('/', start);
      std::string piece = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      if (piece.empty() || piece == "." || piece == "..") {
        throw VylException("Cannot package file `" + entry.path().string() + "`, because its path in the archive, `" +
                           relative + "`, names another path.");
      }
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    // `a\b` and `a/b` would be one entry name, and readers would find only one of the two files.
    if (auto [earlier, added] = entryNames.emplace(relative, entry.path()); !added) {
      auto [first, second] = std::minmax(earlier->second.native(), entry.path().native());
      throw VylException("Cannot package files `" + first + "` and `" + second + "`, because both would be the entry `" +
                         relative + "` of the archive.");
    }
    files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
  return files;
}

void ProjectPackager::validateImportsAndReads(const Project& project, const fs::path& file) {
  fs::path projectDir = Project::directoryOf(project.projectFileUri);
  const std::vector<std::string> projectNames = namesOf(projectDir);
  // Read as a module is loaded: a source that is not UTF-8 is refused there, so it would be
  // published as a module that no one can import.
  std::vector<uint8_t> bytes = IoUtils::readFile(file);
  std::string source;
  try {
    source = IoUtils::decodeUtf8Strict(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const util::IoError& e) {
    throw util::IoError(file.string() + " (" + e.what() + ")");
  }
  std::vector<ast::builder::ImportsAndReadsEntry> entries;
  try {
    Uri uri = fileUriOf(file);
    entries = ast::builder::ImportsAndReadsParser::parse(uri.toString(), IoUtils::getNameWithoutExtension(file.string()),
                                                        source);
  } catch (const runtime::VmException& e) {
    std::rethrow_exception(e.toVylException(transformer_, color_));
  }
  for (const auto& entry : entries) {
    std::string text = util::toUtf8(entry.stringValue);
    if (isAbsoluteImport(text)) continue;
    auto fail = [&](const char* key) {
      std::rethrow_exception(runtime::VmExceptionBuilder()
                                 .evalError(key, {MessageArgument(text)})
                                 .withSourceSection(entry.sourceSection)
                                 .build()
                                 .toVylException(transformer_, color_));
    };
    Uri uri;
    try {
      uri = IoUtils::toUri(text);
    } catch (const util::UriSyntaxException&) {
      fail("invalidModuleUri");
    }
    if (text.starts_with('/') && projectDir.string() != "/") fail("invalidRelativeProjectImport");
    // The directories from the root down to where the import has led so far, "." and ".."
    // resolved as they come: one step per segment, however many segments the import has.
    std::vector<std::string> current = namesOf(file.parent_path());
    bool inside = current.size() >= projectNames.size() &&
                  std::equal(projectNames.begin(), projectNames.end(), current.begin());
    std::string path = uri.path().value_or("");
    std::vector<std::string> segments;
    for (size_t start = 0; start <= path.size();) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      segments.push_back(path.substr(start, slash - start));
      start = slash + 1;
    }
    while (!segments.empty() && segments.back().empty()) segments.pop_back();
    for (std::string segment : segments) {
      for (char& c : segment) {
        if (std::string_view("\\<>:\"|?*").find(c) != std::string_view::npos) c = '_';
      }
      if (segment == "..") {
        if (!current.empty()) current.pop_back();
      } else if (!segment.empty() && segment != ".") {
        current.push_back(segment);
      }
      // Below the project's depth the import has left it; at or above, it is still inside,
      // since only the last directory is ever taken away.
      if (!inside || current.size() < projectNames.size()) fail("invalidRelativeProjectImport");
    }
  }
}

RemoteDependencies ProjectPackager::buildDependencies(const Project& project) {
  RemoteDependencies result;
  try {
    runtime::ModuleResolver resolver({module::ModuleKeyFactories::file()});
    ProjectDependencies manager(project.dependencies, &resolver, securityManager_.get(), nullptr);
    for (const auto& [name, remote] : project.dependencies.remoteDependencies) {
      Dependency resolved = manager.getResolvedDependency(remote.packageUri.uri());
      checkNotOlderThanDeclared(project.projectFileUri, remote.packageUri, resolved);
      if (resolved.isLocal) {
        // The lock file chose a local project of the same package over the published one: the
        // metadata names that project's package, as for a declared local dependency.
        CanonicalPackageUri key = CanonicalPackageUri::fromPackageUri(remote.packageUri);
        const Project* local = nullptr;
        for (const auto& [n, p] : project.localProjectDependencies) {
          if (CanonicalPackageUri::fromPackageUri(p->package->uri) == key) local = p.get();
        }
        if (!local) {
          throw VylException("Cannot package project " + project.projectFileUri.toString() + ": its dependency `" +
                             name + "` is resolved to a local project that it does not declare.");
        }
        PackageResult packaged = doPackage(*local);
        result.emplace_back(name, RemoteDependency{local->package->uri.toExternalPackageUri(),
                                                   Checksums{packaged.metadataChecksum}});
        continue;
      }
      result.emplace_back(name, RemoteDependency{PackageUri(resolved.packageUri).toExternalPackageUri(), resolved.checksums});
    }
    for (const auto& [name, local] : project.localProjectDependencies) {
      const PackageUri& uri = local->package->uri;
      Dependency resolved = manager.getResolvedDependency(uri.uri());
      if (resolved.isLocal) {
        PackageResult packaged = doPackage(*local);
        result.emplace_back(name, RemoteDependency{uri.toExternalPackageUri(), Checksums{packaged.metadataChecksum}});
      } else {
        checkNotOlderThanDeclared(project.projectFileUri, uri, resolved);
        result.emplace_back(name,
                            RemoteDependency{PackageUri(resolved.packageUri).toExternalPackageUri(), resolved.checksums});
      }
    }
  } catch (const PackageLoadError& e) {
    throw VylException(ErrorMessages::create("unexpectedPackageLoadError", {project.projectFileUri.toString(), std::string(e.what())}),
                       std::current_exception());
  } catch (const runtime::VmException& e) {
    // the lock file could not be read: its report is the detail
    std::string detail;
    try {
      std::rethrow_exception(e.toVylException(transformer_, color_));
    } catch (const std::exception& x) {
      detail = x.what();
    }
    throw VylException(ErrorMessages::create("unexpectedPackageLoadError", {project.projectFileUri.toString(), detail}),
                       std::current_exception());
  }
  return result;
}

void ProjectPackager::checkAlreadyPublishedPackage(const Package& package, const std::string& metadataChecksum) {
  try {
    auto [metadata, published] = packageResolver_->getDependencyMetadataAndComputeChecksum(package.uri);
    if (published.sha256 == metadataChecksum) return;
    throw VylException(ErrorMessages::create("packageAlreadyPublishedWithDifferentContents",
                                             {package.uri.toString(), metadataChecksum, published.sha256}));
  } catch (const BadHttpStatusError& e) {
    if (e.statusCode() == 404) return;
    throw VylException(ErrorMessages::create("unableToAccessPublishedPackage",
                                             {package.name, package.packageZipUrl.toString(), std::to_string(e.statusCode())}),
                       std::current_exception());
  } catch (const SecurityManagerException& e) {
    throw VylException(e.what(), std::current_exception());
  } catch (const http::HttpClientException& e) {
    // a CA certificate file that is missing or unreadable, a redirect that cannot be followed
    throw VylException(e.what(), std::current_exception());
  } catch (const PackageLoadError& e) {
    throw VylException(e.what(), std::current_exception());
  } catch (const util::IoError& e) {
    throw VylException(e.what(), std::current_exception());
  } catch (const util::IllegalArgumentError& e) {
    // a package whose decoded path makes no metadata address (`%20` in it): the user's to fix
    throw VylException(e.message(), std::current_exception());
  }
}

std::string PackageResult::toString() const {
  return "PackageResult[zipFile=" + zipFile.string() + ", zipChecksumFile=" + zipChecksumFile.string() +
         ", metadataFile=" + metadataFile.string() + ", metadataChecksumFile=" + metadataChecksumFile.string() +
         ", metadataChecksum=" + metadataChecksum + "]";
}

}  // namespace vyl::core::packages
