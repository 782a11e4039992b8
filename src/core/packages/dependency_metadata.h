// `DependencyMetadata`: the metadata document published beside a package's archive, with its JSON reader and writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/exported_values.h"
#include "core/packages/package_services.h"
#include "core/packages/package_uri.h"
#include "core/util/json/json.h"
#include "core/util/uri.h"
#include "core/version.h"

namespace vyl::core::packages {

struct DependencyMetadata {
  std::string name;
  PackageUri packageUri;
  Version version;
  util::Uri packageZipUrl;
  Checksums packageZipChecksums;
  RemoteDependencies dependencies;
  std::optional<std::string> sourceCodeUrlScheme;
  std::optional<util::Uri> sourceCode;
  std::optional<util::Uri> documentation;
  std::optional<std::string> license;
  std::optional<std::string> licenseText;
  std::optional<std::vector<std::string>> authors;
  std::optional<util::Uri> issueTracker;
  std::optional<std::string> description;
  std::vector<ExportedValue> annotations;  // each an object

  // Fails with the Json::JsonParseException family, or VylException for an annotation that
  // cannot be read.
  static DependencyMetadata parse(std::string_view utf8Text);
  // The document: two-space indent, fixed member order, no final line break. An annotation
  // value without a JSON form fails with VylException.
  std::string write() const;
  // A one-line debugging text that names every field with its value.
  std::string toString() const;

  static Checksums parseChecksums(const util::json::Json::Value& value);
  static RemoteDependencies parseDependencies(const util::json::Json::Value& value);
  static ExportedValue parseVObject(const util::json::Json::Value& value);
};

}  // namespace vyl::core::packages
