// Constructors and computed accessors of the node classes.
#include "parser/syntax/nodes.h"

namespace vyl::parser::syntax {

namespace {

// The span of the first non-empty slot at or after `from`.
Span firstSpanFrom(std::span<const Node* const> children, size_t from) {
  // Header spans pass the modifiers offset as `from`, which keeps children stored before the
  // modifiers out of the header.
  for (size_t i = from; i < children.size(); ++i) {
    if (children[i] != nullptr) return children[i]->span();
  }
  // Reached when `from` is at or past the end, or when each remaining slot is null.
  return Span();
}

// Keeps child order and skips null slots. The kind is compared exactly and the cast is unchecked,
// so `T` must be the class that `kind` stands for; a mismatched pair would compile and yield
// pointers of the wrong type.
template <class T>
std::vector<const T*> collectKind(std::span<const Node* const> children, size_t from, NodeKind kind) {
  std::vector<const T*> out;
  for (size_t i = from; i < children.size(); ++i) {
    if (children[i] != nullptr && children[i]->kind() == kind) {
      out.push_back(static_cast<const T*>(children[i]));
    }
  }
  return out;
}

}  // namespace

// ---- declarations -----------------------------------------------------------------------------

DocComment::DocComment(std::span<const Span> spans)
    : AbstractNode(NodeKind::DocComment,
                   spans.empty() ? Span() : spans.front().endWith(spans.back())),
      spans_(spans) {
  // The base initialiser has already run by now, which is why it tests for emptiness itself:
  // front() and back() on an empty span are undefined.
  if (spans.empty()) missingRequiredChild(NodeKind::DocComment, "line span");
}

// Recomputed from the first and last line spans on each call, so it needs at least one line. With
// a single line, front and back are the same span.
Span DocComment::span() const { return spans_.front().endWith(spans_.back()); }

// Cuts each line out of `source` by position, so `source` must be the text the spans were measured
// on. A start past its end makes substr throw std::out_of_range, while a length that runs over is
// clipped. The last line gets a newline too: lines of 5 and 7 units give 5+1+7+1 = 14 units.
std::u16string DocComment::text(std::u16string_view source) const {
  std::u16string out;
  for (Span line : spans_) {
    out.append(source.substr(line.charIndex, line.length));
    out.push_back(u'\n');
  }
  return out;
}

// Returns a view into the argument, so the result lives no longer than the text passed in. Only
// the first character is tested; the last one is dropped on the assumption that it closes the
// quote. A quoted name of 5 units gives substr(1, 3), its middle three, and a name without a
// leading backtick comes back unchanged.
std::u16string_view Identifier::removeBackticks(std::u16string_view text) {
  // The size test covers a lone backtick: 1 - 2 would wrap round in unsigned arithmetic, so the
  // length is set to 0 and the result is empty.
  if (!text.empty() && text[0] == u'`') return text.substr(1, text.size() >= 2 ? text.size() - 2 : 0);
  return text;
}

// The enumerator's number is the index into the table, so the entries must follow the order of
// ModifierValue: 0 gives EXTERNAL and 6 gives CONST. There is no bounds check, hence a new
// modifier needs its name added at the matching position.
std::string_view Modifier::valueName(ModifierValue value) {
  static constexpr std::string_view kNames[] = {"EXTERNAL", "ABSTRACT", "OPEN", "LOCAL",
                                                "HIDDEN", "FIXED", "CONST"};
  return kNames[static_cast<int>(value)];
}

// The span is not passed in but runs from the first identifier to the last. As in DocComment, the
// initialiser guards front() and back() before the body reports an empty list.
QualifiedIdentifier::QualifiedIdentifier(std::span<Node*> identifiers)
    : AbstractNode(NodeKind::QualifiedIdentifier,
                   identifiers.empty() ? Span()
                                       : identifiers.front()->span().endWith(identifiers.back()->span())) {
  // Comes before adoption, so an empty name is reported as a missing identifier under this node's
  // own kind.
  if (identifiers.empty()) missingRequiredChild(NodeKind::QualifiedIdentifier, "identifier");
  adoptChildren(identifiers.data(), static_cast<uint32_t>(identifiers.size()));
}

// Joins the parts with dots after stripping the backticks from each one. The quoting is lost on
// the way: a quoted part a.b followed by c gives a.b.c, the same text as three plain parts.
std::u16string QualifiedIdentifier::text() const {
  std::u16string out;
  bool first = true;
  for (const Identifier* part : getIdentifiers()) {
    // The separator goes before each part but the first, so a single identifier yields no dot.
    if (!first) out.push_back(u'.');
    first = false;
    out.append(Identifier::removeBackticks(part->getValue()));
  }
  return out;
}

// Slot 0 is the type and slot 1 the body. Neither goes through requireChild, so a null argument is
// stored as an empty slot and readers have to allow for it.
Annotation::Annotation(Type* type, ObjectBody* body, Span span)
    : AbstractNode(NodeKind::Annotation, span), slots_{type, body} {
  adoptChildren(slots_, 2);
}
const ObjectBody* Annotation::getBody() const { return childAs<ObjectBody>(1); }

// The alias slot exists even when there is no alias: a null keeps slot 1 empty and the child count
// stays 2. The glob flag is a plain field and does not show up among the children.
ImportClause::ImportClause(StringConstant* importStr, bool isGlob, Identifier* alias, Span span)
    : AbstractNode(NodeKind::ImportClause, span), slots_{importStr, alias}, isGlob_(isGlob) {
  adoptChildren(slots_, 2);
}
const StringConstant* ImportClause::getImportStr() const { return childAs<StringConstant>(0); }

// Only the url is a child. The `type` value is kept in type_, so code that walks children does not
// meet it and has to ask the node for it.
ExtendsOrAmendsClause::ExtendsOrAmendsClause(StringConstant* url, Type type, Span span)
    : AbstractNode(NodeKind::ExtendsOrAmendsClause, span),
      slots_{requireChild(url, NodeKind::ExtendsOrAmendsClause, "url")},
      type_(type) {
  adoptChildren(slots_, 1);
}
const StringConstant* ExtendsOrAmendsClause::getUrl() const { return childAs<StringConstant>(0); }

// The offsets are taken as given and not checked against `children`. They must index the same
// array that is adopted here, because the accessors and headerSpan find their slots through them.
ModuleDecl::ModuleDecl(std::span<Node*> children, int32_t modifiersOffset, int32_t keywordOffset,
                       Span span)
    : AbstractNode(NodeKind::ModuleDecl, span),
      modifiersOffset_(modifiersOffset),
      keywordOffset_(keywordOffset) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}

