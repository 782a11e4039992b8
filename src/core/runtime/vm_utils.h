// `VmUtils`: reading members along parent chains (with caching, const members and type
// checks), the frame-argument getters, and the helpers the value model shares.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ast/frame/vm_frame.h"
#include "core/ast/member/object_member.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_value.h"
#include "core/stack_frame.h"

namespace vyl::core {
class VObject;
}
namespace vyl::core::module {
class ModuleKey;
class ResolvedModuleKey;
}  // namespace vyl::core::module
namespace vyl::parser {
class ParserError;
}
namespace vyl::parser::syntax {
class Node;
class Module;
template <class Root>
class SyntaxTree;
}  // namespace vyl::parser::syntax
namespace vyl::core {
class SecurityManager;
}
namespace vyl::core::ast::builder {
class AstBuilder;
}
namespace vyl::core::util {
class Uri;
}
namespace vyl::core::ast {
class VylNode;
class NodeArena;
class VylRootNode;
class ExpressionNode;
}  // namespace vyl::core::ast

namespace vyl::core::runtime {

class ModuleInfo;
class ModuleResolver;
class Source;
class VmContext;
class VmObjectLike;
class VmString;
class VmTyped;
class VmClass;

// Member bodies are called with the arguments [0] receiver, [1] owner (the object whose own
// members hold the member), [2] the member key (`MemberKey::toValue`), and optionally [3] the
// no-type-check marker. `callNode` is the node making the call (null outside node trees):
// an error passing back through the call records it as the caller's location.
class VmUtils {
 public:
  // The marker that asks a member body to leave its type check out; no language value
  // equals it.
  static Value noTypeCheckMarker();
  static bool isNoTypeCheckMarker(const Value& v);
  static bool shouldRunTypeCheck(const ast::VmFrame& frame);

  // The member's value: the receiver's cached value, else the first definition along the
  // chain, computed for (and cached in) the receiver. Absent when no object defines the key.
  static Value readMemberOrNull(VmObjectLike* receiver, const MemberKey& key, bool checkType = true,
                                const ast::VylNode* callNode = nullptr) {
    if (const Value* v = findCachedInPlainObject(receiver, key)) return *v;
    return readUncachedMemberOrNull(receiver, key, checkType, callNode);
  }
  // As above; a key defined nowhere is the cannot-find-member error (located at `callNode`).
  static Value readMember(VmObjectLike* receiver, const MemberKey& key, const ast::VylNode* callNode = nullptr) {
    if (const Value* v = findCachedInPlainObject(receiver, key)) return *v;
    return readUncachedMember(receiver, key, callNode);
  }
  // Runs (or type-checks) one member for the receiver and caches the result there. A const
  // member defined further up is computed on its owner and shared.
  static Value doReadMember(VmObjectLike* receiver, VmObjectLike* owner, const MemberKey& key,
                            ast::member::ObjectMember* member, bool checkType, const ast::VylNode* callNode);
  // The first definition of the key on the receiver or its parents; nothing is evaluated.
  static ast::member::ObjectMember* findMember(VmObjectLike* receiver, const MemberKey& key);

  // The cached value of a typed or dynamic receiver (whose cache needs no casts), or null.
  [[gnu::always_inline]] static const Value* findCachedInPlainObject(VmObjectLike* receiver, const MemberKey& key) {
    HeapKind kind = receiver->heapKind();
    if (kind != HeapKind::Typed && kind != HeapKind::Dynamic) return nullptr;
    return static_cast<VmObject*>(receiver)->findCachedValue(key);
  }
  // The reads after a miss in the receiver's own cache (or for other receivers).
  static Value readUncachedMemberOrNull(VmObjectLike* receiver, const MemberKey& key, bool checkType,
                                        const ast::VylNode* callNode);
  static Value readUncachedMember(VmObjectLike* receiver, const MemberKey& key, const ast::VylNode* callNode);

 private:
  // The rest of a walk that has passed the first levels of a long chain without finding the
  // key: answered from a member table where one is kept, else walked and counted.
  [[gnu::noinline]] static Value readDeepMember(VmObjectLike* receiver, VmObject* first, VmObject* from,
                                                 const MemberKey& key, bool checkType,
                                                 const ast::VylNode* callNode);

 public:

