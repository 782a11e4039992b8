// Reading and writing the lock file.
#include "core/packages/project_deps.h"

#include "core/packages/dependency_metadata.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/util/json/json.h"
#include "core/util/json/json_writer.h"
#include "core/util/utf8_append.h"

namespace vyl::core::packages {

using util::fromUtf8;
using util::toUtf8;
using util::json::Json;
using Value = Json::Value;

namespace {

// Converts the lock file between its JSON text and an ordered list of entries with a hash index
// over their keys. `parse` checks the schema version, reads each entry through `parseEntry` and
// hands the list to the constructor, which builds the index that `get` and the comparison use.
// `write` goes through the list itself, so the file keeps the order of the entries. List and index
// must stay in step, since the index holds positions in the list.
Dependency parseEntry(const Value& value) {
  auto* object = std::get_if<std::shared_ptr<Json::JsObject>>(&value);
  if (!object) throw runtime::VmExceptionBuilder().adhocEvalError("invalid object").build();
  const Json::JsObject& o = **object;
  std::string type = toUtf8(o.getString(u"type"));
  PackageUri uri = o.get(u"uri", [](const Value& v) {
    auto* s = std::get_if<std::u16string>(&v);
    if (!s) throw Json::FormatException("string", Json::kindName(v));
    PackageUri parsed = PackageUri::parse(toUtf8(*s));
    // The checksum has its own member in a remote entry, so the URI may not carry one as well.
    checkHasNoChecksumComponent(parsed);
    return parsed;
  });
  // A remote entry must have `checksums` and is given an empty path. Otherwise `path` is required
  // and no checksums are stored.
  if (type == "remote") {
    Checksums checksums = o.get(u"checksums", [](const Value& v) { return DependencyMetadata::parseChecksums(v); });
    return Dependency{uri.uri(), false, std::move(checksums), {}};
  }
  return Dependency{uri.uri(), true, std::nullopt, toUtf8(o.getString(u"path"))};
}

}  // namespace

ProjectDeps ProjectDeps::parse(std::string_view utf8Text) {
  std::shared_ptr<Json::JsObject> root = Json::parseObject(fromUtf8(utf8Text));
  int32_t version = root->getInt(u"schemaVersion");
  // Tested before the entries are touched, so a file with another schema is reported by its
  // version and not by some member that fails to parse.
  if (version != 1) throw PackageLoadError(runtime::ErrorMessages::create("unsupportedProjectDepsVersion", {version}));
  Entries entries = root->get(u"resolvedDependencies", [](const Value& v) {
    auto* object = std::get_if<std::shared_ptr<Json::JsObject>>(&v);
    if (!object) throw Json::FormatException(u"resolvedDependencies", "object", Json::kindName(v));
    Entries result;
    result.reserve((*object)->size());
    for (const auto& [name, entry] : **object) {
      Dependency dependency = parseEntry(entry);
      // The key comes from the member name and is not derived from the entry's `uri`.
      result.emplace_back(CanonicalPackageUri::of(toUtf8(name)), std::move(dependency));
    }
    return result;
  });
  return ProjectDeps(std::move(entries));
}

std::string ProjectDeps::write() const {
  std::string out;
  util::json::JsonWriter w(out);
  w.setIndent("  ");
  w.beginObject();
  w.name(u"schemaVersion").value(1);
  w.name(u"resolvedDependencies").beginObject();
  for (const auto& [key, dependency] : entries_) {
    w.name(fromUtf8(key.toString())).beginObject();
    w.name(u"type").value(dependency.isLocal ? u"local" : u"remote");
    w.name(u"uri").value(fromUtf8(dependency.packageUri.toString()));
    if (dependency.isLocal) {
      // Works on a copy, so the entry keeps its own separators while the file gets forward
      // slashes: `..\lib` is written as `../lib`.
      std::string path = dependency.path;
      for (char& c : path) if (c == '\\') c = '/';
      w.name(u"path").value(fromUtf8(path));
    } else {
      w.name(u"checksums").beginObject();
      w.name(u"sha256").value(fromUtf8(dependency.checksums ? dependency.checksums->sha256 : ""));
      w.endObject();
    }
    w.endObject();
  }
  w.endObject();
  w.endObject();
  w.close();
  out += '\n';
  return out;
}

// Positions are stored instead of pointers, so the index still fits after the object is copied or
// moved with its list.
ProjectDeps::ProjectDeps(Entries entries) : entries_(std::move(entries)) {
  index_.reserve(entries_.size());
  // Should two names read back as one key, the first one is found, as a scan would find it.
  for (size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].first, i);
}

// Null when the key is absent. The pointer leads into `entries_`, so it lasts only as long as this
// object does.
const Dependency* ProjectDeps::get(const CanonicalPackageUri& uri) const {
  auto it = index_.find(uri);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

// With equal sizes and distinct keys, finding every entry of one side in the other is enough; no
// second pass is needed.
bool ProjectDeps::operator==(const ProjectDeps& o) const {
  if (entries_.size() != o.entries_.size()) return false;
  for (const auto& [key, dependency] : entries_) {
    const Dependency* other = o.get(key);
    if (!other || !(*other == dependency)) return false;
  }
  return true;
}

std::string ProjectDeps::toString() const {
  std::string out = "ProjectDeps {";
  for (size_t i = 0; i < entries_.size(); ++i) {
    out += (i ? ", " : "") + entries_[i].first.toString() + "=" + entries_[i].second.toString();
  }
  return out + "}";
}

// A remote entry without checksums prints `null`, as the empty optional must not be dereferenced.
std::string Dependency::toString() const {
  if (isLocal) return "LocalDependency{path=" + path + ", packageUri=" + packageUri.toString() + "}";
  return "RemoteDependency{checksums=" + (checksums ? checksums->toString() : std::string("null")) +
         ", packageUri=" + packageUri.toString() + "}";
}

}  // namespace vyl::core::packages