// Runs from the first non-empty slot at or after the modifiers to the extends or amends clause, or
// to the name when there is no clause. One of the two must be present, since `end` is dereferenced
// without a further test.
Span ModuleDecl::headerSpan() const {
  Span start = firstSpanFrom(children(), modifiersOffset_);
  const Node* end = getExtendsOrAmendsDecl();
  if (end == nullptr) end = getName();
  return start.endWith(end->span());
}

// Properties and methods share one child array in the order given; the two getters below separate
// them by kind.
ClassBody::ClassBody(std::span<Node*> members, Span span) : AbstractNode(NodeKind::ClassBody, span) {
  adoptChildren(members.data(), static_cast<uint32_t>(members.size()));
}
// Builds a new vector on each call, so a caller that needs the list repeatedly should keep it. The
// pointers still refer to nodes of the tree.
std::vector<const ClassProperty*> ClassBody::getProperties() const {
  return collectKind<ClassProperty>(children(), 0, NodeKind::ClassProperty);
}
std::vector<const ClassMethod*> ClassBody::getMethods() const {
  return collectKind<ClassMethod>(children(), 0, NodeKind::ClassMethod);
}

// As in ModuleDecl, both offsets must describe this very array. Children that are absent from the
// source still need their null slot, because later ones are found at a fixed distance from the
// keyword.
Class::Class(std::span<Node*> children, int32_t modifiersOffset, int32_t keywordOffset, Span span)
    : AbstractNode(NodeKind::Class, span), modifiersOffset_(modifiersOffset), keywordOffset_(keywordOffset) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
