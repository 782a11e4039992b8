// Reading and writing package metadata documents, annotation values included.
#include "core/packages/dependency_metadata.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/packages/debug_text.h"
#include "core/runtime/error_messages.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_regex.h"
#include "core/util/json/json_writer.h"
#include "core/util/utf8_append.h"
#include "core/vclass_info.h"
#include "core/util/host_errors.h"
#include "core/vyl_exception.h"

namespace vyl::core::packages {

using util::fromUtf8;
using util::toUtf8;
using util::Uri;
using util::json::Json;
using util::json::JsonWriter;
using Value = Json::Value;

namespace {

// Gives a pointer into the value, or null when it holds another kind, so callers can test and read
// in one step.
template <class T>
const T* as(const Value& v) {
  return std::get_if<T>(&v);
}

// The reference points into the object shared by `v`, so it must not outlive the last owner of
// that object.
const Json::JsObject& requireObject(const Value& v) {
  auto* o = as<std::shared_ptr<Json::JsObject>>(v);
  if (!o) throw Json::FormatException("object", Json::kindName(v));
  return **o;
}

const Json::JsArray& requireArray(const Value& v) {
  auto* a = as<std::shared_ptr<Json::JsArray>>(v);
  if (!a) throw Json::FormatException("array", Json::kindName(v));
  return **a;
}

std::string requireString(const Value& v) {
  auto* s = as<std::u16string>(v);
  if (!s) throw Json::FormatException("string", Json::kindName(v));
  return toUtf8(*s);
}

// An absent member gives no value, while a malformed URI is an error: it is rethrown under the
// member's name, with the parse failure kept as its cause.
std::optional<Uri> optionalUri(const Json::JsObject& o, std::u16string_view name) {
  const std::u16string* text = o.getStringOrNull(name);
  if (!text) return std::nullopt;
  try {
    return Uri::parse(toUtf8(*text));
  } catch (const std::exception& e) {
    throw Json::MappingException(name, std::current_exception(), e.what());
  }
}

// Builds on `optionalUri`, so a malformed URI and a missing one fail with different exceptions.
Uri requiredUri(const Json::JsObject& o, std::u16string_view name) {
  std::optional<Uri> uri = optionalUri(o, name);
  if (!uri) throw Json::MissingFieldException(o, name);
  return std::move(*uri);
}

std::optional<std::string> optionalString(const Json::JsObject& o, std::u16string_view name) {
  const std::u16string* s = o.getStringOrNull(name);
  return s ? std::optional<std::string>(toUtf8(*s)) : std::nullopt;
}

// The member's value, with an absent or null member read as the exported null.
ExportedValue memberOrNull(const Json::JsObject& o, std::u16string_view name) {
  const Value* v = o.get(name);
  return v ? DependencyMetadata::parseVObject(*v) : ExportedValue();
}

// A "DataSize" or "Duration" object: its unit symbol and its amount, which must be a double. The
// amount must be there before the symbol is looked up, and is of its kind only after that.
template <class Amount, class ParseUnit>
ExportedValue readUnitAmount(const Json::JsObject& o, const std::string& type, ParseUnit parseUnit) {
  std::u16string unit = o.getString(u"unit");
  const Value* amount = o.get(u"value");
  if (!amount || as<std::nullptr_t>(*amount)) throw Json::MissingFieldException(o, u"value");
  auto parsed = parseUnit(unit);
  if (!parsed) throw VylException("Invalid " + type + " unit symbol: " + toUtf8(unit));
  // Only the double alternative passes; an amount held as `int32_t` is refused as well.
  auto* d = as<double>(*amount);
  if (!d) throw Json::FormatException("double", Json::kindName(*amount));
  return ExportedValue(Amount(*d, *parsed));
}

std::string typeNameOf(const Value& v) { return std::string(Json::kindName(v)); }

// The elements (or keys) read so far of a "Set" or "Map" value, found by their hash, so that a
// large set or map reads in time linear in its size, as a hash set or map fills.
class HashIndex {
 public:
  // `at` turns a stored position into the value there, so the index keeps no copies. Different
  // values may share a hash, hence the `==` test on each candidate.
  template <class At>
  std::optional<size_t> find(const ExportedValue& value, At at) const {
    auto [first, last] = positions_.equal_range(value.hashCode());
    for (auto it = first; it != last; ++it) {
      if (at(it->second) == value) return it->second;
    }
    return std::nullopt;
  }
  // `position` must be the place the value has, or is about to get, in the caller's list, and that
  // place must not change afterwards.
  void add(const ExportedValue& value, size_t position) { positions_.emplace(value.hashCode(), position); }

