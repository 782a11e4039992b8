// `AbstractAstBuilder`: what the builders that read one source (the AST builder and the import
// pre-scan) share: the source, and the source sections they make of syntax nodes.
#pragma once

#include <vector>

#include "core/runtime/source.h"
#include "parser/syntax/nodes.h"

namespace vyl::core::ast::builder {

using runtime::SourceSection;

class AbstractAstBuilder {
 public:
  explicit AbstractAstBuilder(runtime::Ref<runtime::Source> source) : source_(std::move(source)) {}
  virtual ~AbstractAstBuilder() = default;

  runtime::Source* source() const { return source_.get(); }

  SourceSection createSourceSection(const parser::syntax::Node* node) const {
    return node ? createSourceSection(node->span()) : SourceSection::unavailable();
  }
  SourceSection createSourceSection(parser::Span span) const {
    return SourceSection(source_.get(), span.charIndex, span.length);
  }
  // The section of the first modifier of the list with the value.
  SourceSection createSourceSection(parser::syntax::NodeList<parser::syntax::Modifier> modifiers,
                                    parser::syntax::Modifier::ModifierValue value) const {
    for (const parser::syntax::Modifier* m : modifiers)
      if (m->getValue() == value) return createSourceSection(m);
    return SourceSection::unavailable();
  }
  // One section per line of the doc comment; empty for none.
  std::vector<SourceSection> createDocSourceSection(const parser::syntax::DocComment* docComment) const {
    std::vector<SourceSection> sections;
    if (!docComment) return sections;
    for (parser::Span span : docComment->getSpans()) sections.push_back(createSourceSection(span));
    return sections;
  }

 protected:
  runtime::Ref<runtime::Source> source_;
};

}  // namespace vyl::core::ast::builder