// Counted from the keyword: with keywordOffset_ 3 this reads slot 5. The slot may be empty, and
// getHeaderSpan relies on getting null then.
const TypeParameterList* Class::getTypeParameterList() const {
  return childAs<TypeParameterList>(keywordOffset_ + 2);
}
// Tries the possible ends from right to left: superclass, then type parameters, then name. A class
// with type parameters but no superclass thus ends its header at the parameter list. The body is
// never considered, and the name must exist as the last resort.
Span Class::getHeaderSpan() const {
  Span start = firstSpanFrom(children(), modifiersOffset_);
  const Node* end = getSuperClass();
  if (end == nullptr) end = getTypeParameterList();
  if (end == nullptr) end = getName();
  return start.endWith(end->span());
}

// Uses the same offset scheme as Class, with the type parameter list two slots after the keyword.
TypeAlias::TypeAlias(std::span<Node*> children, int32_t modifiersOffset, int32_t keywordOffset, Span span)
    : AbstractNode(NodeKind::TypeAlias, span), modifiersOffset_(modifiersOffset), keywordOffset_(keywordOffset) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
const TypeParameterList* TypeAlias::getTypeParameterList() const {
  return childAs<TypeParameterList>(keywordOffset_ + 2);
}
// Ends at the type parameters or else at the name, so the aliased type is not part of the header.
Span TypeAlias::getHeaderSpan() const {
  Span start = firstSpanFrom(children(), modifiersOffset_);
  const Node* end = getTypeParameterList();
  if (end == nullptr) end = getName();
  return start.endWith(end->span());
}

// Positions are counted from the name here, not from a keyword as in Class and TypeAlias.
ClassProperty::ClassProperty(std::span<Node*> children, int32_t modifiersOffset, int32_t nameOffset,
                             Span span)
    : AbstractNode(NodeKind::ClassProperty, span), modifiersOffset_(modifiersOffset), nameOffset_(nameOffset) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
// The annotation slot directly follows the name: with nameOffset_ 2 it is slot 3.
const TypeAnnotation* ClassProperty::getTypeAnnotation() const {
  return childAs<TypeAnnotation>(nameOffset_ + 1);
}

// The header span is supplied by the caller and stored, unlike Class and ObjectMethod, which
// derive theirs from the children. Changing which children count as the header therefore has no
// effect on it here.
ClassMethod::ClassMethod(std::span<Node*> children, int32_t modifiersOffset, int32_t nameOffset,
                         Span headerSpan, Span span)
    : AbstractNode(NodeKind::ClassMethod, span),
      modifiersOffset_(modifiersOffset),
      nameOffset_(nameOffset),
      headerSpan_(headerSpan) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
// Type parameters, parameters and return annotation sit 1, 2 and 3 slots after the name. With
// nameOffset_ 2 they are slots 3, 4 and 5, and an absent one must leave its slot empty so that the
// others do not move.
const TypeParameterList* ClassMethod::getTypeParameterList() const {
  return childAs<TypeParameterList>(nameOffset_ + 1);
}
const ParameterList* ClassMethod::getParameterList() const {
  return childAs<ParameterList>(nameOffset_ + 2);
}
const TypeAnnotation* ClassMethod::getTypeAnnotation() const {
  return childAs<TypeAnnotation>(nameOffset_ + 3);
}

