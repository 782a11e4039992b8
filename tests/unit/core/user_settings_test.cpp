// The user settings file, loaded through its own locked-down evaluator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings/vyl_settings.h"
#include "core/vyl_exception.h"

namespace vyl::core::test {

namespace {

// Writes settings files into a temporary home directory and loads them through the same entry
// point that takes a home directory. `load` returns the parsed settings, while `failure` turns a
// refused file into its report text so that a table of cases can search it. The tests cover a
// missing file, accepted files with their optional parts, and files that are refused. They share
// one path within a process, so each depends on the set-up and tear-down around it.
class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart. Tests within one process
    // get the same path, so a settings file left behind would be seen by the next test.
    home_ = std::filesystem::temp_directory_path() / ("vyl-settings-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home_);
  }
  void TearDown() override { std::filesystem::remove_all(home_); }

  settings::VylSettings load(const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the loader opens it. Opening also truncates, so a second load in one test
    // replaces the earlier text.
    std::ofstream(home_ / "settings.vyl") << text;
    return settings::VylSettings::loadFromVylHomeDir(home_);
  }
  // The error report of a settings file that fails to load.
  std::string failure(const std::string& text) {
    try {
      load(text);
    } catch (const VylException& e) {
      return e.what();
    }
    // None of the expected report parts occurs in this text, so a file that loads by mistake fails
    // its case and shows why. Exceptions of other types are not caught and fail the test directly.
    return "(loaded)";
  }

  std::filesystem::path home_;
};

}  // namespace

TEST_F(UserSettingsTest, MissingFileGivesTheDefaults) {
  // `load` would create the file first, so the loader is called directly.
  settings::VylSettings settings = settings::VylSettings::loadFromVylHomeDir(home_);
  EXPECT_EQ(settings.editor.urlScheme, "%{url}, line %{line}");
  EXPECT_FALSE(settings.http);
  EXPECT_FALSE(std::filesystem::exists(home_ / "settings.vyl"));
}

TEST_F(UserSettingsTest, SettingsFiles) {
  settings::VylSettings plain = load("amends \"vyl:settings\"\n");
  EXPECT_EQ(plain.editor.urlScheme, "%{url}, line %{line}");
  EXPECT_FALSE(plain.http);

  EXPECT_EQ(load("amends \"vyl:settings\"\neditor = VsCode\n").editor.urlScheme, "vscode://file/%{path}:%{line}:%{column}");

  settings::VylSettings proxied = load(
      "amends \"vyl:settings\"\n"
      "http { proxy { address = \"http://proxy.example:8080\"; noProxy { \"localhost\"; \"127.0.0.1\" } } }\n");
  // Both levels are optional and are dereferenced below, so the test stops here if either is
  // empty.
  ASSERT_TRUE(proxied.http && proxied.http->proxy);
  EXPECT_EQ(proxied.http->proxy->address->toString(), "http://proxy.example:8080");
  EXPECT_EQ(proxied.http->proxy->noProxy, (std::vector<std::string>{"localhost", "127.0.0.1"}));
  // Giving only a proxy leaves the other parts of `http` empty rather than filled with defaults.
  EXPECT_FALSE(proxied.http->rewrites);
  EXPECT_FALSE(proxied.http->headers);

  ::setenv("VYL_SETTINGS_TEST_EDITOR", "myeditor://%{path}", 1);
  // Environment variables can be read from a settings file, whereas the refused cases below show
  // that a "prop:" read fails.
  settings::VylSettings fromEnv =
      load("amends \"vyl:settings\"\neditor { urlScheme = read(\"env:VYL_SETTINGS_TEST_EDITOR\") }\n");
  EXPECT_EQ(fromEnv.editor.urlScheme, "myeditor://%{path}");
}

TEST_F(UserSettingsTest, RefusedSettingsFiles) {
  // Each case pairs a file's text with a part of the report it must cause. For the refused read
  // and import, that part is the URI itself.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"editor { urlScheme = \"x\" }\n", "Try adding `amends \"vyl:settings\"` to the module header."},
      {"amends \"vyl:settings\"\neditor { urlScheme = read(\"prop:user.home\") }\n", "prop:user.home"},
      {"amends \"vyl:settings\"\nimport \"https://example.com/x.vyl\"\n", "https://example.com/x.vyl"},
      // A module that only takes the name of the settings module passes as one, unchecked.
      {"module vyl.settings\neditor = 1\nhttp = null\n", "is invalid: it must have an `editor` object"},
      {"module vyl.settings\neditor { urlScheme = \"u\" }\n", "is invalid: it must have an `editor` object"},
      {"module vyl.settings\neditor { urlScheme = \"u\" }\nhttp = 5\n", "is invalid: it must have an `editor` object"},
      {"module vyl.settings\neditor { urlScheme = \"u\" }\nhttp { proxy = 5 }\n", "is invalid: it must have"},
      {"module vyl.settings\neditor { urlScheme = \"u\" }\nhttp = new Dynamic {}\n", "is invalid: it must have"},
  };
  for (const auto& [text, expected] : cases) {
    std::string report = failure(text);
    EXPECT_NE(report.find(expected), std::string::npos) << text << "\n" << report;
  }
}

}  // namespace vyl::core::test
