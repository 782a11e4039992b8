// Test helpers: a compact shape printer for syntax trees and a checker of tree invariants.
#pragma once

#include <string>
#include <string_view>

#include "parser/parser.h"
#include "parser/source_text.h"

namespace vyl::parser::testing {

std::u16string u16(std::string_view utf8);

// Kind[extra](child child _ ...) with `_` for an empty slot; a bare name prints as the name.
std::string shape(const syntax::Node* node);

// Parent links, child spans within the parent's, and the root's text is its span's source.
// Returns an empty string when all hold, else what failed.
std::string checkTree(const syntax::Node& root, std::u16string_view source);

}  // namespace vyl::parser::testing