// Slot 0 is reserved for the module declaration and imports start at slot 1; getDecl and
// getImports depend on that order.
Module::Module(std::span<Node*> children, Span span) : AbstractNode(NodeKind::Module, span) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
// The count is tested first because a module may have been built from an empty array, in which
// case there is no slot 0 to read.
const ModuleDecl* Module::getDecl() const {
  return childCount() == 0 ? nullptr : childAs<ModuleDecl>(0);
}
// Reads the unbroken run of imports from slot 1 and stops at the first slot that is null or of
// another kind. For declaration, import, import, class it returns two clauses and stops at slot 3.
// An import placed after another member would not be returned.
std::vector<const ImportClause*> Module::getImports() const {
  std::vector<const ImportClause*> out;
  for (size_t i = 1; i < childCount(); ++i) {
    const Node* c = child(i);
    if (c == nullptr || c->kind() != NodeKind::ImportClause) break;
    out.push_back(static_cast<const ImportClause*>(c));
  }
  return out;
}
// Scans from slot 0, since the declaration and the imports drop out by kind. Only direct children
// are looked at.
std::vector<const Class*> Module::getClasses() const {
  return collectKind<Class>(children(), 0, NodeKind::Class);
}
std::vector<const TypeAlias*> Module::getTypeAliases() const {
  return collectKind<TypeAlias>(children(), 0, NodeKind::TypeAlias);
}
// Gives module-level properties only; those of a class are children of its ClassBody and are read
// through that node.
std::vector<const ClassProperty*> Module::getProperties() const {
  return collectKind<ClassProperty>(children(), 0, NodeKind::ClassProperty);
}
std::vector<const ClassMethod*> Module::getMethods() const {
  return collectKind<ClassMethod>(children(), 0, NodeKind::ClassMethod);
}

ReplInput::ReplInput(std::span<Node*> items, Span span) : AbstractNode(NodeKind::ReplInput, span) {
  adoptChildren(items.data(), static_cast<uint32_t>(items.size()));
}

// ---- expressions ------------------------------------------------------------------------------

ArgumentList::ArgumentList(std::span<Node*> arguments, Span span)
    : AbstractNode(NodeKind::ArgumentList, span) {
  // An empty span gives a list node without children. That differs from the null list an access
  // expression can hold in its argument slot, so callers can tell the two apart.
  adoptChildren(arguments.data(), static_cast<uint32_t>(arguments.size()));
}

ParameterList::ParameterList(std::span<Node*> parameters, Span span)
    : AbstractNode(NodeKind::ParameterList, span) {
  adoptChildren(parameters.data(), static_cast<uint32_t>(parameters.size()));
}

// Both slots are stored unchecked, so a parameter without a type annotation keeps two slots with
// the second one empty.
Parameter::TypedIdentifier::TypedIdentifier(Identifier* identifier, TypeAnnotation* typeAnnotation,
                                            Span span)
    : Parameter(NodeKind::TypedIdentifier, span), slots_{identifier, typeAnnotation} {
  adoptChildren(slots_, 2);
}
const Identifier* Parameter::TypedIdentifier::getIdentifier() const { return childAs<Identifier>(0); }
const TypeAnnotation* Parameter::TypedIdentifier::getTypeAnnotation() const {
  return childAs<TypeAnnotation>(1);
}

// The expression is mandatory, so a null is reported by requireChild while the slots are being
// initialised, before anything is adopted.
StringPart::StringInterpolation::StringInterpolation(Expr* expr, Span span)
    : StringPart(NodeKind::StringInterpolation, span),
      slots_{requireChild(expr, NodeKind::StringInterpolation, "expr")} {
  adoptChildren(slots_, 1);
}

// Defines the constructor of an expression whose only child is one mandatory operand. It expects
// the class to have a one-element slots_ array and a constructor declared with (Expr*, Span). The
// kind is a separate macro argument and is used both for the node's tag and in the report of a
// missing operand, so the two arguments must name the same class.
#define VYL_UNARY_EXPR(Class, kind)                                                  \
  Expr::Class::Class(Expr* expr, Span span)                                          \
      : Expr(NodeKind::kind, span), slots_{requireChild(expr, NodeKind::kind, "expr")} { \
    adoptChildren(slots_, 1);                                                        \
  }
VYL_UNARY_EXPR(LogicalNotExpr, LogicalNotExpr)
VYL_UNARY_EXPR(NonNullExpr, NonNullExpr)
VYL_UNARY_EXPR(ParenthesizedExpr, ParenthesizedExpr)
VYL_UNARY_EXPR(ThrowExpr, ThrowExpr)
VYL_UNARY_EXPR(TraceExpr, TraceExpr)
VYL_UNARY_EXPR(UnaryMinusExpr, UnaryMinusExpr)
#undef VYL_UNARY_EXPR

