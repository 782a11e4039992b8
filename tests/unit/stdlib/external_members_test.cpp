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

namespace {

namespace fs = std::filesystem;

struct ExternalMember {
  std::string qualifiedName;  // vyl.base#List.map
  std::string kind;           // "property", or the number of parameters of a method
};

const fs::path kStdlibDir = fs::path(VYL_SOURCE_DIR) / "src" / "stdlib";

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the parameters between the "(" that ends at `pos` and its matching ")", which may lie
// on a later line. Commas nested in parentheses or type arguments do not separate parameters;
// the ">" of a function type's "->" closes nothing.
int countParameters(const std::string& text, size_t pos) {
  int depth = 1, count = 0;
  bool any = false, separatorPending = false;
  for (size_t i = pos; i < text.size() && depth > 0; ++i) {
    char c = text[i];
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '>') { ++i; continue; }
    if (c == '(' || c == '<') ++depth;
    else if (c == ')' || c == '>') --depth;
    else if (c == ',' && depth == 1) { separatorPending = true; continue; }
    if (depth > 0 && !std::isspace(static_cast<unsigned char>(c))) {
      if (!any || separatorPending) ++count;
      any = true;
      separatorPending = false;
    }
  }
  return count;
}

// Finds every `external` property and method of one module source, with its qualified name.
// Classes are the top-level `class` declarations with a body; their members are indented.
std::vector<ExternalMember> scanExternals(const std::string& source) {
  static const std::string modifiers = R"((?:(?:abstract|external|open|local|hidden|fixed|const)\s+)*)";
  static const std::regex moduleDecl("^" + modifiers + R"(module\s+([\w.]+))");
  static const std::regex classDecl("^" + modifiers + R"(class\s+(\w+)[^\n]*\{\s*$)");
  static const std::regex member("^\\s*(" + modifiers + R"()(?:function\s+(\w+)\s*(?:<[^(]*>)?\s*\(|(\w+)\s*:))");
  std::vector<ExternalMember> result;
  std::string module, cls;
  size_t lineStart = 0;
  while (lineStart < source.size()) {
    size_t lineEnd = source.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = source.size();
    std::string line = source.substr(lineStart, lineEnd - lineStart);
    std::smatch m;
    std::string trimmed = line.substr(std::min(line.find_first_not_of(' '), line.size()));
    if (std::regex_search(line, m, moduleDecl)) {
      module = m[1];
    } else if (std::regex_search(line, m, classDecl)) {
      cls = m[1];
    } else if (line.rfind("}", 0) == 0) {
      cls.clear();
    } else if (trimmed.rfind("//", 0) != 0 && trimmed.rfind("@", 0) != 0 &&
               std::regex_search(line, m, member) &&
               std::regex_search(m[1].str(), std::regex(R"(\bexternal\b)"))) {
      ExternalMember e;
      bool isMethod = m[2].matched;
      std::string name = isMethod ? m[2].str() : m[3].str();
      e.qualifiedName = module + "#" + (cls.empty() ? "" : cls + ".") + name;
      e.kind = isMethod ? std::to_string(countParameters(source, lineStart + m.position(0) + m.length(0)))
                        : "property";
      result.push_back(e);
    }
    lineStart = lineEnd + 1;
  }
  return result;
}

std::vector<ExternalMember> scanAllSources() {
  std::vector<ExternalMember> all;
  for (const auto& entry : fs::directory_iterator(kStdlibDir)) {
    if (entry.path().extension() != ".vyl") continue;
    auto members = scanExternals(readFile(entry.path()));
    all.insert(all.end(), members.begin(), members.end());
  }
  return all;
}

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
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(members[0].qualifiedName, "vyl.x#f");
  EXPECT_EQ(members[0].kind, "2");
  EXPECT_EQ(members[1].qualifiedName, "vyl.x#C.p");
  EXPECT_EQ(members[1].kind, "property");
  EXPECT_EQ(members[2].qualifiedName, "vyl.x#C.g");
  EXPECT_EQ(members[2].kind, "2");
  EXPECT_EQ(members[3].qualifiedName, "vyl.x#C.h");
  EXPECT_EQ(members[3].kind, "0");
  EXPECT_EQ(members[4].qualifiedName, "vyl.x#q");
}

// The list and the sources name the same members, each as often (IntSeq.step is a property and
// a method under one name).
TEST(StdlibExternalMembers, ListMatchesSourceDeclarations) {
  std::vector<std::string> declared;
  for (const auto& e : scanAllSources()) declared.push_back(e.qualifiedName);
  std::vector<std::string> listed = listedNames();
  std::sort(declared.begin(), declared.end());
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> onlyDeclared, onlyListed;
  std::set_difference(declared.begin(), declared.end(), listed.begin(), listed.end(), std::back_inserter(onlyDeclared));
  std::set_difference(listed.begin(), listed.end(), declared.begin(), declared.end(), std::back_inserter(onlyListed));
  EXPECT_TRUE(onlyDeclared.empty()) << "declared but not listed, first: " << (onlyDeclared.empty() ? "" : onlyDeclared[0]);
  EXPECT_TRUE(onlyListed.empty()) << "listed but not declared, first: " << (onlyListed.empty() ? "" : onlyListed[0]);
}

// Each module's external declarations have the kinds that its registry registers: properties,
// then methods with 0 to 5 parameters.
TEST(StdlibExternalMembers, KindsPerModuleMatchTheRegistries) {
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
    auto& counts = found.try_emplace(module, std::vector<int>(7, 0)).first->second;
    int index = e.kind == "property" ? 0 : 1 + std::stoi(e.kind);
    ASSERT_LT(index, 7) << e.qualifiedName << " has more than 5 parameters";
    ++counts[index];
  }
  EXPECT_EQ(found, registries);
}

// A module's registry is chosen by its declared name, so every source must declare the name
// that its file name implies.
TEST(StdlibExternalMembers, EveryEmbeddedModuleDeclaresItsName) {
  const std::vector<std::string_view> expected = {
      "Benchmark", "Command", "DocPackageInfo", "DocsiteInfo", "EvaluatorSettings", "Project", "analyze",
      "base", "json", "jsonnet", "math", "platform", "protobuf", "ref", "reflect", "release",
      "semver", "settings", "shell", "test", "vylbinary", "xml", "yaml"};
  EXPECT_EQ(vyl::core::stdlib::stdlibModuleNames(), expected);
  for (auto name : expected) {
    auto source = vyl::core::stdlib::stdlibSource(name);
    ASSERT_TRUE(source.has_value()) << name;
    std::regex header("(^|\\n)((abstract|open) )?module vyl\\." + std::string(name) + "\\n");
    EXPECT_TRUE(std::regex_search(source->begin(), source->end(), header)) << name;
  }
}

}  // namespace
