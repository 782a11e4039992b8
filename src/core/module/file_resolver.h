// `FileResolver`: element tests and listings of the local file system for `file:` keys and readers.
#pragma once

#include <filesystem>
#include <vector>

#include "core/module/path_element.h"
#include "core/util/uri.h"

namespace vyl::core::module {

class FileResolver {
 public:
  FileResolver() = delete;
  // Whether a file or directory exists at the URI's path (links followed).
  static bool hasElement(const util::Uri& uri);
  static std::vector<PathElement> listElements(const util::Uri& uri);
  // The entries of one directory in file-system order, symbolic links left out; a missing path
  // or one that is no directory gives an empty list; other failures throw IoError.
  static std::vector<PathElement> listElements(const std::filesystem::path& path);
};

}  // namespace vyl::core::module
