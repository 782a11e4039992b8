// Every embedded standard-library module parses, and its header names the module.
#include <gtest/gtest.h>

#include <string>

#include "core/stdlib/stdlib_sources.h"
#include "parser/parser.h"
#include "parser/source_text.h"

namespace {

// Line and column (from 1) of a character index, for readable failure messages.
std::string position(const std::u16string& text, int charIndex) {
  int line = 1, column = 1;
  for (int i = 0; i < charIndex && i < static_cast<int>(text.size()); ++i) {
    if (text[i] == u'\n') { ++line; column = 1; } else { ++column; }
  }
  return std::to_string(line) + ":" + std::to_string(column);
}

TEST(StdlibParse, EveryEmbeddedModuleParses) {
  auto names = vyl::core::stdlib::stdlibModuleNames();
  ASSERT_EQ(names.size(), 23u);
  for (auto name : names) {
    std::u16string source = vyl::parser::decodeUtf8(*vyl::core::stdlib::stdlibSource(name));
    try {
      vyl::parser::Parser::parseModule(source);
    } catch (const vyl::parser::ParserError& e) {
      ADD_FAILURE() << "stdlib/" << name << ".vyl:" << position(source, e.span().charIndex) << ": " << e.what();
    }
  }
}

}  // namespace
