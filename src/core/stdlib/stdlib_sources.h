// The standard-library module sources that the program carries inside itself.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vyl::core::stdlib {

// The source text of the standard-library module NAME (as in `vyl:NAME`), if there is one.
std::optional<std::string_view> stdlibSource(std::string_view name);

// The names of all embedded modules, in name order.
std::vector<std::string_view> stdlibModuleNames();

}  // namespace vyl::core::stdlib
