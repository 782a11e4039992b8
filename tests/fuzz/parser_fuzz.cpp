// libFuzzer target: the lexer and the three parser entry points must end every input with a
// tree or a ParserError, never a crash, and the trees they build must be consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "parser/lexer.h"
#include "parser/parser.h"
#include "parser/source_text.h"

using namespace vyl::parser;
using namespace vyl::parser::syntax;

namespace {

// Traps instead of using assert, so the checks also hold in builds with NDEBUG, and libFuzzer
// records the input as a crash.
void require(bool condition) {
  if (!condition) __builtin_trap();
}

// Checks parent links and span nesting from the given node down. Since each child lies within its
// parent, bounding the root's span bounds the whole tree.
void checkNode(const Node& node) {
  for (const Node* child : node.children()) {
    // A null child is allowed and skipped.
    if (child == nullptr) continue;
    require(child->parent() == &node);
    require(node.span().contains(child->span()));
    checkNode(*child);
  }
}

template <class Root>
void checkTree(const SyntaxTree<Root>& tree, std::u16string_view source,
               SyntaxTree<Root> (*parse)(std::u16string_view)) {
  const Node& root = tree.root();
  require(root.parent() == nullptr);
  require(root.span().charIndex >= 0 && root.span().stopIndex() <= static_cast<int32_t>(source.size()));
  checkNode(root);
  (void)root.toString();
  // Parsing the same source again must give an equal tree with an equal hash, which tests that
  // parsing is repeatable and that equality and hashCode agree.
  auto again = parse(source);
  require(root == again.root());
  require(root.hashCode() == again.root().hashCode());
}

void checkError(const ParserError& e, std::u16string_view source) {
  require(!e.message().empty());
  require(e.span().charIndex >= 0 && e.span().length >= 0);
  // An error may reach one unit past the end of the source, whereas a tree's span may not.
  require(e.span().stopIndex() <= static_cast<int32_t>(source.size()) + 1);
  if (const Module* partial = e.partialModule()) checkNode(*partial);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The empty input has to leave first, as data[0] is read below. The size cap bounds the work for
  // each input.
  if (size == 0 || size > 32 * 1024) return 0;
  std::u16string source;
  // 0xFF never occurs in valid UTF-8, so using it as a marker takes no valid text away from the
  // other branch. The bytes FF 41 00 give the single unit 0x0041; an odd byte at the end is
  // dropped.
  if (data[0] == 0xFF) {
    // Raw UTF-16 units, so lone surrogates and any unit reach the lexer.
    for (size_t i = 1; i + 1 < size; i += 2) source.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  } else {
    source = decodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
  }

  try {
    Lexer lexer(source);
    // The cap ends the loop even if the lexer stops advancing and never returns EOF_.
    for (size_t n = 0; n <= source.size() + 2; ++n) {
      Token t = lexer.next();
      require(lexer.tokenStart() >= 0 && lexer.cursor() <= static_cast<int32_t>(source.size()));
      require(lexer.tokenStart() <= lexer.cursor());
      (void)lexer.text();
      if (t == Token::EOF_) break;
    }
  } catch (const ParserError& e) {
    checkError(e, source);
  }

  // Each entry point has its own try block, so an error in one does not keep the others from
  // running. Only ParserError is caught; another exception escapes and counts as a crash.
  try {
    auto tree = Parser::parseModule(source);
    checkTree(tree, source, &Parser::parseModule);
  } catch (const ParserError& e) {
    checkError(e, source);
  }
  try {
    auto tree = Parser::parseExpressionInput(source);
    checkTree(tree, source, &Parser::parseExpressionInput);
  } catch (const ParserError& e) {
    checkError(e, source);
  }
  try {
    auto tree = Parser::parseReplInput(source);
    checkTree(tree, source, &Parser::parseReplInput);
  } catch (const ParserError& e) {
    checkError(e, source);
  }
  return 0;
}
