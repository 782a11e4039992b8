// `ImportsAndReadsParser`: lists the modules and resources a module names by constant URIs
// (its `amends`/`extends` clause, imports, and reads of string literals) without evaluating it.
#pragma once

#include <string>
#include <vector>

#include "core/ast/builder/abstract_ast_builder.h"
#include "parser/syntax/parser_visitor.h"

namespace vyl::core::module {
class ModuleKey;
class ResolvedModuleKey;
}  // namespace vyl::core::module

namespace vyl::core::ast::builder {

// One module or resource that a module names.
struct ImportsAndReadsEntry {
  bool isModule;
  bool isGlob;
  bool isExtends;
  bool isAmends;
  std::u16string stringValue;  // escapes resolved, without quotes
  runtime::SourceSection sourceSection;  // of the string literal

  bool operator==(const ImportsAndReadsEntry&) const = default;
  // "Entry[isModule=true, isGlob=false, ..., stringValue=..., sourceSection=...]"
  std::string toString() const;
};

class ImportsAndReadsParser final : public AbstractAstBuilder,
                                    public parser::syntax::BaseParserVisitor<std::vector<ImportsAndReadsEntry>> {
 public:
  using Entry = ImportsAndReadsEntry;

  explicit ImportsAndReadsParser(runtime::Ref<runtime::Source> source) : AbstractAstBuilder(std::move(source)) {}

  // Parses the module's source (loading failures pass through unchanged; a syntax error becomes
  // an evaluation error naming the module) and lists its entries in source order.
  static std::vector<Entry> parse(module::ModuleKey& moduleKey, module::ResolvedModuleKey& resolvedModuleKey);
  // The same over a text already in hand, under the given URI and module name.
  static std::vector<Entry> parse(const std::string& uri, const std::string& moduleName, const std::string& text);

  std::vector<Entry> defaultResult() override { return {}; }
  std::vector<Entry> aggregateResult(std::vector<Entry> left, std::vector<Entry> right) override;

  std::vector<Entry> visitExtendsOrAmendsClause(const parser::syntax::ExtendsOrAmendsClause& clause) override;
  std::vector<Entry> visitImportClause(const parser::syntax::ImportClause& clause) override;
  std::vector<Entry> visitImportExpr(const parser::syntax::Expr::ImportExpr& e) override;
  std::vector<Entry> visitReadExpr(const parser::syntax::Expr::ReadExpr& e) override;

 private:
  std::vector<Entry> doVisitReadExpr(const parser::syntax::Expr* operand, bool isGlob);
};

}  // namespace vyl::core::ast::builder
