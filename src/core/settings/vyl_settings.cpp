// Loading the user settings.
#include "core/settings/vyl_settings.h"

#include <system_error>

#include "core/file_uris.h"
#include "core/util/io_utils.h"
#include "core/vyl_exception.h"

namespace vyl::core::settings {

VylSettings VylSettings::loadFromVylHomeDir() { return loadFromVylHomeDir(util::IoUtils::getVylHomeDir()); }

VylSettings VylSettings::loadFromVylHomeDir(const std::filesystem::path& home) {
  std::filesystem::path file = home / "settings.vyl";
  std::error_code ec;
  if (std::filesystem::exists(file, ec)) return load(ModuleSource::ofUri(fileUriOf(file)));
  return VylSettings{};
}

VylSettings VylSettings::load(const ModuleSource& source) {
  throw VylBugException(
      "Reading the settings module " + source.uri.toString() +
          " needs the exported values of `Evaluator.evaluateOutputValueAs`, which are not built yet.",
      nullptr);
}

}  // namespace vyl::core::settings