Expr::AmendsExpr::AmendsExpr(Expr* expr, ObjectBody* body, Span span)
    : Expr(NodeKind::AmendsExpr, span),
      slots_{requireChild(expr, NodeKind::AmendsExpr, "expr"),
             requireChild(body, NodeKind::AmendsExpr, "body")} {
  // Slot 0 is the amended expression and slot 1 the body, both mandatory, in contrast to NewExpr.
  adoptChildren(slots_, 2);
}
const ObjectBody* Expr::AmendsExpr::getBody() const { return childAs<ObjectBody>(1); }

// The operator is a field, not a child, so a walk over the children sees the two operands only.
// Left comes before right in the slots, which fixes the order in which visitors meet them.
Expr::BinaryOperatorExpr::BinaryOperatorExpr(Expr* left, Expr* right, Operator op, Span span)
    : Expr(NodeKind::BinaryOperatorExpr, span),
      slots_{requireChild(left, NodeKind::BinaryOperatorExpr, "left"),
             requireChild(right, NodeKind::BinaryOperatorExpr, "right")},
      op_(op) {
  adoptChildren(slots_, 2);
}

// Parameters come first, then the body expression. The parameter list is mandatory even if it
// holds no parameters.
Expr::FunctionLiteralExpr::FunctionLiteralExpr(ParameterList* parameterList, Expr* expr, Span span)
    : Expr(NodeKind::FunctionLiteralExpr, span),
      slots_{requireChild(parameterList, NodeKind::FunctionLiteralExpr, "parameterList"),
             requireChild(expr, NodeKind::FunctionLiteralExpr, "expr")} {
  adoptChildren(slots_, 2);
}

// Condition, then branch and else branch fill slots 0, 1 and 2. The else branch is required like
// the others.
Expr::IfExpr::IfExpr(Expr* cond, Expr* then, Expr* els, Span span)
    : Expr(NodeKind::IfExpr, span),
      slots_{requireChild(cond, NodeKind::IfExpr, "cond"), requireChild(then, NodeKind::IfExpr, "then"),
             requireChild(els, NodeKind::IfExpr, "els")} {
  adoptChildren(slots_, 3);
}

Expr::ImportExpr::ImportExpr(StringConstant* importStr, bool isGlob, Span span)
    : Expr(NodeKind::ImportExpr, span),
      slots_{requireChild(importStr, NodeKind::ImportExpr, "importStr")},
      isGlob_(isGlob) {
  adoptChildren(slots_, 1);
}

// The slots hold the parameter, the value bound to it and the expression that follows, in that
// order, so a default walk reaches the binding before the body.
Expr::LetExpr::LetExpr(Parameter* parameter, Expr* bindingExpr, Expr* expr, Span span)
    : Expr(NodeKind::LetExpr, span),
      slots_{requireChild(parameter, NodeKind::LetExpr, "parameter"),
             requireChild(bindingExpr, NodeKind::LetExpr, "bindingExpr"),
             requireChild(expr, NodeKind::LetExpr, "expr")} {
  adoptChildren(slots_, 3);
}

// Both arguments are stored unchecked. A null type leaves slot 0 empty and the body stays in slot
// 1, where getBody looks for it.
Expr::NewExpr::NewExpr(Type* type, ObjectBody* body, Span span)
    : Expr(NodeKind::NewExpr, span), slots_{type, body} {
  adoptChildren(slots_, 2);
}
const ObjectBody* Expr::NewExpr::getBody() const { return childAs<ObjectBody>(1); }

