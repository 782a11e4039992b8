// The common options: module names, property and variable maps, split lists, proxies, rewrites, headers, readers.
#include <gtest/gtest.h>

#include "cli/commands/eval_command.h"
#include "cli/commands/root_command.h"
#include "cli/commons/base_options.h"
#include "cli/commons/cli_exception.h"
#include "cli/commons/strings.h"

namespace vyl::cli::test {

using commons::BaseOptions;
using commons::CliBaseOptions;

namespace {

// The record that `eval ARGS m.vyl` makes, or the usage error's text.
struct Parsed {
  // Holds a value when the arguments were accepted and is empty after a usage error, in which case
  // `error` has the text.
  std::optional<CliBaseOptions> options;
  std::string error;
};

// Puts `eval` before and a module name after the arguments, so a test gives just the options it is
// about. Parsing and building the record are both inside the try, so a usage error from either
// ends up in `error`; an exception of another type escapes and fails the test.
Parsed parseEval(std::vector<std::string> args) {
  args.insert(args.begin(), "eval");
  args.push_back("m.vyl");
  commands::RootCommand root;
  Parsed result;
  try {
    auto path = commons::CommandLine::parse(root, args);
    auto& eval = dynamic_cast<commands::EvalCommand&>(*path.back());
    result.options = eval.baseOptions.baseOptions(eval.modules, &eval.projectOptions);
  } catch (const commons::UsageError& e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace

TEST(BaseOptionsTest, ParseModuleName) {
  EXPECT_EQ(BaseOptions::parseModuleName("-").toString(), "repl:text");
  EXPECT_EQ(BaseOptions::parseModuleName("dir/mod.vyl").toString(), "dir/mod.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("my mod.vyl").toString(), "my%20mod.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("vyl:base").toString(), "vyl:base");
  EXPECT_EQ(BaseOptions::parseModuleName("C:/dir/mod.vyl").scheme(), "C");
  EXPECT_EQ(BaseOptions::parseModuleName("@dep/mod.vyl").toString(), "@dep/mod.vyl");
  try {
    BaseOptions::parseModuleName("https: x");
    FAIL();
  } catch (const commons::CliException& e) {
    EXPECT_EQ(e.exitCode(), 1);
    EXPECT_TRUE(std::string(e.what()).starts_with("Module URI `https: x` has invalid syntax (")) << e.what();
    // Six spaces put the caret under index 6 of `https: x`, the space after the colon. The reason
    // in parentheses is not compared, just the text before and after it.
    EXPECT_TRUE(std::string(e.what()).ends_with("\n\nhttps: x\n      ^")) << e.what();
  }
}

// A file name that a URI reference would read as a scheme or an authority names the same file.
TEST(BaseOptionsTest, ParseModuleNameOfPathsThatLookLikeOtherUriParts) {
  // Without the `./` the first colon would be read as the end of a scheme. In `dir/a:b.vyl` the
  // colon comes after a slash, where no scheme can reach, so no prefix is added.
  EXPECT_EQ(BaseOptions::parseModuleName("::").toString(), "./::");
  EXPECT_EQ(BaseOptions::parseModuleName(":x.vyl").toString(), "./:x.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("dir/a:b.vyl").toString(), "dir/a:b.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("//dir/mod.vyl").toString(), "/dir/mod.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("\\\\").toString(), "/");
  // Separators that name nothing: doubled, or after the last name.
  EXPECT_EQ(BaseOptions::parseModuleName("dir//sub///mod.vyl/").toString(), "dir/sub/mod.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("/dir/mod.vyl//").toString(), "/dir/mod.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("dir\\mod.vyl\\").toString(), "dir/mod.vyl");
  EXPECT_EQ(BaseOptions::parseModuleName("/").toString(), "/");
}

TEST(BaseOptionsTest, PropertiesAndVariables) {
  // Arguments split at the first `=`: `a=b=c` is `a` with `b=c`, and `=x` has an empty name.
  // Without `=` a property becomes `true`, while the environment variable here is empty. `k` is
  // given twice, around `j`: the last value wins but the first position stays.
  auto p = parseEval({"-p", "name", "-p", "empty=", "-p", "a=b=c", "-p", "=x", "-p", "k=1", "-p", "j=2", "-p", "k=3",
                      "-e", "NAME", "-e", "A=b=c"});
  ASSERT_TRUE(p.options) << p.error;
  const auto& props = *p.options->fields().externalProperties;
  EXPECT_EQ(props.at("name"), "true");
  EXPECT_EQ(props.at("empty"), "");
  EXPECT_EQ(props.at("a"), "b=c");
  EXPECT_EQ(props.at(""), "x");
  EXPECT_EQ(props.at("k"), "3");
  std::vector<std::string> order;
  for (const auto& [k, v] : props) order.push_back(k);
  EXPECT_EQ(order, (std::vector<std::string>{"name", "empty", "a", "", "k", "j"}));
  const auto& env = *p.options->fields().environmentVariables;
  EXPECT_EQ(env.at("NAME"), "");
  EXPECT_EQ(env.at("A"), "b=c");
}

TEST(BaseOptionsTest, AbsentOptionsStayAbsent) {
  auto p = parseEval({});
  ASSERT_TRUE(p.options);
  const auto& f = p.options->fields();
  EXPECT_FALSE(f.allowedModules || f.allowedResources || f.environmentVariables || f.externalProperties ||
               f.modulePath || f.httpRewrites || f.httpHeaders || f.externalModuleReaders || f.timeout);
  EXPECT_TRUE(f.caCertificates.empty());
  EXPECT_EQ(f.testPort, -1);
  EXPECT_EQ(f.color, core::evaluatorSettings::Color::AUTO);
}

TEST(BaseOptionsTest, SplitListsKeepEmptyPieces) {
  // A repeated option adds to the list: `a,,b` gives three pieces and `c` a fourth. The time-out 0
  // is a given value, not an absent one.
  auto p = parseEval({"--allowed-modules", "a,,b", "--allowed-modules", "c", "--http-no-proxy", "x,,y", "--timeout", "0"});
  ASSERT_TRUE(p.options) << p.error;
  std::vector<std::string> texts;
  for (const auto& pattern : *p.options->fields().allowedModules) texts.push_back(pattern.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"a", "", "b", "c"}));
  EXPECT_EQ(*p.options->fields().httpNoProxy, (std::vector<std::string>{"x", "", "y"}));
  EXPECT_EQ(p.options->fields().timeout, std::chrono::seconds(0));
}

TEST(BaseOptionsTest, HttpOptionChecks) {
  const std::string malformed = "Malformed proxy URI (expecting `http://<host>[:<port>]`)";
  EXPECT_TRUE(parseEval({"--http-proxy", "http://proxy:3128"}).options);
  // In turn: a path after the port, a scheme other than http, user info, and no `//` before the
  // host.
  for (const char* bad : {"http://proxy:3128/", "https://proxy", "http://user@proxy", "http:proxy"}) {
    EXPECT_EQ(parseEval({"--http-proxy", bad}).error, "Invalid value for \"--http-proxy\": " + malformed) << bad;
  }
  EXPECT_EQ(parseEval({"--http-rewrite", "a"}).error,
            "Invalid value for \"--http-rewrite\": Rewrites must be in the form of <from>=<to>");
  // The message names `x`, the part before the first `=`, so this rule is refused for its prefix
  // and not for its second `=`.
  EXPECT_EQ(parseEval({"--http-rewrite", "x=y=z"}).error,
            "Invalid value for \"--http-rewrite\": Rewrite rule must start with 'http://' or 'https://', but was 'x'");
  // A later rule for a prefix replaces its target, the prefix keeping its first place.
  auto rewrites = parseEval({"--http-rewrite", "https://a/=https://b/", "--http-rewrite", "https://c/=https://d/",
                             "--http-rewrite", "https://a/=https://e/"});
  ASSERT_TRUE(rewrites.options) << rewrites.error;
  std::vector<std::string> rules;
  for (const auto& [from, to] : *rewrites.options->fields().httpRewrites) rules.push_back(from.toString() + "=" + to.toString());
  EXPECT_EQ(rules, (std::vector<std::string>{"https://a/=https://e/", "https://c/=https://d/"}));
  // The text before `=` selects the prefix, then the first colon splits name from value and the
  // blank after it is dropped: `A: b: c` gives `b: c`. A repeated name collects its values in
  // order, and a name with nothing after the colon has one empty value.
  auto headers = parseEval({"--http-header", "p=Name:", "--http-header", "p=A: b: c", "--http-header", "p=A:d"});
  ASSERT_TRUE(headers.options) << headers.error;
  const auto& byName = headers.options->fields().httpHeaders->at("p");
  EXPECT_EQ(byName.at("Name"), (std::vector<std::string>{""}));
  EXPECT_EQ(byName.at("A"), (std::vector<std::string>{"b: c", "d"}));
  for (const char* bad : {"p=Name", "p=:v"}) {
    // `bad + 2` steps over `p=`, as the message quotes just the header: `p=Name` gives `Name`.
    EXPECT_EQ(parseEval({"--http-header", bad}).error,
              std::string("Invalid value for \"--http-header\": Header '") + (bad + 2) + "' is not in 'name:value' format.");
  }
}

// An `--http-header` argument is one line: NEL (U+0085), LS (U+2028) and PS (U+2029) break it as CR
// and LF do. A final break is no part of the value, one inside fails the name:value check; and
// the name is at least one character, so a leading colon belongs to it.
TEST(BaseOptionsTest, HeaderArgumentsEndAtAnyLineBreak) {
  const std::string nel = "\xC2\x85", ls = "\xE2\x80\xA8", ps = "\xE2\x80\xA9";
  // `\r\n` has to count as one break: were just the `\n` taken off, the `\r` would be left inside
  // and fail the check.
  for (const std::string& end : {std::string("\n"), std::string("\r\n"), nel, ls, ps}) {
    auto parsed = parseEval({"--http-header", "p=A: x" + end});
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(parsed.options->fields().httpHeaders->at("p").at("A"), (std::vector<std::string>{"x"}));
  }
  // The last spec ends in two breaks: one is taken off, so the NEL before it counts as inside.
  for (const std::string& spec : {"A:x" + nel + "y", "A:x" + ls + "y", "A" + ps + ":x", "A:x" + nel + "\n"}) {
    EXPECT_EQ(parseEval({"--http-header", "p=" + spec}).error,
              "Invalid value for \"--http-header\": Header '" + spec + "' is not in 'name:value' format.");
  }
  // This passes the name:value check with the name `:` and the value `v`, and is then refused for
  // the syntax of the name, hence the other message.
  EXPECT_EQ(parseEval({"--http-header", "p=::v"}).error,
            "Invalid value for \"--http-header\": HTTP header `:` has invalid syntax.");
}

// The system takes a file name only up to a NUL byte, so a path option holding one would name
// another file (`-o "a\0b"` wrote `a`); every path option refuses it, showing the NUL as `\0`.
TEST(BaseOptionsTest, PathOptionsRefuseANulByte) {
  // The length is needed: built from the literal alone, the string would end at the NUL and hold
  // just `a`.
  const std::string nul("a\0b", 3);
  struct Case {
    std::vector<std::string> words;
    std::string option;
  };
  // The expected option is the long name even where the short one is given, so `-w` is reported as
  // `--working-dir`. For the module path just the piece `a\0b` is reported, without the `x:`
  // before it.
  const std::vector<Case> cases = {
      {{"eval", "--root-dir", nul, "m.vyl"}, "--root-dir"},
      {{"eval", "--cache-dir", nul, "m.vyl"}, "--cache-dir"},
      {{"eval", "-w", nul, "m.vyl"}, "--working-dir"},
      {{"eval", "--module-path", "x:" + nul, "m.vyl"}, "--module-path"},
      {{"eval", "--ca-certificates", nul, "m.vyl"}, "--ca-certificates"},
      {{"eval", "--project-dir", nul, "m.vyl"}, "--project-dir"},
      {{"eval", "-o", nul, "m.vyl"}, "--output-path"},
      {{"eval", "-m", nul, "m.vyl"}, "--multiple-file-output-path"},
      {{"test", "--junit-reports", nul, "m.vyl"}, "--junit-reports"},
      {{"analyze", "imports", "-o", nul, "m.vyl"}, "--output-path"},
      {{"project", "package", "--output-path", nul}, "--output-path"},
  };
  for (const Case& c : cases) {
    commands::RootCommand root;
    std::string error;
    try {
      // Parsing alone has to refuse the value, as no record is built here. If it were accepted,
      // `error` would stay empty and the comparison fail.
      commons::CommandLine::parse(root, c.words);
    } catch (const commons::UsageError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, "Invalid value for \"" + c.option + "\": Nul character not allowed: a\\0b") << c.words[1];
  }
}

TEST(BaseOptionsTest, TimeoutsThatCannotBeScheduledAreRefused) {
  EXPECT_EQ(parseEval({"--timeout", "-5"}).error,
            "Invalid value for \"--timeout\": -5 is not a valid time-out: it must not be negative");
  EXPECT_EQ(parseEval({"--timeout", "9223372036854775807"}).error,
            "Invalid value for \"--timeout\": 9223372036854775807 is too large for a time-out");
  EXPECT_EQ(parseEval({"--timeout", "30"}).options->fields().timeout, std::chrono::seconds(30));
}

TEST(BaseOptionsTest, ExternalReaders) {
  // The text after `=` is split like a shell command: the first word is the executable and the
  // rest are its arguments, with the quotes removed.
  auto p = parseEval({"--external-module-reader", "x=reader --flag 'two words'"});
  ASSERT_TRUE(p.options) << p.error;
  const auto& reader = p.options->fields().externalModuleReaders->at("x");
  EXPECT_EQ(reader.executable, "reader");
  EXPECT_EQ(reader.arguments, (std::vector<std::string>{"--flag", "two words"}));
  EXPECT_FALSE(parseEval({"--external-module-reader", "x="}).error.empty());
}

TEST(BaseOptionsTest, Shlex) {
  using commons::Strings::shlex;
  using V = std::vector<std::string>;
  EXPECT_EQ(shlex(""), V{});
  EXPECT_EQ(shlex(" \t "), V{});
  EXPECT_EQ(shlex("a  \t b"), (V{"a", "b"}));
  // Quotes start a word even with nothing between them, so this gives one empty word where blank
  // input gives none.
  EXPECT_EQ(shlex("''"), (V{""}));
  EXPECT_EQ(shlex("'' b"), (V{"", "b"}));
  EXPECT_EQ(shlex("a \"\" b"), (V{"a", "", "b"}));
  EXPECT_EQ(shlex("'a b' a\\ b"), (V{"a b", "a b"}));
  // A backslash is plain text in single quotes, but in double quotes it escapes the quote after
  // it.
  EXPECT_EQ(shlex("'a\\b' \"x\\\"y\""), (V{"a\\b", "x\"y"}));
  EXPECT_EQ(shlex("ab\" c\"d"), (V{"ab cd"}));
  // Input that ends early is accepted: an open quote closes at the end, and a lone final backslash
  // is dropped.
  EXPECT_EQ(shlex("a 'bc"), (V{"a", "bc"}));
  EXPECT_EQ(shlex("a\\"), (V{"a"}));
  // The literal is in two parts because `\xA0b` would be read as one hex escape, `b` being a hex
  // digit.
  EXPECT_EQ(shlex("a\xC2\xA0" "b"), (V{"a", "b"}));  // a no-break space separates
}

}  // namespace vyl::cli::test