 private:
  std::unordered_multimap<int32_t, size_t> positions_;
};

// ---- writing

[[noreturn]] void cannotRender(const std::string& type) {
  // Never returns, so one unsupported value anywhere inside an annotation ends the whole write.
  throw VylException("Error serializing annotation for VylProject:\n:  cannot render value with unexpected type: " + type);
}

void writeChecksums(JsonWriter& w, const Checksums& c) {
  w.beginObject();
  w.name(u"sha256").value(fromUtf8(c.sha256));
  w.endObject();
}

// Declared ahead because `writeVObject` and `writeValue` call each other for nested values.
void writeValue(JsonWriter& w, const ExportedValue& value);

// The member names and the nesting must match what `parseVObject` reads for "VObject". Properties
// keep the order in which the object lists them.
void writeVObject(JsonWriter& w, const VObject& object) {
  w.beginObject();
  w.name(u"type").value(u"VObject");
  w.name(u"classInfo").beginObject();
  const VClassInfo& info = object.classInfo();
  w.name(u"moduleName").value(fromUtf8(info.moduleName()));
  w.name(u"class").value(fromUtf8(info.simpleName()));
  w.name(u"moduleUri").value(fromUtf8(info.moduleUri()));
  w.endObject();
  w.name(u"properties").beginObject();
  for (const auto& [name, v] : object.properties()) {
    w.name(fromUtf8(name));
    writeValue(w, v);
  }
  w.endObject();
  w.endObject();
}

// The branch is picked at compile time for each alternative of the variant. Kinds that JSON has
// itself are written plainly; the others become an object whose "type" tells `parseVObject` how to
// read them back.
void writeValue(JsonWriter& w, const ExportedValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, VNull>) {
          w.nullValue();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VObject>>) {
          writeVObject(w, *v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          w.value(fromUtf8(v));
        } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int64_t> || std::is_same_v<T, double>) {
          w.value(v);
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::ListValue>>) {
          w.beginArray();
          for (const auto& e : v->elements) writeValue(w, e);
          w.endArray();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::SetValue>>) {
          // JSON has no sets, so the elements go into a tagged array: a set of 1 and 2 becomes
          // {"type":"Set","value":[1,2]}.
          w.beginObject().name(u"type").value(u"Set").name(u"value").beginArray();
          for (const auto& e : v->elements) writeValue(w, e);
          w.endArray().endObject();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::MapValue>>) {
          // Each entry is an object with "key" and "value", because a JSON member name can only be
          // text while a map key here may be any exported value.
          w.beginObject().name(u"type").value(u"Map").name(u"value").beginArray();
          for (const auto& [k, x] : v->entries) {
            w.beginObject().name(u"key");
            writeValue(w, k);
            w.name(u"value");
            writeValue(w, x);
            w.endObject();
          }
          w.endArray().endObject();
        } else if constexpr (std::is_same_v<T, DataSize> || std::is_same_v<T, Duration>) {
          w.beginObject().name(u"type").value(std::is_same_v<T, DataSize> ? u"DataSize" : u"Duration");
          // The symbol written here is what the reader passes to `parseDataSizeUnit` or
          // `parseDurationUnit`, so the amount stays in its own unit and is not converted.
          w.name(u"unit").value(runtime::unitInfo(v.unit()).symbol);
          w.name(u"value").value(v.value());
          w.endObject();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const Pair>>) {
          w.beginObject().name(u"type").value(u"Pair").name(u"first");
          writeValue(w, v->first());
          w.name(u"second");
          writeValue(w, v->second());
          w.endObject();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VRegex>>) {
          // Only the pattern's text is stored; reading compiles it again.
          w.beginObject().name(u"type").value(u"Pattern").name(u"value").value(fromUtf8(v->pattern()));
          w.endObject();
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const ExportedValue::BytesValue>>) {
          cannotRender("Bytes");
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const VClass>>) {
          cannotRender("VClass");
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const TypeAlias>>) {
          cannotRender("TypeAlias");
        } else {
          // A kind added to the variant without a branch above stops the build here instead of
          // being reported as a "Reference".
          static_assert(std::is_same_v<T, std::shared_ptr<const Reference>>, "every exported kind is handled");
          cannotRender("Reference");
        }
      },
      value.variant());
}

