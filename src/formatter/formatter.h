// The formatter's entry: module source in, the same module in the canonical layout out.
#pragma once

#include <string>
#include <string_view>

#include "formatter/grammar_version.h"

namespace vyl::formatter {

class Formatter {
 public:
  explicit Formatter(GrammarVersion grammarVersion = latestGrammarVersion())
      : grammarVersion_(grammarVersion) {}

  // Throws parser::ParserError (lexical) or GenericParserError (syntax); on failure nothing is
  // appended, since layout starts only once the whole tree is built.
  std::u16string format(std::u16string_view text) const;
  void format(std::u16string_view text, std::u16string& out) const;

  GrammarVersion grammarVersion() const { return grammarVersion_; }

 private:
  GrammarVersion grammarVersion_;
};

}  // namespace vyl::formatter