  // Frame arguments.
  static const Value& getReceiver(const ast::VmFrame& frame) { return frame.argument(0); }
  static const Value& getReceiverOrNull(const ast::VmFrame& frame) { return frame.argument(0); }
  // Argument 1 as an object-like value (an internal error when it is not one).
  static VmObjectLike* getOwner(const ast::VmFrame& frame);
  static VmObjectLike* getOwnerOrNull(const ast::VmFrame& frame);
  static MemberKey getMemberKey(const ast::VmFrame& frame) { return MemberKey(frame.argument(2)); }
  static VmObjectLike* getObjectReceiver(const ast::VmFrame& frame);
  static VmTyped* getTypedObjectReceiver(const ast::VmFrame& frame);
  // The frame `levelsUp` visible lexical levels out; frames whose owner is a parse-time
  // invisible scope are passed over without being counted. Nearly every lookup is of the frame
  // itself with an owner that is no such scope, which needs no walk.
  static ast::VmFrame* getFrame(ast::VmFrame* frame, int32_t levelsUp) {
    if (levelsUp == 0 && !mayBeInvisibleScope(frame->owner())) return frame;
    return walkToFrame(frame, levelsUp);
  }
  static ast::VmFrame* walkToFrame(ast::VmFrame* frame, int32_t levelsUp);
  static ast::VmFrame* skipInvisibleScopes(ast::VmFrame* frame);
  static const Value& getReceiver(ast::VmFrame* frame, int32_t levelsUp) {
    return getFrame(frame, levelsUp)->argument(0);
  }
  static VmObjectLike* getOwner(ast::VmFrame* frame, int32_t levelsUp) { return getOwner(*getFrame(frame, levelsUp)); }
  // The auxiliary slot of the custom-`this` scope: the descriptor hands it out for
  // `customThisSlotKey()`, which the tree builder registers; slot 0 when it registers none.
  static const void* customThisSlotKey();
  static int32_t findCustomThisSlot(const ast::FrameDescriptor& descriptor);

  // The module's `output` object (of class `ModuleOutput`), or the `invalidModuleOutput` error.
  static VmTyped* readModuleOutput(VmTyped* module);
  // The string value of the object's `text` property.
  static Value readTextProperty(VmObjectLike* value);
  // `files` of an output object, each entry mapped: path text to result, in entry order.
  static std::vector<std::pair<std::u16string, Value>> readFilesProperty(
      VmObjectLike* receiver, const std::function<Value(VmTyped*)>& mapper);

  // Members made by native code (no source; the constant value, no body).
  static Ref<ast::member::ObjectMember> createSyntheticObjectElement(std::string qualifiedName, Value value);
  static Ref<ast::member::ObjectMember> createSyntheticObjectEntry(std::string qualifiedName, Value value);
  static Ref<ast::member::ObjectMember> createSyntheticObjectProperty(const Identifier* name,
                                                                      std::string qualifiedName, Value value);

  // A stack frame for an available section: its source's URI, the member name, the text of
  // its lines, and its start and end positions.
  static StackFrame createStackFrame(const SourceSection& section, std::optional<std::string> memberName);
  // Records in the error a frame for the member's body section (or source section), keyed by
  // `callTarget`, when the member has source; the caller rethrows.
  static void insertStackFrame(const ast::member::ObjectMember& member, const ast::VylRootNode* callTarget,
                               VmException& error);

  // The language class of any value, primitives included; null only without a base module.
  static VmClass* getClass(const Value& value);
  // `expectedPositiveNumber` when n < 0.
  static void checkPositive(int64_t n);
  // Compiles the pattern of `Regex(pattern)`; a syntax error is "invalidRegexSyntax" located
  // at `node`.
  static std::shared_ptr<const icu::RegexPattern> compilePattern(std::u16string_view pattern, const ast::VylNode* node);
  // An empty frame: two absent arguments (receiver and owner), no slots.
  static Ref<ast::VmFrame> createEmptyMaterializedFrame() { return ast::VmFrame::createEmpty(); }
  // A module object: no parent, no class, no members, an empty frame.
  static Ref<VmTyped> createEmptyModule();

  // ---- annotations, doc comments, fixed checks, string offsets and formats ----

