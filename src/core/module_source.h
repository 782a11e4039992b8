// `ModuleSource`: a module given by URI, with its text or without one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/file_uris.h"
#include "core/util/uri.h"

namespace vyl::core {

struct ModuleSource {
  util::Uri uri;
  std::optional<std::string> text;  // UTF-8; when present it replaces what the URI would load

  static ModuleSource ofUri(util::Uri uri) { return {std::move(uri), std::nullopt}; }
  static ModuleSource ofText(util::Uri uri, std::string text) { return {std::move(uri), std::move(text)}; }
  // The file at `path` (made absolute against the working directory), by its `file:` URI.
  static ModuleSource ofPath(const std::filesystem::path& path) { return {fileUriOf(path), std::nullopt}; }
};

}  // namespace vyl::core