// An absent value leaves out the member altogether, name included, and does not write a null.
// `parse` reads a missing member back as absent.
void writeUri(JsonWriter& w, std::u16string_view name, const std::optional<Uri>& uri) {
  if (uri) w.name(name).value(fromUtf8(uri->toString()));
}

void writeString(JsonWriter& w, std::u16string_view name, const std::optional<std::string>& text) {
  if (text) w.name(name).value(fromUtf8(*text));
}

}  // namespace

Checksums DependencyMetadata::parseChecksums(const Value& value) {
  return Checksums{toUtf8(requireObject(value).getString(u"sha256"))};
}

// Dependencies are collected in a list in the order the object yields them, and `write` keeps that
// order.
RemoteDependencies DependencyMetadata::parseDependencies(const Value& value) {
  const Json::JsObject& object = requireObject(value);
  RemoteDependencies result;
  for (const auto& [name, v] : object) {
    RemoteDependency dependency = object.get(name, [](const Value& d) {
      const Json::JsObject& entry = requireObject(d);
      // Checksums are read before the URI, so an entry with faults in both reports the checksums.
      Checksums checksums = entry.get(u"checksums", [](const Value& c) { return parseChecksums(c); });
      PackageUri uri = entry.get(u"uri", [](const Value& u) {
        PackageUri parsed = PackageUri::parse(requireString(u));
        // The digest has its own member in the entry, so the URI is checked for carrying one
        // before it is accepted.
        checkHasNoChecksumComponent(parsed);
        return parsed;
      });
      return RemoteDependency{std::move(uri), std::move(checksums)};
    });
    result.emplace_back(toUtf8(name), std::move(dependency));
  }
  return result;
}

// Reads what `writeValue` writes and calls itself for nested values. Plain JSON kinds are settled
// first; what remains must be an object, and its "type" member picks the form.
ExportedValue DependencyMetadata::parseVObject(const Value& value) {
  if (as<std::nullptr_t>(value)) return ExportedValue();
  if (auto* s = as<std::u16string>(value)) return ExportedValue(toUtf8(*s));
  if (auto* b = as<bool>(value)) return ExportedValue(*b);
  // Exported integers are held as `int64_t`, so the parsed 32-bit number is widened.
  if (auto* i = as<int32_t>(value)) return ExportedValue(static_cast<int64_t>(*i));
  if (auto* d = as<double>(value)) return ExportedValue(*d);
  if (auto* a = as<std::shared_ptr<Json::JsArray>>(value)) {
    ExportedList list;
    for (const auto& e : **a) list.push_back(parseVObject(e));
    return ExportedValue::list(std::move(list));
  }
  const Json::JsObject& o = requireObject(value);
  std::string type = toUtf8(o.getString(u"type"));
  if (type == "Set") {
    ExportedList elements;
    HashIndex index;
    for (const auto& e : *o.getArray(u"value")) {
      ExportedValue v = parseVObject(e);
      // A repeated element is dropped and the first one keeps its place: 1, 2, 1 reads as 1, 2.
      if (!index.find(v, [&](size_t i) -> const ExportedValue& { return elements[i]; })) {
        // Indexed before the append, while the size is still the element's future position and `v`
        // has not yet been moved from.
        index.add(v, elements.size());
        elements.push_back(std::move(v));
      }
    }
    return ExportedValue::set(std::move(elements));
  }
  if (type == "Map") {
    ExportedMap entries;
    HashIndex index;
    for (const auto& e : *o.getArray(u"value")) {
      const Json::JsObject& entry = requireObject(e);
      ExportedValue key = memberOrNull(entry, u"key");
      ExportedValue v = memberOrNull(entry, u"value");
      // A repeated key keeps its first place but takes the last value: a=1, b=2, a=3 reads as a=3,
      // b=2.
      if (auto i = index.find(key, [&](size_t i) -> const ExportedValue& { return entries[i].first; })) {
        entries[*i].second = std::move(v);
      } else {
        // The key is hashed here, so this has to precede the move on the next line.
        index.add(key, entries.size());
        entries.emplace_back(std::move(key), std::move(v));
      }
    }
    return ExportedValue::map(std::move(entries));
  }
  if (type == "VObject") {
    const Json::JsObject& info = *o.getObject(u"classInfo");
    std::string moduleName = toUtf8(info.getString(u"moduleName"));
    std::string className = toUtf8(info.getString(u"class"));
    // Parsed although only its text is used below, so a malformed module URI is reported under its
    // member name.
    Uri moduleUri = requiredUri(info, u"moduleUri");
    VObject::Properties properties;
    for (const auto& [name, v] : *o.getObject(u"properties")) properties.emplace_back(toUtf8(name), parseVObject(v));
    return ExportedValue(std::make_shared<const VObject>(VClassInfo::get(moduleName, className, moduleUri.toString()),
                                                         std::move(properties)));
  }
  if (type == "DataSize") return readUnitAmount<DataSize>(o, type, runtime::parseDataSizeUnit);
  if (type == "Duration") return readUnitAmount<Duration>(o, type, runtime::parseDurationUnit);
  if (type == "Pair") {
    return ExportedValue(std::make_shared<const Pair>(memberOrNull(o, u"first"), memberOrNull(o, u"second")));
  }
  if (type == "Pattern") {
    std::u16string pattern = o.getString(u"value");
    try {
      // Compiling while reading makes an invalid pattern fail the parse here, not at its first
      // use.
      return ExportedValue(std::make_shared<const VRegex>(toUtf8(pattern), runtime::VmRegex::compile(pattern, nullptr)));
    } catch (const runtime::VmException& e) {
      // Read outside any evaluation: the failure carries its text, not a key to render later.
      throw VylException(runtime::ErrorMessages::create(e.message(), e.messageArguments()));
    }
  }
  throw VylException("Could not read annotation. Invalid object type: " + typeNameOf(value));
}

