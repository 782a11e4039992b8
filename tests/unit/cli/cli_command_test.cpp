// The command base: where each evaluator setting comes from (command line, project, user settings).
#include <gtest/gtest.h>

#include "cli/commons/cli_command.h"
#include "cli_process.h"

namespace vyl::cli::test {

namespace {

class NoWork : public commons::CliCommand {
 public:
  using commons::CliCommand::CliCommand;

 protected:
  void doRun() override {}
};

// A command in `dir`, with the user settings of `dir/settings.vyl`.
commons::CliBaseOptions optionsIn(const TempDir& dir) {
  commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir.path();
  fields.settings = core::util::Uri::parse("settings.vyl");
  return commons::CliBaseOptions(fields);
}

std::vector<std::string> rewriteTexts(const std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>>& rewrites) {
  std::vector<std::string> texts;
  if (rewrites) {
    for (const auto& [from, to] : *rewrites) texts.push_back(from.toString() + "=" + to.toString());
  }
  return texts;
}

}  // namespace

TEST(CliCommandTest, EachHttpValueFallsBackToTheUserSettingsOnItsOwn) {
  TempDir dir;
  dir.write("settings.vyl",
            "amends \"vyl:settings\"\n"
            "http {\n"
            "  proxy { address = \"http://user.example:3128\"; noProxy { \"user-host\" } }\n"
            "  rewrites { [\"https://user.example/\"] = \"https://mirror.example/\" }\n"
            "}\n");
  // A project that sets only the rewrites leaves the proxy to the user settings.
  dir.write("VylProject",
            "amends \"vyl:Project\"\n"
            "evaluatorSettings { http { rewrites { [\"https://project.example/\"] = \"https://other.example/\" } } }\n");
  NoWork rewritesOnly(optionsIn(dir));
  ASSERT_TRUE(rewritesOnly.getProxyAddress());
  EXPECT_EQ(rewritesOnly.getProxyAddress()->toString(), "http://user.example:3128");
  EXPECT_EQ(rewritesOnly.getNoProxy(), (std::vector<std::string>{"user-host"}));
  EXPECT_EQ(rewriteTexts(rewritesOnly.getHttpRewrites()),
            (std::vector<std::string>{"https://project.example/=https://other.example/"}));

  // A project proxy without an address: the address from the user settings, the rules from the project.
  dir.write("VylProject",
            "amends \"vyl:Project\"\nevaluatorSettings { http { proxy { noProxy { \"project-host\" } } } }\n");
  NoWork noProxyOnly(optionsIn(dir));
  ASSERT_TRUE(noProxyOnly.getProxyAddress());
  EXPECT_EQ(noProxyOnly.getProxyAddress()->toString(), "http://user.example:3128");
  EXPECT_EQ(noProxyOnly.getNoProxy(), (std::vector<std::string>{"project-host"}));
  EXPECT_EQ(rewriteTexts(noProxyOnly.getHttpRewrites()),
            (std::vector<std::string>{"https://user.example/=https://mirror.example/"}));

  // What the project sets wins over the user settings.
  dir.write("VylProject",
            "amends \"vyl:Project\"\nevaluatorSettings { http { proxy { address = \"http://project.example\" } } }\n");
  NoWork projectProxy(optionsIn(dir));
  ASSERT_TRUE(projectProxy.getProxyAddress());
  EXPECT_EQ(projectProxy.getProxyAddress()->toString(), "http://project.example");
  EXPECT_EQ(projectProxy.getNoProxy(), (std::vector<std::string>{"user-host"}));
}

}  // namespace vyl::cli::test
