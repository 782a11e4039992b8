// `VylSettings`: the user's settings (editor link template, HTTP) read from a module that amends `vyl:settings`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/evaluatorSettings/vyl_evaluator_settings.h"
#include "core/exported_values.h"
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
  std::optional<evaluatorSettings::Http> http;

  // `settings.vyl` of the `.vyl` home directory, or the defaults when there is no such file.
  static VylSettings loadFromVylHomeDir();
  static VylSettings loadFromVylHomeDir(const std::filesystem::path& home);
  // Evaluates a settings module with an evaluator that reads only `vyl:` and `file:` modules
  // and `env:` and `file:` resources; failures are `VylException`s.
  static VylSettings load(const ModuleSource& source);
  static VylSettings parseSettings(const VObject& module, const ModuleSource& source);

  bool operator==(const VylSettings&) const = default;
  std::string toString() const;
};

}  // namespace vyl::core::settings