// Members are read one after another and the first fault ends the parse, so the order of these
// statements decides which error a document with several faults gives.
DependencyMetadata DependencyMetadata::parse(std::string_view utf8Text) {
  std::shared_ptr<Json::JsObject> root = Json::parseObject(fromUtf8(utf8Text));
  const Json::JsObject& o = *root;
  std::string name = toUtf8(o.getString(u"name"));
  PackageUri packageUri = o.get(u"packageUri", [](const Value& v) { return PackageUri::parse(requireString(v)); });
  // A lambda called on the spot lets `version` be initialised from inside a try block. Only
  // `std::invalid_argument` is turned into a mapping error for the member; other exceptions pass
  // unchanged.
  Version version = [&] {
    const std::u16string& text = o.getString(u"version");
    try {
      return Version::parse(toUtf8(text));
    } catch (const std::invalid_argument& e) {
      throw Json::MappingException(u"version", std::current_exception(), e.what());
    }
  }();
  Uri zipUrl = requiredUri(o, u"packageZipUrl");
  Checksums zipChecksums = o.get(u"packageZipChecksums", [](const Value& v) { return parseChecksums(v); });
  RemoteDependencies dependencies = o.get(u"dependencies", [](const Value& v) { return parseDependencies(v); });
  auto sourceCodeUrlScheme = optionalString(o, u"sourceCodeUrlScheme");
  auto sourceCode = optionalUri(o, u"sourceCode");
  auto documentation = optionalUri(o, u"documentation");
  auto license = optionalString(o, u"license");
  auto licenseText = optionalString(o, u"licenseText");
  // Stays optional, so an absent list and an empty one remain distinct; `write` omits the first
  // and writes [] for the second.
  auto authors = o.getNullable(u"authors", [](const Value& v) {
    std::vector<std::string> list;
    for (const auto& e : requireArray(v)) list.push_back(requireString(e));
    return list;
  });
  auto issueTracker = optionalUri(o, u"issueTracker");
  auto description = optionalString(o, u"description");
  auto annotations = o.getNullable(u"annotations", [](const Value& v) {
    std::vector<ExportedValue> list;
    for (const auto& e : requireArray(v)) {
      ExportedValue read = parseVObject(e);
      // Only the outermost value has to be an object. A "Set" is refused as an annotation itself
      // but is fine as a property inside one.
      if (!read.asObject()) throw VylException("Could not read annotation. Invalid object: " + read.toString());
      list.push_back(std::move(read));
    }
    return list;
  });
  // The values are matched by position. Neighbours of the same type, such as `license` and
  // `licenseText`, would still compile if swapped.
  return DependencyMetadata{std::move(name),
                            std::move(packageUri),
                            std::move(version),
                            std::move(zipUrl),
                            std::move(zipChecksums),
                            std::move(dependencies),
                            std::move(sourceCodeUrlScheme),
                            std::move(sourceCode),
                            std::move(documentation),
                            std::move(license),
                            std::move(licenseText),
                            std::move(authors),
                            std::move(issueTracker),
                            std::move(description),
                            annotations ? std::move(*annotations) : std::vector<ExportedValue>{}};
}

