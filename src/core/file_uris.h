// `fileUriOf`: the absolute `file:` URI of a file-system path, as module sources name files.
#pragma once

#include <filesystem>

#include "core/util/uri.h"

namespace vyl::core {

// The path made absolute against the working directory, with forward slashes, characters
// that a URI path cannot hold percent-encoded, and a final slash for an existing directory.
util::Uri fileUriOf(const std::filesystem::path& path);

}  // namespace vyl::core
