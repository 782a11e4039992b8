// Scanning the standard-library sources for their `external` declarations (qualified name and
// kind), shared by the tests that check the sources, the list and the registries.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vyl::stdlibtest {

namespace fs = std::filesystem;

struct ExternalMember {
  std::string qualifiedName;  // vyl.base#List.map
  std::string kind;           // "property", or the number of parameters of a method
};

inline const fs::path kStdlibDir = fs::path(VYL_SOURCE_DIR) / "src" / "stdlib";

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the parameters between the "(" that ends at `pos` and its matching ")", which may lie
// on a later line. Commas nested in parentheses or type arguments do not separate parameters;
// the ">" of a function type's "->" closes nothing.
inline int countParameters(const std::string& text, size_t pos) {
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
inline std::vector<ExternalMember> scanExternals(const std::string& source) {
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

inline std::vector<ExternalMember> scanAllSources() {
  std::vector<ExternalMember> all;
  for (const auto& entry : fs::directory_iterator(kStdlibDir)) {
    if (entry.path().extension() != ".vyl") continue;
    auto members = scanExternals(readFile(entry.path()));
    all.insert(all.end(), members.begin(), members.end());
  }
  return all;
}

}  // namespace vyl::stdlibtest