  // The annotation objects of a declaration: each node evaluated in `frame`, in order.
  static std::vector<Ref<VmTyped>> evaluateAnnotations(ast::VmFrame& frame,
                                                       std::span<ast::ExpressionNode* const> nodes);
  static void evaluateAnnotations(ast::VmFrame& frame, std::span<ast::ExpressionNode* const> nodes,
                                  std::vector<Ref<VmTyped>>& result);
  // The plain text of a doc comment: each section without its "///" markers (and one blank
  // after them), sections joined by line feeds; none without a doc comment.
  static std::optional<std::u16string> exportDocComment(const std::vector<SourceSection>& docComment);
  // Each annotation forced completely (an undefined member is an error), then exported for the
  // declaration graph to keep (see `ValueExporter::exportObjectInGraph`); in order.
  static std::vector<std::shared_ptr<const VObject>> exportAnnotations(const std::vector<Ref<VmTyped>>& annotations);
  // The value as a typed object of `clazz` or a subclass of it, else the type-mismatch error.
  static VmTyped* checkAmends(const Value& value, VmClass* clazz);
  // "cannotInstantiateAbstractClass" (checked first) or "cannotInstantiateExternalClass" at `node`.
  static void checkIsInstantiable(VmClass* clazz, const ast::VylNode* node);
  // The char index `count` code points after `start`, or -1 past the end (or for a negative
  // count); a lone surrogate counts as one code point.
  static int32_t codePointOffsetToCharOffset(std::u16string_view s, int64_t count, int32_t start);
  // The char index `count` code points before the end, or -1 past the start.
  static int32_t codePointOffsetFromEndToCharOffset(std::u16string_view s, int64_t count);
  // Chars of whitespace at the start: space, line and paragraph separators except the
  // no-break spaces, and tab, LF, U+000B, FF, CR and U+001C..U+001F.
  static int32_t countLeadingWhitespace(std::u16string_view s);
  static Ref<VmString> concat(const VmString& a, const VmString& b);
  static std::u16string createBuilder() { return {}; }
  static void appendToBuilder(std::u16string& builder, std::u16string_view s) { builder.append(s); }
  static Ref<VmString> builderToString(const std::u16string& builder);

  // Writes numbers with exactly `fractionDigits` digits after the point, at least one before
  // it, no grouping, ties rounded to even on the exact value, and the same symbols in every
  // locale ("-", "\u221e", "NaN").
  class DecimalFormat {
   public:
    explicit DecimalFormat(int32_t fractionDigits) : fractionDigits_(fractionDigits) {}
    std::string format(double value) const;
    std::string format(int64_t value) const;
    int32_t fractionDigits() const { return fractionDigits_; }

   private:
    int32_t fractionDigits_;
  };
  static DecimalFormat createDecimalFormat(int32_t fractionDigits) { return DecimalFormat(fractionDigits); }

  // ---- evaluating text against a module ----

