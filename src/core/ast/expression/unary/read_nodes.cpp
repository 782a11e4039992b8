// Resource reads.
#include "core/ast/expression/unary/read_nodes.h"

#include "core/ast/expression/unary/import_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/node_arena.h"
#include "core/runtime/module_loading_services.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_utils.h"
#include "core/util/io_utils.h"

namespace vyl::core::ast::expression::unary {

using runtime::ModuleLoadingServices;
using runtime::UriResolutionError;

namespace {

// Turns the text given to a read into a value: the text is resolved against the current module's
// URI, then the services of the running evaluation fetch the resource. `executeGeneric` evaluates
// the operand and hands a string to the virtual `read`; the plain and the null-returning forms
// share `doRead` and differ only in what they make of an absent value. The glob form expands a
// pattern to key and URI pairs and returns a mapping whose entries share one member, whose body
// finds its URI through the `GlobMatches` kept with the mapping. Resolving and reading need a
// current `ModuleLoadingServices`.
ModuleLoadingServices& services(const VylNode& node) {
  ModuleLoadingServices* s = ModuleLoadingServices::current();
  if (!s) throw node.exceptionBuilder().bug("Resources are read outside an evaluation.").build();
  return *s;
}

std::string utf8(const std::u16string& s) { return runtime::utf16ToUtf8(s); }

}  // namespace

// The colon counts only after a leading letter and a run of letters, digits, `+`, `-` or `.`:
// "env:X" is accepted at index 3, "a/b:c" stops at the slash, and "abc" runs out without a colon.
bool hasUriScheme(std::string_view uri) {
  // The cast matters for non-ASCII bytes: `isalpha` is undefined for a negative `char`.
  if (uri.empty() || !std::isalpha(static_cast<unsigned char>(uri[0]))) return false;
  for (size_t i = 1; i < uri.size(); ++i) {
    char c = uri[i];
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

Value AbstractReadNode::executeGeneric(VmFrame& frame) {
  Value v = operandNode_->executeGeneric(frame);
  if (v.isString()) return read(std::u16string(v.asString()->view()));
  // Does not return, so a non-string operand ends here with the operator error under the node's
  // short name.
  fallback(v);
}

std::string AbstractReadNode::resolveResource(const std::u16string& text) const {
  std::string uri;
  try {
    uri = services(*this).resolveUri(currentModuleUri_, text);
  } catch (const UriResolutionError& e) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    switch (e.kind()) {
      case UriResolutionError::Kind::FileNotFound:
        b.evalError("cannotFindResource", {utf8(text)});
        break;
      case UriResolutionError::Kind::InvalidSyntax:
        b.evalError("invalidResourceUri", {utf8(text)});
        if (!e.detail().empty()) b.withHint(e.detail());
        break;
      case UriResolutionError::Kind::Io:
        b.evalError("ioErrorReadingResource", {utf8(text)});
        if (!e.detail().empty()) b.withHint(e.detail());
        break;
      case UriResolutionError::Kind::Security:
      case UriResolutionError::Kind::PackageLoad:
        // For these two kinds the detail is the whole message, not a hint below a message about
        // the resource.
        b.withMessage(e.detail()).withCause(std::current_exception(), e.detail());
        break;
    }
    throw b.build();
  }
  // Resolution can succeed and still leave a URI without a scheme. The error then names the
  // module, whose URI gave the text no absolute base.
  if (!hasUriScheme(uri)) throw exceptionBuilder().evalError("cannotHaveRelativeResource", {currentModuleUri_}).build();
  return uri;
}

Value AbstractReadNode::doRead(const std::u16string& text) const {
  // Resolution errors are thrown before the reader is asked, so an absent result means only that
  // the resource does not exist.
  return services(*this).readResource(resolveResource(text), this);
}

Value ReadNode::read(const std::u16string& uriText) {
  Value v = doRead(uriText);
  if (v.isAbsent()) throw exceptionBuilder().evalError("cannotFindResource", {utf8(uriText)}).build();
  return v;
}

Value ReadOrNullNode::read(const std::u16string& uriText) {
  Value v = doRead(uriText);
  // Only absence becomes null; an invalid URI or a refused read still throws out of `doRead`.
  return v.isAbsent() ? Value::null() : v;
}

ast::member::SharedMemberNode* ReadGlobNode::getMemberNode() {
  // Built on first use and shared by all entries of all patterns of this node. That works because
  // the body holds no URI of its own and looks it up by the entry's key.
  if (!memberNode_) {
    auto* body = makeNode<ReadGlobMemberBodyNode>(getSourceSection());
    memberNode_ = makeNode<ast::member::SharedMemberNode>(FrameDescriptor(), getSourceSection(), getSourceSection(),
                                                          globEntryMemberName(*this), body);
  }
  return memberNode_;
}

Value ReadGlobNode::read(const std::u16string& pattern) {
  auto cached = cachedResults_.find(pattern);
  // The same mapping object is returned for a repeated pattern text; the reference in the cache
  // keeps it alive for this node.
  if (cached != cachedResults_.end()) return Value::ofHeap(cached->second.get());
  // `rfind` from position 0 is a prefix test: ".../a*" is refused here, while "a/.../b" passes on
  // to the resolver.
  if (pattern.rfind(u"...", 0) == 0) throw exceptionBuilder().evalError("cannotGlobTripleDots").build();
  // A pattern that is no URI at all is the reader's syntax error, like the URI of `read`; only
  // what fails from here on is reported with its own message.
  try {
    util::IoUtils::toUri(utf8(pattern));
  } catch (const util::UriSyntaxException& e) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    b.evalError("invalidResourceUri", {utf8(pattern)});
    if (!e.reason().empty()) b.withHint(e.reason());
    throw b.build();
  }
  std::vector<std::pair<std::string, std::string>> matches;
  try {
    std::string patternUri = services(*this).resolveUri(currentModuleUri_, pattern);
    // As for `read`: a module whose URI has no hierarchy cannot resolve a relative pattern, and
    // no reader serves the scheme-less rest.
    if (!hasUriScheme(patternUri))
      throw exceptionBuilder().evalError("cannotHaveRelativeResource", {currentModuleUri_}).build();
    matches = services(*this).resolveGlob(currentModuleUri_, patternUri, pattern, false, this);
  } catch (const UriResolutionError& e) {
    runtime::VmExceptionBuilder b = exceptionBuilder();
    // A missing file met while expanding the pattern counts as an I/O failure of the glob, whereas
    // `resolveResource` reports it as a resource that cannot be found.
    if (e.kind() == UriResolutionError::Kind::Io || e.kind() == UriResolutionError::Kind::FileNotFound) {
      b.evalError("ioErrorResolvingGlob", {utf8(pattern)}).withCause(e.causeOr(std::current_exception()), e.detail());
    } else if (e.kind() == UriResolutionError::Kind::InvalidSyntax) {
      // A pattern the glob takes for a URI that does not parse ("env:\\*"), or a URI its reader
      // refuses (a package URI whose authority is no host), as `read` reports it.
      b.evalError("invalidResourceUri", {utf8(pattern)});
      if (!e.detail().empty()) b.withHint(e.detail());
    } else {
      // A refused read and a package that fails to load (also through the dependency notation)
      // are reported with their own message, located at the `read*`.
      b.withMessage(e.detail()).withCause(std::current_exception(), e.detail());
    }
    throw b.build();
  }
  runtime::VmObjectBuilder builder(static_cast<int32_t>(matches.size()));
  for (const auto& [key, uri] : matches) builder.addEntry(runtime::makeStringUtf8(key), getMemberNode());
  runtime::Ref<runtime::VmMapping> mapping = builder.toMapping();
  // The move must come after the loop above, which still reads `matches`. Without this storage the
  // entry bodies would find no URI and fail with their bug error.
  mapping->setExtraStorage(runtime::makeRef<GlobMatches>(std::move(matches)));
  // Reached only on success, so a pattern that threw is resolved again next time, while one with
  // no matches is cached as an empty mapping.
  cachedResults_.emplace(pattern, mapping);
  return Value::ofHeap(mapping.get());
}

Value ReadGlobMemberBodyNode::executeGeneric(VmFrame& frame) {
  runtime::VmObjectLike* owner = runtime::VmUtils::getOwnerOrNull(frame);
  auto* matches = owner ? dynamic_cast<GlobMatches*>(owner->getExtraStorage()) : nullptr;
  Value key = frame.argument(2);
  // The keys are compared as UTF-8, the form in which the matches hold them and from which the
  // entry keys were made. Argument 2 of the frame is the entry's key.
  const std::string* uri = matches && key.isString() ? matches->find(key.asString()->toUtf8()) : nullptr;
  if (!uri) throw exceptionBuilder().bug("A `read*` entry without its match.").build();
  ModuleLoadingServices* s = ModuleLoadingServices::current();
  if (!s) throw exceptionBuilder().bug("Resources are read outside an evaluation.").build();
  // The stored URI was resolved when the pattern was expanded, so it goes to the reader without
  // `resolveResource`.
  Value v = s->readResource(*uri, this);
  // A resource that matched earlier may be gone when its entry is first read.
  if (v.isAbsent()) throw exceptionBuilder().evalError("cannotFindResource", {*uri}).build();
  return castGlobEntry(*this, frame, std::move(v));
}

}  // namespace vyl::core::ast::expression::unary