// Three slots are adopted whatever the arguments are. An access without an argument list has slot
// 2 empty, while the nullable form is told only by the isNullable_ flag.
Expr::QualifiedAccessExpr::QualifiedAccessExpr(Expr* expr, Identifier* identifier, bool isNullable,
                                               ArgumentList* argumentList, Span span)
    : Expr(NodeKind::QualifiedAccessExpr, span), slots_{expr, identifier, argumentList}, isNullable_(isNullable) {
  adoptChildren(slots_, 3);
}
const Identifier* Expr::QualifiedAccessExpr::getIdentifier() const { return childAs<Identifier>(1); }

// The three forms of read share this class and this layout; only readType_ tells them apart.
Expr::ReadExpr::ReadExpr(Expr* expr, ReadType readType, Span span)
    : Expr(NodeKind::ReadExpr, span), slots_{requireChild(expr, NodeKind::ReadExpr, "expr")}, readType_(readType) {
  adoptChildren(slots_, 1);
}

Expr::SubscriptExpr::SubscriptExpr(Expr* expr, Expr* arg, Span span)
    : Expr(NodeKind::SubscriptExpr, span),
      slots_{requireChild(expr, NodeKind::SubscriptExpr, "expr"),
             requireChild(arg, NodeKind::SubscriptExpr, "arg")} {
  adoptChildren(slots_, 2);
}

// The super receiver is implied by the node's kind, so the identifier takes slot 0 here, not slot
// 1 as in QualifiedAccessExpr.
Expr::SuperAccessExpr::SuperAccessExpr(Identifier* identifier, ArgumentList* argumentList, Span span)
    : Expr(NodeKind::SuperAccessExpr, span), slots_{identifier, argumentList} {
  adoptChildren(slots_, 2);
}
const Identifier* Expr::SuperAccessExpr::getIdentifier() const { return childAs<Identifier>(0); }

Expr::SuperSubscriptExpr::SuperSubscriptExpr(Expr* arg, Span span)
    : Expr(NodeKind::SuperSubscriptExpr, span),
      slots_{requireChild(arg, NodeKind::SuperSubscriptExpr, "arg")} {
  adoptChildren(slots_, 1);
}

// Has the same two slots as TypeCheckExpr, expression then type; the kind is what separates a cast
// from a check.
Expr::TypeCastExpr::TypeCastExpr(Expr* expr, Type* type, Span span)
    : Expr(NodeKind::TypeCastExpr, span),
      slots_{requireChild(expr, NodeKind::TypeCastExpr, "expr"),
             requireChild(type, NodeKind::TypeCastExpr, "type")} {
  adoptChildren(slots_, 2);
}

Expr::TypeCheckExpr::TypeCheckExpr(Expr* expr, Type* type, Span span)
    : Expr(NodeKind::TypeCheckExpr, span),
      slots_{requireChild(expr, NodeKind::TypeCheckExpr, "expr"),
             requireChild(type, NodeKind::TypeCheckExpr, "type")} {
  adoptChildren(slots_, 2);
}

// Mirrors SuperAccessExpr: identifier in slot 0, and an argument list in slot 1 that may be null.
Expr::UnqualifiedAccessExpr::UnqualifiedAccessExpr(Identifier* identifier, ArgumentList* argumentList,
                                                   Span span)
    : Expr(NodeKind::UnqualifiedAccessExpr, span), slots_{identifier, argumentList} {
  adoptChildren(slots_, 2);
}
const Identifier* Expr::UnqualifiedAccessExpr::getIdentifier() const { return childAs<Identifier>(0); }

// Shared by single-line and multi-line literals, so the kind comes from the caller. It must match
// the class being built, because accept casts by kind. The delimiters are stored as spans beside
// the parts and are not children.
Expr::StringLiteralExpr::StringLiteralExpr(NodeKind kind, std::span<Node*> parts,
                                           Span startDelimiterSpan, Span endDelimiterSpan, Span span)
    : Expr(kind, span), startDelimiterSpan_(startDelimiterSpan), endDelimiterSpan_(endDelimiterSpan) {
  adoptChildren(parts.data(), static_cast<uint32_t>(parts.size()));
}

// ---- object bodies and members ----------------------------------------------------------------

