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
  struct Case {
    const char* what;
    const char* projectHttp;  // the project's `evaluatorSettings { http { ... } }` body
    const char* proxy;
    std::vector<std::string> noProxy;
    std::vector<std::string> rewrites;
  };
  const std::string userRewrite = "https://user.example/=https://mirror.example/";
  const Case cases[] = {
      {"only rewrites in the project: the proxy comes from the user settings",
       "rewrites { [\"https://project.example/\"] = \"https://other.example/\" }", "http://user.example:3128",
       {"user-host"}, {"https://project.example/=https://other.example/"}},
      {"a project proxy without an address: the address from the user settings, the rules from the project",
       "proxy { noProxy { \"project-host\" } }", "http://user.example:3128", {"project-host"}, {userRewrite}},
      {"what the project sets wins over the user settings", "proxy { address = \"http://project.example\" }",
       "http://project.example", {"user-host"}, {userRewrite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("VylProject", std::string("amends \"vyl:Project\"\nevaluatorSettings { http { ") + c.projectHttp + " } }\n");
    NoWork command(optionsIn(dir));
    ASSERT_TRUE(command.getProxyAddress());
    EXPECT_EQ(command.getProxyAddress()->toString(), c.proxy);
    EXPECT_EQ(command.getNoProxy(), c.noProxy);
    EXPECT_EQ(rewriteTexts(command.getHttpRewrites()), c.rewrites);
  }
}

}  // namespace vyl::cli::test