  // The text of a small module that holds one input (a declaration or an expression) in the
  // scope of `module`: the input's own text (an expression as the value of the property
  // "`THE REPL TEXT EXPR`"), then a placeholder for each local member of `module`, so that name
  // resolution knows them. `node` is the input's node in that text (its spans index the whole
  // text); a module header is passed through as it is.
  struct SyntheticModuleText {
    std::unique_ptr<std::u16string> text;  // a stable buffer: the tree views into it
    std::unique_ptr<parser::syntax::SyntaxTree<parser::syntax::Module>> tree;  // null for a header
    const parser::syntax::Node* node = nullptr;
    // The one module member the text declares before the placeholders: `declaredName`, or for
    // an expression the name of the property that wraps it.
    std::u16string_view declaredName;
  };
  // The local member named `declaredName` (the name the node itself declares, if any) gets no
  // placeholder: the node replaces it. Nor do the locals in `hiddenLocals` (local identifiers),
  // whose names later declarations have taken over. With no `module`, the text has no
  // placeholders: `declareModuleLocals` then declares the locals to the builder instead.
  static SyntheticModuleText buildSyntheticModuleText(const parser::syntax::Node& node, VmTyped* module,
                                                      std::u16string_view text,
                                                      std::u16string_view declaredName = {},
                                                      const std::unordered_set<const Identifier*>* hiddenLocals = nullptr);
  // Declares `module`'s local properties to the builder of a synthetic module as the
  // placeholders of `buildSyntheticModuleText` would (and under the same exceptions), but each
  // is looked up when the input reads its name: an input costs the names it reads, not every
  // local the module holds. Call before the module is visited, where the placeholders would be.
  // `reachLocal`, when given, is called with the local identifier of a name before it is looked
  // up in the module, and may put a local of that name into the module's members (the REPL's
  // layers hold the locals of the layers under them only once an input reads them).
  static void declareModuleLocals(ast::builder::AstBuilder& builder, VmTyped* module,
                                  std::u16string_view declaredName,
                                  const std::unordered_set<const Identifier*>* hiddenLocals,
                                  std::function<void(const Identifier*)> reachLocal = {});
  // The synthetic module `text` under `uri` (a synthetic key `securityManager` checks: a
  // refusal is an evaluation error), parsed whole and visited by a builder for `moduleInfo` (a
  // new record named by the URI when null), so that the builder's scope holds what the text
  // declares; a syntax error is an evaluation error. The module node built is not kept.
  struct SyntheticModuleBuild {
    Ref<Source> source;
    std::unique_ptr<parser::syntax::SyntaxTree<parser::syntax::Module>> tree;
    std::unique_ptr<ast::builder::AstBuilder> builder;  // callers include its header
  };
  // `beforeVisit`, when given, runs on the new builder before the module is visited.
  static SyntheticModuleBuild buildSyntheticModule(
      const util::Uri& uri, const std::u16string& text, Ref<ModuleInfo> moduleInfo, SecurityManager& securityManager,
      const std::function<void(ast::builder::AstBuilder&)>& beforeVisit = {});
  // Declares to the builder of a synthetic module the names of `module`'s own members that the
  // synthetic text leaves out (it declares the locals only): a name the builder does not know is
  // read from `this`, which in an object body of the input is that object, not the module. A
  // name the builder knows already (the input's own, a local) stays as it is. With
  // `declaredBelow`, a name `module` lacks is asked of it (a method's when its second argument
  // is true): whether the modules under `module` (the REPL's layers) declare a regular member of
  // that name; their local methods are left out, which `module`'s are not. Each name is looked
  // up when the input reads it. The scope is then taken as open, so that a module method is
  // called by name on the module. `reachLocalMethod`, when given, is called with a local method
  // identifier before `module`'s class is asked for it, and may add a local method of that name
  // to the class (as `reachLocal` above).
  static void declareModuleNames(ast::builder::AstBuilder& builder, VmTyped* module,
                                 std::function<bool(const Identifier*, bool)> declaredBelow = {},
                                 std::function<void(const Identifier*)> reachLocalMethod = {});
  // The value of an expression text evaluated with `module` as receiver and owner, its names
  // resolved in the module's scope (its local members included). A syntax error is reported
  // under "repl:text" in the expression's own text; a refusal of "repl:text" by the security
  // manager is an evaluation error with the refusal's message. Imports in the expression
  // resolve through the current context's module resolver, which is `moduleResolver`.
  // With `nodes`, the nodes built for the expression are made there rather than in the context's
  // arena, so that the caller can free them when it no longer needs them: once the value is used
  // and an error's report made, which point into them. The expression runs with the context's
  // arena current, so what it loads or builds on first use (a module it imports, a class or
  // method of the standard library) and what its nodes make of themselves as they run stay
  // with the context.
  static Value evaluateExpression(VmTyped* module, std::u16string_view expression, SecurityManager& securityManager,
                                  ModuleResolver& moduleResolver, ast::NodeArena* nodes = nullptr);

  // ---- contexts, module sources, syntax errors and display URIs (module loading) ----

  // A new context in which `initializer` runs (entered on this thread for the call, left also
  // when it fails); it typically gives the context its holder.
  static std::unique_ptr<VmContext> createContext(const std::function<void()>& initializer);

  // The source of a module's text, named with and carrying the key's URI; a new source per load.
  static Ref<Source> createSource(const module::ModuleKey& moduleKey, std::string_view utf8Text);
  static Ref<Source> createSource(const module::ModuleKey& moduleKey, std::u16string text);
  // The resolved key's text as the source of the key it was asked for; a read failure is
  // "ioErrorLoadingModule", located at the import that asked for the module when there is one.
  static Ref<Source> loadSource(module::ResolvedModuleKey& resolvedModuleKey, const ast::VylNode* importNode = nullptr);
  // A syntax error as the evaluation error at its span, with the module name as member name.
  static VmException toVmException(const parser::ParserError& error, const Ref<Source>& source,
                                   const std::string& moduleName);
  static VmException toVmException(const parser::ParserError& error, std::u16string_view text,
                                   const std::string& moduleUri, const std::string& moduleName);
  // How a module's URI is shown: the module URI that the frame transformer makes of a frame at
  // the section (or at line 1, column 1 of the module).
  static std::string getDisplayUri(const SourceSection& section,
                                   const std::function<StackFrame(const StackFrame&)>& frameTransformer);
  static std::string getDisplayUri(const std::string& moduleUri,
                                   const std::function<StackFrame(const StackFrame&)>& frameTransformer);
  // Whether a stack overflow happened inside the evaluator itself (a short language-level
  // stack) rather than in the user's deep recursion.
  static bool isVylBug(const VmException& stackOverflowException);
};

}  // namespace vyl::core::runtime
