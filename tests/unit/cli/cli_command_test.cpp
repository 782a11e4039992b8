// The command base: where each evaluator setting comes from (command line, project, user settings).
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commons/cli_command.h"
#include "core/module/module_path_resolver.h"
#include "cli_process.h"

namespace vyl::cli::test {

namespace {

// Makes the command base something a test can construct: it inherits the constructors and fills in
// doRun with nothing. The tests below call the getters directly and don't start a run.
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
  // A relative URI. It names the file in `dir` because workingDir is that same directory, so a
  // test must write `settings.vyl` there before it asks the command for a setting.
  fields.settings = core::util::Uri::parse("settings.vyl");
  return commons::CliBaseOptions(fields);
}

// Turns each pair into "from=to" and keeps the order, so a failed comparison prints readable text.
// An absent list and an empty one both give an empty vector and can't be told apart here.
std::vector<std::string> rewriteTexts(const std::optional<std::vector<std::pair<core::util::Uri, core::util::Uri>>>& rewrites) {
  std::vector<std::string> texts;
  if (rewrites) {
    for (const auto& [from, to] : *rewrites) texts.push_back(from.toString() + "=" + to.toString());
  }
  return texts;
}

}  // namespace

// Address, no-proxy rules and rewrites are three separate fallbacks. In the second case the
// project sets just the rules, so `project-host` replaces `user-host` while the address and the
// rewrite still come from the user settings.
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
    // Overwrites the project file of the previous case. The command is constructed after this,
    // once per case, so it sees the new project beside the unchanged user settings.
    dir.write("VylProject", std::string("amends \"vyl:Project\"\nevaluatorSettings { http { ") + c.projectHttp + " } }\n");
    NoWork command(optionsIn(dir));
    // Has to be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(command.getProxyAddress());
    EXPECT_EQ(command.getProxyAddress()->toString(), c.proxy);
    EXPECT_EQ(command.getNoProxy(), c.noProxy);
    EXPECT_EQ(rewriteTexts(command.getHttpRewrites()), c.rewrites);
  }
}

TEST(CliCommandTest, OneProcessForEachDistinctReaderSettingModuleReadersFirst) {
  using core::evaluatorSettings::ExternalReader;
  TempDir dir;
  const ExternalReader one{"one", std::nullopt, std::nullopt};
  const ExternalReader two{"two", std::vector<std::string>{"--flag"}, std::nullopt};
  // Same executable as `two`, but without its flag. Together with the empty list below it shows
  // that absent arguments and an empty argument list count as different settings.
  const ExternalReader twoNoArguments{"two", std::nullopt, std::nullopt};
  const ExternalReader twoEmptyArguments{"two", std::vector<std::string>{}, std::nullopt};
  const ExternalReader oneElsewhere{"one", std::nullopt, std::string("/elsewhere")};
  commons::CliBaseOptions::Fields fields;
  fields.workingDir = dir.path();
  fields.noProject = true;
  // The optional map starts out empty and must be given a value before it is dereferenced to add
  // entries.
  fields.externalModuleReaders.emplace();
  (*fields.externalModuleReaders)["m1"] = two;
  (*fields.externalModuleReaders)["m2"] = one;
  (*fields.externalModuleReaders)["m3"] = two;
  fields.externalResourceReaders.emplace();
  (*fields.externalResourceReaders)["r1"] = one;
  (*fields.externalResourceReaders)["r2"] = twoNoArguments;
  (*fields.externalResourceReaders)["r3"] = twoEmptyArguments;
  (*fields.externalResourceReaders)["r4"] = oneElsewhere;
  (*fields.externalResourceReaders)["r5"] = twoNoArguments;
  NoWork command{commons::CliBaseOptions(fields)};
  const auto& processes = command.getExternalProcesses();
  std::vector<ExternalReader> settings;
  for (const auto& [setting, process] : processes) {
    ASSERT_TRUE(process);
    settings.push_back(setting);
  }
  // Eight schemes give five settings, listed where they first occur: `m3` repeats `m1`, `r1`
  // repeats the module reader `m2`, and `r5` repeats `r2`.
  EXPECT_EQ(settings, (std::vector<ExternalReader>{two, one, twoNoArguments, twoEmptyArguments, oneElsewhere}));
  // Compares each pair once, so two settings that shared a process would show up with both
  // indexes.
  for (size_t i = 0; i < processes.size(); ++i) {
    for (size_t j = i + 1; j < processes.size(); ++j) EXPECT_NE(processes[i].second, processes[j].second) << i << " " << j;
  }
  // Every scheme finds its setting's process: the external factories come first, the external
  // readers after the built-in ones.
  auto resolver = std::make_shared<core::module::ModulePathResolver>(std::vector<std::filesystem::path>{});
  // Counted by scheme, not by process: the three module schemes add three factories to the seven
  // others, although they share two processes.
  EXPECT_EQ(command.moduleKeyFactories(resolver).size(), 3u + 7u);
  EXPECT_EQ(command.resourceReaders(resolver).size(), 8u + 5u);
  // The same object as at the first call, so asking for the factories and readers in between has
  // not replaced the list.
  EXPECT_EQ(&command.getExternalProcesses(), &processes);
}

}  // namespace vyl::cli::test
