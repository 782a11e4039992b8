// Testing and listing local files.
#include "core/module/file_resolver.h"

#include "core/util/io_errors.h"
#include "core/util/io_utils.h"

namespace vyl::core::module {

// A URI that names no local file (an authority, a query, a fragment) is an I/O error, as when
// the file itself is read.
bool FileResolver::hasElement(const util::Uri& uri) {
  std::error_code ec;
  return std::filesystem::exists(util::IoUtils::pathOfOrIoError(uri), ec);
}

std::vector<PathElement> FileResolver::listElements(const util::Uri& uri) {
  return listElements(util::IoUtils::pathOfOrIoError(uri));
}

std::vector<PathElement> FileResolver::listElements(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return {};
  std::vector<PathElement> out;
  std::filesystem::directory_iterator it(path, ec);
  if (ec) throw util::IoError(path.string() + ": " + ec.message());
  for (const auto& entry : it) {
    std::error_code e;
    if (entry.is_symlink(e)) continue;
    // A name is text from here on, and the host may hold names that are no UTF-8; they are
    // decoded with replacement, as every other text that arrives as bytes is, so that a glob's
    // entry keys and their matches agree.
    out.emplace_back(util::IoUtils::decodeUtf8(entry.path().filename().string()), entry.is_directory(e));
  }
  return out;
}

}  // namespace vyl::core::module
