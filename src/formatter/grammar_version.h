// The grammar versions the formatter can write for.
#pragma once

#include <cstdint>
#include <string_view>

namespace vyl::formatter {

// Under V2 a list broken over lines gets a comma after its last element; under V1 it never does.
enum class GrammarVersion : uint8_t { V1, V2 };

constexpr GrammarVersion latestGrammarVersion() { return GrammarVersion::V2; }

constexpr int32_t grammarVersionNumber(GrammarVersion v) { return v == GrammarVersion::V1 ? 1 : 2; }

constexpr std::string_view grammarVersionRange(GrammarVersion v) {
  return v == GrammarVersion::V1 ? "0.25 - 0.29" : "0.30+";
}

}  // namespace vyl::formatter