// The member order of the document is fixed by the order of these calls, and the names must match
// those in `parse`.
std::string DependencyMetadata::write() const {
  std::string out;
  JsonWriter w(out);
  w.setIndent("  ");
  w.beginObject();
  w.name(u"name").value(fromUtf8(name));
  w.name(u"packageUri").value(fromUtf8(packageUri.toString()));
  w.name(u"version").value(fromUtf8(version.toString()));
  w.name(u"packageZipUrl").value(fromUtf8(packageZipUrl.toString()));
  w.name(u"packageZipChecksums");
  writeChecksums(w, packageZipChecksums);
  // Written even when empty, unlike the annotations, since `parse` reads this member with `get`
  // and not `getNullable`.
  w.name(u"dependencies").beginObject();
  for (const auto& [depName, dependency] : dependencies) {
    w.name(fromUtf8(depName)).beginObject();
    w.name(u"uri").value(fromUtf8(dependency.packageUri.toString()));
    // A dependency without checksums gets no such member here, whereas `parseDependencies` always
    // fills it from the document.
    if (dependency.checksums) {
      w.name(u"checksums");
      writeChecksums(w, *dependency.checksums);
    }
    w.endObject();
  }
  w.endObject();
  writeString(w, u"sourceCodeUrlScheme", sourceCodeUrlScheme);
  writeUri(w, u"sourceCode", sourceCode);
  writeUri(w, u"documentation", documentation);
  writeString(w, u"license", license);
  writeString(w, u"licenseText", licenseText);
  if (authors) {
    w.name(u"authors").beginArray();
    for (const auto& a : *authors) w.value(fromUtf8(a));
    w.endArray();
  }
  writeUri(w, u"issueTracker", issueTracker);
  writeString(w, u"description", description);
  // An empty list is left out, and `parse` turns the missing member back into an empty list, so
  // nothing is lost.
  if (!annotations.empty()) {
    w.name(u"annotations").beginArray();
    // The try covers the annotations alone, so an illegal argument raised for another member is
    // not converted.
    try {
      for (const auto& a : annotations) writeValue(w, a);
    } catch (const util::IllegalArgumentError& e) {
      // A number that JSON cannot hold (NaN, an infinity) in an annotation is the project's to fix.
      throw VylException(e.message(), std::current_exception());
    }
    w.endArray();
  }
  w.endObject();
  // The writer works on `out`, so it is finished before the text is handed back.
  w.close();
  return out;
}

// Text for debugging, not JSON: absent values show as null here, while `write` omits them.
std::string DependencyMetadata::toString() const {
  return "DependencyMetadata{name=" + name + ", packageUri=" + packageUri.toString() + ", version=" +
         version.toString() + ", packageZipUrl=" + packageZipUrl.toString() + ", packageZipChecksums=" +
         packageZipChecksums.toString() + ", dependencies=" + debug::remoteDependencies(dependencies) +
         ", sourceCodeUrlScheme=" +
         debug::orNull(sourceCodeUrlScheme) + ", sourceCode=" + debug::orNull(sourceCode) + ", documentation=" +
         debug::orNull(documentation) + ", license=" + debug::orNull(license) + ", licenseText=" +
         debug::orNull(licenseText) + ", authors=" + (authors ? debug::list(*authors) : std::string("null")) +
         ", issueTracker=" + debug::orNull(issueTracker) + ", description=" + debug::orNull(description) +
         ", annotations=" + debug::list(annotations, [](const ExportedValue& v) { return v.toString(); }) + "}";
}

}  // namespace vyl::core::packages