ObjectBody::ObjectBody(std::span<Node*> children, int32_t parameterCount, Span span)
    : AbstractNode(NodeKind::ObjectBody, span), parameterCount_(parameterCount) {
  // The parameters are part of the same child array as the members. parameterCount_ is given by
  // the caller, not worked out here, so it has to agree with the array.
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}

ObjectMember::ObjectElement::ObjectElement(Expr* expr, Span span)
    : ObjectMember(NodeKind::ObjectElement, span),
      slots_{requireChild(expr, NodeKind::ObjectElement, "expr")} {
  adoptChildren(slots_, 1);
}

// The modifiers begin at slot 0, so their count is also the index of the identifier: with 2
// modifiers the identifier is in slot 2 and the type annotation in slot 3.
ObjectMember::ObjectProperty::ObjectProperty(std::span<Node*> children, int32_t modifierCount, Span span)
    : ObjectMember(NodeKind::ObjectProperty, span), modifierCount_(modifierCount) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
const Identifier* ObjectMember::ObjectProperty::getIdentifier() const {
  return childAs<Identifier>(modifierCount_);
}
const TypeAnnotation* ObjectMember::ObjectProperty::getTypeAnnotation() const {
  return childAs<TypeAnnotation>(modifierCount_ + 1);
}

// Five slots follow the modifiers: keyword, identifier, type parameters, parameters and type
// annotation. With 1 modifier they are slots 1 to 5. Optional ones must be passed as null, not
// left out, or the getters below would read a neighbour.
ObjectMember::ObjectMethod::ObjectMethod(std::span<Node*> children, int32_t modifierCount, Span span)
    : ObjectMember(NodeKind::ObjectMethod, span), modifierCount_(modifierCount) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}
const Keyword* ObjectMember::ObjectMethod::getFunctionKeyword() const {
  return childAs<Keyword>(modifierCount_);
}
const Identifier* ObjectMember::ObjectMethod::getIdentifier() const {
  return childAs<Identifier>(modifierCount_ + 1);
}
const TypeParameterList* ObjectMember::ObjectMethod::getTypeParameterList() const {
  return childAs<TypeParameterList>(modifierCount_ + 2);
}
const ParameterList* ObjectMember::ObjectMethod::getParamList() const {
  return childAs<ParameterList>(modifierCount_ + 3);
}
const TypeAnnotation* ObjectMember::ObjectMethod::getTypeAnnotation() const {
  return childAs<TypeAnnotation>(modifierCount_ + 4);
}
// Starts at slot 0, as no children come before the modifiers. Ends at the type annotation, or at
// the parameter list without one, so that list must exist in such a method. The method's body is
// left out.
Span ObjectMember::ObjectMethod::headerSpan() const {
  Span start = firstSpanFrom(children(), 0);
  const Node* end = getTypeAnnotation();
  if (end == nullptr) end = getParamList();
  return start.endWith(end->span());
}

ObjectMember::ObjectEntry::ObjectEntry(std::span<Node*> children, Span span)
    : ObjectMember(NodeKind::ObjectEntry, span) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}

ObjectMember::MemberPredicate::MemberPredicate(std::span<Node*> children, Span span)
    : ObjectMember(NodeKind::MemberPredicate, span) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}

// The nullable form of the spread differs only by the flag; the child layout is the same.
ObjectMember::ObjectSpread::ObjectSpread(Expr* expr, bool isNullable, Span span)
    : ObjectMember(NodeKind::ObjectSpread, span),
      slots_{requireChild(expr, NodeKind::ObjectSpread, "expr")},
      isNullable_(isNullable) {
  adoptChildren(slots_, 1);
}

// The arguments fill slots 0 to 3 in order and none is checked. A null parameter keeps its slot,
// so the expression is always slot 2 and the body slot 3.
ObjectMember::ForGenerator::ForGenerator(Parameter* p1, Parameter* p2, Expr* expr, ObjectBody* body,
                                         Span span)
    : ObjectMember(NodeKind::ForGenerator, span), slots_{p1, p2, expr, body} {
  adoptChildren(slots_, 4);
}

