// The import and read pre-scan.
#include "core/ast/builder/imports_and_reads_parser.h"

#include "core/module/module_key.h"
#include "core/runtime/stack_trace_text.h"
#include "core/runtime/vm_exception.h"
#include "core/util/io_utils.h"
#include "parser/parser.h"

namespace vyl::core::ast::builder {

namespace syntax = parser::syntax;

namespace {

std::string sectionText(const runtime::SourceSection& s) {
  // Tested first because the text below dereferences source().
  if (!s.isAvailable()) return "SourceSection[unavailable]";
  return "SourceSection[" + s.source()->uri() + ", charIndex=" + std::to_string(s.charIndex()) +
         ", length=" + std::to_string(s.charLength()) + "]";
}

// std::to_string would print a bool as 1 or 0.
std::string boolText(bool b) { return b ? "true" : "false"; }

}  // namespace

std::string ImportsAndReadsEntry::toString() const {
  return "Entry[isModule=" + boolText(isModule) + ", isGlob=" + boolText(isGlob) + ", isExtends=" +
         boolText(isExtends) + ", isAmends=" + boolText(isAmends) + ", stringValue=" +
         runtime::utf16ToUtf8(stringValue) + ", sourceSection=" + sectionText(sourceSection) + "]";
}

// The key supplies the URI and the module name, the resolved key supplies the text. Loading
// happens before the other overload's try block is entered.
std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::parse(module::ModuleKey& moduleKey,
                                                               module::ResolvedModuleKey& resolvedModuleKey) {
  std::string text = resolvedModuleKey.loadSource();
  return parse(moduleKey.getUri().toString(), util::IoUtils::inferModuleName(moduleKey), text);
}

std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::parse(const std::string& uri, const std::string& moduleName,
                                                               const std::string& text) {
  // The parser reads this same UTF-16 text, so its spans can be used directly as section offsets.
  // They count UTF-16 units, not bytes: "é" advances an offset by one, though it takes two bytes
  // in UTF-8.
  auto source = runtime::makeRef<runtime::Source>(uri, uri, runtime::utf8ToUtf16(text));
  try {
    auto tree = parser::Parser::parseModule(source->text());
    ImportsAndReadsParser visitor(source);
    // The entries copy their strings out of the tree, which is destroyed on return.
    return visitor.visitChildren(tree.root());
  } catch (const parser::ParserError& e) {
    // The parser's error carries only a span; the source is added here so that the error can be
    // placed in the module.
    throw runtime::VmExceptionBuilder()
        .withMessage(runtime::ReportText::replaceControlsKeepingLineFeeds(runtime::utf16ToUtf8(e.message())))
        .withSourceSection(runtime::SourceSection(source.get(), e.span().charIndex, e.span().length))
        .withMemberName(moduleName)
        .build();
  }
}

// Joins the results of neighbouring nodes. Left goes before right, which is what keeps source
// order, and duplicates stay: [a] and [b, a] give [a, b, a].
std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::aggregateResult(std::vector<Entry> left,
                                                                         std::vector<Entry> right) {
  if (left.empty()) return right;
  if (right.empty()) return left;
  left.insert(left.end(), std::make_move_iterator(right.begin()), std::make_move_iterator(right.end()));
  return left;
}

std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::visitExtendsOrAmendsClause(
    const syntax::ExtendsOrAmendsClause& clause) {
  // One test sets both flags, so exactly one of isExtends and isAmends is true for such an entry.
  bool isExtends = clause.getType() == syntax::ExtendsOrAmendsClause::Type::EXTENDS;
  const syntax::StringConstant* url = clause.getUrl();
  return {Entry{true, false, isExtends, !isExtends, std::u16string(url->getString()), createSourceSection(url)}};
}

std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::visitImportClause(const syntax::ImportClause& clause) {
  const syntax::StringConstant* s = clause.getImportStr();
  return {Entry{true, clause.isGlob(), false, false, std::u16string(s->getString()), createSourceSection(s)}};
}

// Gives the same kind of entry as an import clause; the two differ only in where their sections
// lie.
std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::visitImportExpr(const syntax::Expr::ImportExpr& e) {
  const syntax::StringConstant* s = e.getImportStr();
  return {Entry{true, e.isGlob(), false, false, std::u16string(s->getString()), createSourceSection(s)}};
}

std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::visitReadExpr(const syntax::Expr::ReadExpr& e) {
  return doVisitReadExpr(e.getExpr(), e.getReadType() == syntax::Expr::ReadType::GLOB);
}

// Lists a read only if its operand is a single-line literal whose text is known without
// evaluation; otherwise the result is empty and no error is raised.
std::vector<ImportsAndReadsEntry> ImportsAndReadsParser::doVisitReadExpr(const syntax::Expr* operand, bool isGlob) {
  auto* literal = operand->as<syntax::Expr::SingleLineStringLiteralExpr>();
  if (!literal) return {};
  syntax::NodeList<syntax::StringPart> parts = literal->getParts();
  // `""` has no parts but is still a constant, so it gives an entry with an empty value.
  if (parts.empty()) return {Entry{false, isGlob, false, false, u"", createSourceSection(literal)}};
  // Text mixed with interpolation, as in `"a\(b)"`, has several parts and no constant value.
  if (parts.size() != 1) return {};
  auto* chars = parts.front()->as<syntax::StringPart::StringChars>();
  // A lone part can itself be an interpolation, as in `"\(b)"`.
  if (!chars) return {};
  return {Entry{false, isGlob, false, false, std::u16string(chars->getString()), createSourceSection(literal)}};
}

}  // namespace vyl::core::ast::builder
