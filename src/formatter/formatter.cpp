// Parse, build the format nodes, lay them out, and end with one line feed.
#include "formatter/formatter.h"

#include "formatter/builder.h"
#include "formatter/generator.h"
#include "formatter/generic_parser.h"

namespace vyl::formatter {

// Turns module source into laid-out text by parsing it, building format nodes and generating
// output in one pass, with a forced line break appended to the module's node.
std::u16string Formatter::format(std::u16string_view text) const {
  std::u16string out;
  format(text, out);
  return out;
}

void Formatter::format(std::u16string_view text, std::u16string& out) const {
  GenericTree tree = GenericParser::parseModule(text);
  FormatArena arena;
  Builder builder(text, grammarVersion_, arena);
  const FormatNode* module = builder.format(tree.root);
  const FormatNode* whole = arena.nodes({module, arena.forceLine()});
  std::u16string laidOut;
  // For 800 units of source this reserves 800 + 100 + 16 = 916, to limit regrowth.
  laidOut.reserve(text.size() + text.size() / 8 + 16);
  Generator generator(laidOut);
  generator.node(whole, Generator::Wrap::DETECT);
  out += laidOut;
}

}  // namespace vyl::formatter