// None of the three slots is checked. Without an else clause slot 2 is empty and the child count
// is still 3.
ObjectMember::WhenGenerator::WhenGenerator(Expr* predicate, ObjectBody* thenClause,
                                           ObjectBody* elseClause, Span span)
    : ObjectMember(NodeKind::WhenGenerator, span), slots_{predicate, thenClause, elseClause} {
  adoptChildren(slots_, 3);
}

// ---- types ------------------------------------------------------------------------------------

Type::StringConstantType::StringConstantType(StringConstant* str, Span span)
    : Type(NodeKind::StringConstantType, span),
      slots_{requireChild(str, NodeKind::StringConstantType, "str")} {
  adoptChildren(slots_, 1);
}
const StringConstant* Type::StringConstantType::getStr() const { return childAs<StringConstant>(0); }

// A type without arguments keeps an empty slot 1, so getArgs can yield null.
Type::DeclaredType::DeclaredType(QualifiedIdentifier* name, TypeArgumentList* args, Span span)
    : Type(NodeKind::DeclaredType, span), slots_{name, args} {
  adoptChildren(slots_, 2);
}
const QualifiedIdentifier* Type::DeclaredType::getName() const {
  return childAs<QualifiedIdentifier>(0);
}
const TypeArgumentList* Type::DeclaredType::getArgs() const { return childAs<TypeArgumentList>(1); }

// Parentheses get a node of their own, so code that compares types by kind has to look through it
// to slot 0.
Type::ParenthesizedType::ParenthesizedType(Type* type, Span span)
    : Type(NodeKind::ParenthesizedType, span),
      slots_{requireChild(type, NodeKind::ParenthesizedType, "type")} {
  adoptChildren(slots_, 1);
}

Type::NullableType::NullableType(Type* type, Span span)
    : Type(NodeKind::NullableType, span), slots_{requireChild(type, NodeKind::NullableType, "type")} {
  adoptChildren(slots_, 1);
}

Type::ConstrainedType::ConstrainedType(std::span<Node*> children, Span span)
    : Type(NodeKind::ConstrainedType, span) {
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}

// defaultIndex_ is stored as passed and is not checked against the number of types.
Type::UnionType::UnionType(std::span<Node*> types, int32_t defaultIndex, Span span)
    : Type(NodeKind::UnionType, span), defaultIndex_(defaultIndex) {
  adoptChildren(types.data(), static_cast<uint32_t>(types.size()));
}

Type::FunctionType::FunctionType(std::span<Node*> children, Span span)
    : Type(NodeKind::FunctionType, span) {
  // The result type is one of the children, so an empty array can only mean that it is missing.
  if (children.empty()) missingRequiredChild(NodeKind::FunctionType, "result type");
  adoptChildren(children.data(), static_cast<uint32_t>(children.size()));
}

TypeAnnotation::TypeAnnotation(Type* type, Span span)
    : AbstractNode(NodeKind::TypeAnnotation, span),
      slots_{requireChild(type, NodeKind::TypeAnnotation, "type")} {
  adoptChildren(slots_, 1);
}

TypeArgumentList::TypeArgumentList(std::span<Node*> types, Span span)
    : AbstractNode(NodeKind::TypeArgumentList, span) {
  adoptChildren(types.data(), static_cast<uint32_t>(types.size()));
}

// Variance is a field and not a child. An empty optional means that none was given.
TypeParameter::TypeParameter(Identifier* identifier, std::optional<Variance> variance, Span span)
    : AbstractNode(NodeKind::TypeParameter, span),
      slots_{requireChild(identifier, NodeKind::TypeParameter, "identifier")},
      variance_(variance) {
  adoptChildren(slots_, 1);
}
const Identifier* TypeParameter::getIdentifier() const { return childAs<Identifier>(0); }

TypeParameterList::TypeParameterList(std::span<Node*> parameters, Span span)
    : AbstractNode(NodeKind::TypeParameterList, span) {
  adoptChildren(parameters.data(), static_cast<uint32_t>(parameters.size()));
}

}  // namespace vyl::parser::syntax
