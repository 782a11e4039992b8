// The `external` declarations of the standard-library sources against external_members.txt
// and against the shape of the member registries.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/stdlib/stdlib_sources.h"
#include "external_scanner.h"

namespace {

using namespace vyl::stdlibtest;

// Returns the list's lines in file order with repeats kept, since the comparison below counts
// them. `readFile` does not check that the file opened, so a missing list comes back empty and
// every declared name is then reported as not listed. It reads in binary mode, so a carriage
// return before the newline would become part of the name.
std::vector<std::string> listedNames() {
  std::vector<std::string> names;
  std::istringstream in(readFile(kStdlibDir / "external_members.txt"));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) names.push_back(line);
  }
  return names;
}

TEST(StdlibExternalMembers, ScannerReadsKindsAndMultiLineParameters) {
  auto members = scanExternals(
      "module vyl.x\n"
      "external const function f(a: (Int, Int) -> Int, b: Map<String, Int>): Int\n"
      "/// external function notADeclaration(): Int\n"
      "class C {\n"
      "  external p: Int\n"
      "  function notExternal() = 1\n"
      "  external function g<T>(\n"
      "    key: T,\n"
      "    value: T\n"
      "  ): T\n"
      "  local external function h(): Int\n"
      "}\n"
      "external q: String\n");
  // Stops the test on a wrong count, as the lines below index up to 4. The `///` line and
  // `notExternal` must add nothing.
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(members[0].qualifiedName, "vyl.x#f");
  // `f` has three commas but only one at depth 1: those inside `(Int, Int)` and `Map<String, Int>`
  // do not count. Skipping `->` keeps its `>` from lowering the depth.
  EXPECT_EQ(members[0].kind, "2");
  EXPECT_EQ(members[1].qualifiedName, "vyl.x#C.p");
  EXPECT_EQ(members[1].kind, "property");
  EXPECT_EQ(members[2].qualifiedName, "vyl.x#C.g");
  // The parameters of `g` start on the next line, so the count must run on through the whole
  // source and not stop at the end of the declaration's line.
  EXPECT_EQ(members[2].kind, "2");
  EXPECT_EQ(members[3].qualifiedName, "vyl.x#C.h");
  EXPECT_EQ(members[3].kind, "0");
  // The `}` in the first column ended class `C`, so `q` gets no `C.` prefix.
  EXPECT_EQ(members[4].qualifiedName, "vyl.x#q");
}

// The list and the sources name the same members, each as often (IntSeq.step is a property and
// a method under one name).
TEST(StdlibExternalMembers, ListMatchesSourceDeclarations) {
  // Plain vectors keep duplicates: a name declared twice but listed once must show up as a
  // difference.
  std::vector<std::string> declared;
  for (const auto& e : scanAllSources()) declared.push_back(e.qualifiedName);
  std::vector<std::string> listed = listedNames();
  // `std::set_difference` needs both ranges sorted, and the directory scan yields files in no
  // fixed order.
  std::sort(declared.begin(), declared.end());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> onlyDeclared, onlyListed;
  // Repeats are subtracted by count, so two declarations against one listed entry leave one name
  // here. The second call finds the opposite surplus.
  std::set_difference(declared.begin(), declared.end(), listed.begin(), listed.end(), std::back_inserter(onlyDeclared));
  std::set_difference(listed.begin(), listed.end(), declared.begin(), declared.end(), std::back_inserter(onlyListed));
  EXPECT_TRUE(onlyDeclared.empty()) << "declared but not listed, first: " << (onlyDeclared.empty() ? "" : onlyDeclared[0]);
  EXPECT_TRUE(onlyListed.empty()) << "listed but not declared, first: " << (onlyListed.empty() ? "" : onlyListed[0]);
}

// Each module's external declarations have the kinds that its registry registers: properties,
// then methods with 0 to 5 parameters.
TEST(StdlibExternalMembers, KindsPerModuleMatchTheRegistries) {
  // Column 0 counts properties and column n + 1 counts methods with n parameters: `vyl.ref` has
  // three methods without parameters and one with three. A module without external declarations
  // must have no row, because the scan creates none for it.
  const std::map<std::string, std::vector<int>> registries = {
      {"vyl.base", {159, 62, 203, 36, 4, 1, 1}},
      {"vyl.math", {17, 0, 13, 5, 0, 0, 0}},
      {"vyl.reflect", {4, 0, 11, 1, 0, 0, 0}},
      {"vyl.ref", {0, 3, 0, 0, 1, 0, 0}},
      {"vyl.Benchmark", {0, 3, 0, 0, 0, 0, 0}},
      {"vyl.protobuf", {0, 0, 3, 0, 0, 0, 0}},
      {"vyl.jsonnet", {0, 0, 2, 0, 0, 0, 0}},
      {"vyl.vylbinary", {0, 0, 2, 0, 0, 0, 0}},
      {"vyl.test", {0, 0, 2, 0, 0, 0, 0}},
      {"vyl.xml", {0, 0, 2, 0, 0, 0, 0}},
      {"vyl.yaml", {0, 0, 2, 0, 0, 0, 0}},
      {"vyl.analyze", {0, 0, 1, 0, 0, 0, 0}},
      {"vyl.EvaluatorSettings", {0, 0, 0, 0, 1, 0, 0}},
      {"vyl.json", {0, 0, 1, 0, 0, 0, 0}},
      {"vyl.platform", {1, 0, 0, 0, 0, 0, 0}},
      {"vyl.release", {1, 0, 0, 0, 0, 0, 0}},
  };
  std::map<std::string, std::vector<int>> found;
  for (const auto& e : scanAllSources()) {
    std::string module = e.qualifiedName.substr(0, e.qualifiedName.find('#'));
    // The first declaration of a module creates seven zero counts and later ones find the same
    // vector. The reference lets the increment below change the map itself.
    auto& counts = found.try_emplace(module, std::vector<int>(7, 0)).first->second;
    // "property" is tested first because `std::stoi` would throw on it.
    int index = e.kind == "property" ? 0 : 1 + std::stoi(e.kind);
    // Guards the increment below: a method with 6 parameters gives index 7, past the end of the
    // vector.
    ASSERT_LT(index, 7) << e.qualifiedName << " has more than 5 parameters";
    ++counts[index];
  }
  // Map equality compares the module names as well as the counts, so an extra or absent module
  // also fails.
  EXPECT_EQ(found, registries);
}

// A module's registry is chosen by its declared name, so every source must declare the name
// that its file name implies.
TEST(StdlibExternalMembers, EveryEmbeddedModuleDeclaresItsName) {
  // The order counts too: the names stand in byte order, with capitals before lower case.
  const std::vector<std::string_view> expected = {
      "Benchmark", "Command", "DocPackageInfo", "DocsiteInfo", "EvaluatorSettings", "Project", "analyze",
      "base", "json", "jsonnet", "math", "platform", "protobuf", "ref", "reflect", "release",
      "semver", "settings", "shell", "test", "vylbinary", "xml", "yaml"};
  EXPECT_EQ(vyl::core::stdlib::stdlibModuleNames(), expected);
  for (auto name : expected) {
    auto source = vyl::core::stdlib::stdlibSource(name);
    ASSERT_TRUE(source.has_value()) << name;
    // The newline right after the name makes it match in full, so the text of `jsonnet` could not
    // pass for `json`.
    std::regex header("(^|\\n)((abstract|open) )?module vyl\\." + std::string(name) + "\\n");
    EXPECT_TRUE(std::regex_search(source->begin(), source->end(), header)) << name;
  }
}

}  // namespace
