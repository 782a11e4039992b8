// `VylSettings`: the user's settings (editor link template) read from a module that amends `vyl:settings`.
#pragma once

#include <filesystem>
#include <string>

#include "core/module_source.h"

namespace vyl::core::settings {

struct VylSettings {
  struct Editor {
    std::string urlScheme;
    bool operator==(const Editor&) const = default;
  };
  // The `System` editor of `vyl:settings`, used when there is no settings file.
  static constexpr const char* kDefaultUrlScheme = "%{url}, line %{line}";

  Editor editor{kDefaultUrlScheme};

  // `settings.vyl` of the `.vyl` home directory, or the defaults when there is no such file.
  static VylSettings loadFromVylHomeDir();
  static VylSettings loadFromVylHomeDir(const std::filesystem::path& home);
  // Evaluates a settings module; failures are `VylException`s.
  static VylSettings load(const ModuleSource& source);
};

}  // namespace vyl::core::settings
