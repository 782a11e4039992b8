// A fixture for renderer and parser tests: an entered context with native base-module classes,
// builders for values and renderer objects, function values from C++ lambdas, and a runner for
// outside parsers (Python's readers, xmllint) that check what a renderer wrote.
#pragma once

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/object_member.h"
#include "core/ast/node_arena.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/base_module.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_dynamic.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_object_builder.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/error_messages.h"
#include "core/util/ansi_string_builder.h"
#include "core/util/utf8_append.h"
#include "../thread_with_stack.h"

#include <optional>

#include <unistd.h>

#include <cmath>
#include <limits>

namespace vyl::core::rendertest {

using namespace vyl::core::runtime;
using ast::member::ObjectMember;
using ast::member::VmModifier;

inline const Identifier* id(std::string_view name) { return Identifier::get(name); }
inline Value str(std::string_view utf8) { return makeStringUtf8(utf8); }
// Takes UTF-16 code units, for tests that need an exact control character or a surrogate pair.
inline Value str16(std::u16string_view s) { return makeString(s); }
inline Value I(int64_t i) { return Value::ofInt(i); }
// Makes a float even from a whole number: `F(1e7)` is written as `1.0E7` and not as an integer.
inline Value F(double d) { return Value::ofFloat(d); }
inline Value B(bool b) { return Value::ofBoolean(b); }
inline Value nul() { return Value::null(); }

// A node whose result a C++ function computes from the frame (a function body).
class LambdaNode final : public ast::ExpressionNode {
 public:
  // The function is moved into the node, so whatever it captured by value lives as long as the
  // node.
  explicit LambdaNode(std::function<Value(ast::VmFrame&)> fn) : ExpressionNode(SourceSection()), fn_(std::move(fn)) {}
  // The count goes up before the call, so a run that throws is counted too.
  Value executeGeneric(ast::VmFrame& frame) override {
    ++runs;
    return fn_(frame);
  }
  int runs = 0;

 private:
  std::function<Value(ast::VmFrame&)> fn_;
};

// Sets up a small base module in C++ instead of loading one: bare classes are registered under
// their ids, and the builders below make values of them. Objects returned as raw pointers by
// `settings` and `baseClass` belong to the fixture and must not be used after it.
class RenderTest : public ::testing::Test {
 protected:
  using Id = BaseModule::ClassId;

  // The context and the base module are entered by the member initializers, before the body
  // creates its first class. `Any` and `Typed` come first because the later classes take them as
  // superclasses.
  RenderTest() : enter_(context_), baseScope_(&base_) {
    // 400 blanks on one line give `at` real offsets to point to.
    source = makeRef<Source>("test.vyl", "file:///test.vyl", std::u16string(400, u' '));
    anyClass = makeClass("Any", nullptr, VmModifier::ABSTRACT);
    typedClass = makeClass("Typed", anyClass.get(), VmModifier::OPEN);
    base_.setClass(Id::Any, anyClass);
    base_.setClass(Id::Typed, typedClass);
    // These classes all stand directly below `Any`, so the hierarchy is flat: `List` is not below
    // `Collection` here, nor `Module` below `Typed`. A test that depends on such a relation has to
    // build it.
    for (auto [cid, name] : std::initializer_list<std::pair<Id, const char*>>{
             {Id::Dynamic, "Dynamic"}, {Id::Listing, "Listing"}, {Id::Mapping, "Mapping"}, {Id::Boolean, "Boolean"},
             {Id::String, "String"}, {Id::Int, "Int"}, {Id::Float, "Float"}, {Id::Null, "Null"},
             {Id::Collection, "Collection"}, {Id::List, "List"}, {Id::Set, "Set"}, {Id::Map, "Map"},
             {Id::Pair, "Pair"}, {Id::Duration, "Duration"}, {Id::DataSize, "DataSize"}, {Id::Bytes, "Bytes"},
             {Id::IntSeq, "IntSeq"}, {Id::Regex, "Regex"}, {Id::Class, "Class"}, {Id::TypeAlias, "TypeAlias"},
             {Id::Annotation, "Annotation"}, {Id::Module, "Module"}}) {
      base_.setClass(cid, makeClass(name, anyClass.get(), VmModifier::OPEN));
    }
    for (int i = 0; i <= 5; ++i) {
      // The arithmetic relies on the ids `Function0` to `Function5` being consecutive.
      base_.setClass(static_cast<Id>(static_cast<int>(Id::Function0) + i),
                     makeClass(("Function" + std::to_string(i)).c_str(), anyClass.get(), 0));
    }
    // The properties are declared with null defaults, so a directive made without `bytes` has null
    // there.
    renderDirectiveClass = makeClass("RenderDirective", typedClass.get(), 0);
    declare(renderDirectiveClass.get(), "text", 0);
    declare(renderDirectiveClass.get(), "bytes", 0);
    base_.setClass(Id::RenderDirective, renderDirectiveClass);
    // Needs the loop above to have run, since the superclass is looked up by its id.
    convertPropertyClass = makeClass("ConvertProperty", baseClass(Id::Annotation), VmModifier::OPEN);
    declare(convertPropertyClass.get(), "render", VmModifier::HIDDEN);
    base_.setClass(Id::ConvertProperty, convertPropertyClass);
    // Not registered in the base module, so tests reach this class through the member or through
    // `tcnDirective`.
    tcnRenderDirectiveClass = makeClass("TcnRenderDirective", typedClass.get(), 0);
    for (const char* p : {"before", "value", "after"}) declare(tcnRenderDirectiveClass.get(), p, 0);
    // Has no declared properties: `settings` puts the options on each instance. It belongs to the
    // module "test" and not to the base module.
    rendererClass = makeClass("TestRenderer", typedClass.get(), 0, "test", "file:///test.vyl");
  }
  // The body runs before the members are destroyed, so the context is still entered while the
  // registry and the class references are released. The context is closed last.
  ~RenderTest() override {
    base_.clear();
    anyClass.reset();
    typedClass.reset();
    renderDirectiveClass.reset();
    convertPropertyClass.reset();
    tcnRenderDirectiveClass.reset();
    rendererClass.reset();
    context_.close();
  }

  // The base module holds the reference; the caller gets a borrowed pointer.
  VmClass* baseClass(Id cid) { return base_.getClass(cid); }

  // The prototype is made first because the class takes it on creation. Its parent is the
  // superclass's prototype, so the prototypes form the same chain as the classes. A null
  // superclass makes a root, as for `Any`.
  Ref<VmClass> makeClass(const char* name, VmClass* superclass, int32_t modifiers, const char* moduleName = "vyl.base",
                         const char* moduleUri = "vyl:base") {
    Ref<VmTyped> prototype = VmTyped::create(ast::VmFrame::createEmpty(),
                                             superclass ? Ref<VmTyped>(superclass->prototype()) : nullptr, nullptr,
                                             MemberMap::create());
    Ref<VmClass> c = VmClass::create(SourceSection(), SourceSection(), {}, {}, modifiers,
                                     VClassInfo::get(moduleName, name, moduleUri), {}, prototype);
    // The supertype is linked before the class is marked as initialized, and is skipped for the
    // root.
    if (superclass) c->initSupertype(nullptr, Ref<VmClass>(superclass));
    c->setInitialized();
    return c;
  }

  // Declares a property with a constant default (null unless given) and optional annotations.
  Ref<ast::member::ClassProperty> declare(VmClass* c, const char* name, int32_t modifiers, Value init = Value::null(),
                                          std::vector<Ref<VmTyped>> annotations = {}) {
    // The default is held as a constant of the member, so no expression node is needed for it.
    Ref<ObjectMember> initializer =
        ObjectMember::create(SourceSection(), SourceSection(), modifiers, id(name), name);
    initializer->initConstantValue(std::move(init));
    auto p = ast::member::ClassProperty::create(SourceSection(), SourceSection(), modifiers, id(name), name, {},
                                                std::move(annotations), Ref<VmTyped>(c->prototype()), nullptr,
                                                initializer);
    c->addProperty(p);
    return p;
  }

  // A user class of the test module with the given properties (defaults null).
  Ref<VmClass> userClass(const char* name, std::initializer_list<const char*> properties,
                         VmClass* superclass = nullptr) {
    // A null `superclass` means `Typed`. The module name "test" sets these classes apart from
    // those of the base module.
    Ref<VmClass> c = makeClass(name, superclass ? superclass : typedClass.get(), VmModifier::OPEN, "test",
                               "file:///test.vyl");
    for (const char* p : properties) declare(c.get(), p, 0);
    return c;
  }

  // An instance of `c` that sets the given properties.
  Ref<VmTyped> instance(VmClass* c, std::initializer_list<std::pair<const char*, Value>> properties) {
    // Properties that are left out read their declared defaults; `module` relies on this and sets
    // none at all.
    VmObjectBuilder b;
    for (const auto& [name, value] : properties) b.addProperty(id(name), value);
    return b.toTyped(c);
  }

  // A Dynamic of properties (in order).
  Value dyn(std::initializer_list<std::pair<const char*, Value>> properties) {
    VmObjectBuilder b;
    for (const auto& [name, value] : properties) b.addProperty(id(name), value);
    return Value::of(b.toDynamic());
  }
  // A Dynamic of properties, elements and entries in one order: a name adds a property, a key
  // (`entry`) an entry, and `element` an element.
  struct Member {
    // The kind tells which fields count: `name` for a property and `key` for an entry. An element
    // uses `value` alone.
    enum Kind { Property, Element, Entry } kind;
    std::string name;
    Value key;
    Value value;
  };
  static Member prop(const char* name, Value v) { return {Member::Property, name, Value(), std::move(v)}; }
  static Member elem(Value v) { return {Member::Element, "", Value(), std::move(v)}; }
  static Member entry(Value k, Value v) { return {Member::Entry, "", std::move(k), std::move(v)}; }
  Value dynOf(std::initializer_list<Member> members) {
    VmObjectBuilder b;
    for (const Member& m : members) {
      // A member has one kind, so exactly one of these three tests holds for it.
      if (m.kind == Member::Property) b.addProperty(id(m.name), m.value);
      if (m.kind == Member::Element) b.addElement(m.value);
      if (m.kind == Member::Entry) b.addEntry(m.key, m.value);
    }
    return Value::of(b.toDynamic());
  }
  // A Dynamic whose members are computed by bodies (run on first read, with the receiver in
  // frame argument 0), each at the given source section.
  Value dynComputed(std::initializer_list<std::tuple<const char*, std::function<Value(ast::VmFrame&)>, SourceSection>> members) {
    // Built by hand and not with `VmObjectBuilder`, whose calls here take finished values and no
    // source section.
    Ref<MemberMap> map = MemberMap::create();
    for (const auto& [name, body, section] : members) {
      Ref<ObjectMember> m = ObjectMember::create(section, section, 0, id(name), name);
      // The node takes its own member as an argument, so the member is created first and gets the
      // node afterwards.
      m->initMemberNode(ast::makeNode<ast::member::UntypedObjectMemberNode>(ast::FrameDescriptor(), m,
                                                                            ast::makeNode<LambdaNode>(body)));
      map->put(MemberKey(id(name)), m);
    }
    return Value::of(VmDynamic::create(ast::VmFrame::createEmpty(), Ref<VmObject>(baseClass(Id::Dynamic)->prototype()),
                                       map, 0));
  }
  // A member with a constant value at a source section.
  Value dynAt(const char* name, Value value, SourceSection section) {
    // Like `dynComputed` but with a finished value, for tests that need a member's location and no
    // computation.
    Ref<MemberMap> map = MemberMap::create();
    Ref<ObjectMember> m = ObjectMember::create(section, section, 0, id(name), name);
    m->initConstantValue(std::move(value));
    map->put(MemberKey(id(name)), m);
    return Value::of(VmDynamic::create(ast::VmFrame::createEmpty(), Ref<VmObject>(baseClass(Id::Dynamic)->prototype()),
                                       map, 0));
  }
  // A listing whose only element is the listing itself.
  Value selfListing() {
    // The listing has to exist before it can be its own element. It is therefore created with
    // length 1 over an empty map, and the element is put into that same map afterwards. Anything
    // that walks this value without a check for cycles goes ever deeper.
    Ref<MemberMap> map = MemberMap::create();
    Ref<VmListing> l = VmListing::create(ast::VmFrame::createEmpty(),
                                         Ref<VmObject>(baseClass(Id::Listing)->prototype()), map, 1);
    Ref<ObjectMember> m = ObjectMember::create(SourceSection(), SourceSection(), VmModifier::ELEMENT, nullptr, "0");
    m->initConstantValue(Value::of(l));
    map->put(MemberKey::element(0), m);
    return Value::of(l);
  }
  // Offsets count from 0, and `offset + length` should stay within the 400 characters of `source`.
  // As the text is one line, offset 3 is column 4.
  SourceSection at(int32_t offset, int32_t length = 1) { return SourceSection(source.get(), offset, length); }

  Value listing(std::initializer_list<Value> elements) {
    VmObjectBuilder b;
    for (const Value& v : elements) b.addElement(v);
    return Value::of(b.toListing());
  }
  Value mapping(std::initializer_list<std::pair<Value, Value>> entries) {
    VmObjectBuilder b;
    for (const auto& [k, v] : entries) b.addEntry(k, v);
    return Value::of(b.toMapping());
  }
  Value list(std::initializer_list<Value> elements) {
    // The span views the array of the initializer list directly, without an intermediate vector.
    return Value::of(VmList::create(std::span<const Value>(elements.begin(), elements.size())));
  }
  Value set(std::initializer_list<Value> elements) {
    VmSet::Builder b;
    for (const Value& e : elements) b.add(e);
    return Value::of(b.buildSet());
  }
  Value map(std::initializer_list<std::pair<Value, Value>> entries) {
    Ref<VmMap> m(VmMap::empty());
    // `put` returns a new map and leaves the old one as it was, so the result must be assigned
    // back. The shared empty map is never changed.
    for (const auto& [k, v] : entries) m = m->put(k, v);
    return Value::of(m);
  }
  Value pair(Value a, Value b) { return Value::of(VmPair::create(std::move(a), std::move(b))); }
  Value bytes(std::vector<uint8_t> b) { return Value::of(VmBytes::create(std::move(b))); }
  Value duration(double amount, DurationUnit unit) { return Value::of(VmDuration::create(amount, unit)); }
  Value dataSize(double amount, DataSizeUnit unit) { return Value::of(VmDataSize::create(amount, unit)); }
  Value intSeq(int64_t start, int64_t end, int64_t step = 1) {
    return Value::of(VmIntSeq::create(start, end, step));
  }
  // A render directive whose `bytes` are the UTF-8 form of its text (the language's default).
  Value directive(std::string_view text) {
    // `bytes` is set explicitly because this fixture's class has only a null default. The text is
    // taken as UTF-8, so its characters are copied byte by byte.
    return Value::of(instance(renderDirectiveClass.get(),
                              {{"text", str(text)}, {"bytes", bytes(std::vector<uint8_t>(text.begin(), text.end()))}}));
  }
  Value tcnDirective(Value before, Value value, Value after) {
    return Value::of(
        instance(tcnRenderDirectiveClass.get(), {{"before", before}, {"value", value}, {"after", after}}));
  }
  // A module object of the test module with the given properties.
  Value module(std::initializer_list<std::pair<const char*, Value>> properties) {
    // Each call makes a new class, with the given values as the defaults of its properties. The
    // instance sets none itself, so its values are found through the class.
    Ref<VmClass> c = makeClass("ModuleClass", baseClass(Id::Module), 0, "test", "file:///test.vyl");
    for (const auto& p : properties) declare(c.get(), p.first, 0, p.second);
    Ref<VmTyped> m = instance(c.get(), {});
    // Module details are attached to the instance and not to the class, under the same name and
    // URI as the class.
    m->setExtraStorage(makeRef<ModuleInfo>(SourceSection(), SourceSection(), std::vector<SourceSection>{}, "test",
                                           "file:///test.vyl", false));
    // Keeps the class alive until the fixture is destroyed, whatever happens to the returned
    // value.
    moduleClasses_.push_back(c);
    return Value::of(m);
  }

  // A function of one parameter (or two) whose body is `fn`.
  Value fn1(std::function<Value(const Value&)> fn) {
    // `fn` is captured by value because the function value may be called long after `fn1` has
    // returned. Slot 0 holds the first argument.
    return function(1, [fn](ast::VmFrame& f) { return fn(f.slot(0)); });
  }
  Value fn2(std::function<Value(const Value&, const Value&)> fn) {
    return function(2, [fn](ast::VmFrame& f) { return fn(f.slot(0), f.slot(1)); });
  }
  // Builds the tree of a function without any source: parameter i is named `p` and its number, and
  // is stored in slot i, where `fn1` and `fn2` read it.
  Value function(int32_t paramCount, std::function<Value(ast::VmFrame&)> body) {
    ast::FrameDescriptor d;
    std::vector<ast::type::TypeNode*> types;
    for (int32_t i = 0; i < paramCount; ++i) {
      d.addSlot(id("p" + std::to_string(i)));
      types.push_back(ast::makeNode<ast::type::UnknownTypeNode>());
      // Ties the parameter to its slot. Without this the body would have no slot to read the
      // argument from.
      types.back()->initWriteSlotNode(i);
    }
    auto* node = ast::makeNode<LambdaNode>(std::move(body));
    // Takes the frame descriptor, so all slots must have been added by now.
    auto* root = ast::makeNode<ast::member::FunctionNode>(d, ast::member::Lambda::create(SourceSection(), "lambda"),
                                                          paramCount, types, nullptr, true, node);
    // The function gets an empty frame and a null receiver, so its body can use its arguments and
    // C++ captures but no surrounding object.
    return Value::of(VmFunction::create(ast::VmFrame::createEmpty(), Value::null(), paramCount, root));
  }

  // A renderer or parser object: an instance of a test class with the given settings, and
  // empty `converters` and `convertPropertyTransformers` unless given.
  VmTyped* settings(std::initializer_list<std::pair<const char*, Value>> values) {
    // Returns a borrowed pointer. The object is owned by `renderers_`, and pointers from earlier
    // calls stay valid when that vector grows, since only the references move.
    VmObjectBuilder b;
    bool hasConverters = false, hasTransformers = false;
    for (const auto& [name, value] : values) {
      b.addProperty(id(name), value);
      // `|=` keeps an earlier match. The two flags prevent a default from being added beside a
      // value that the caller gave.
      hasConverters |= std::string_view(name) == "converters";
      hasTransformers |= std::string_view(name) == "convertPropertyTransformers";
    }
    if (!hasConverters) b.addProperty(id("converters"), mapping({}));
    if (!hasTransformers) b.addProperty(id("convertPropertyTransformers"), mapping({}));
    renderers_.push_back(b.toTyped(rendererClass.get()));
    return renderers_.back().get();
  }

  // Runs `fn` on a thread with a small stack (inside this fixture's context), so that deep
  // recursion meets the stack guard after a few thousand levels.
  void onSmallStack(const std::function<void()>& fn) {
#ifdef VYL_SANITIZED
    // Sanitizers make stack frames larger, so this build gets 12 MiB instead of 2 MiB to reach a
    // similar depth.
    constexpr size_t kStack = 12u << 20;
#else
    constexpr size_t kStack = 2u << 20;
#endif
    vyl::test::runOnThreadWithStack(kStack, [&] {
      // The new thread enters the context and the base module itself, as the constructor did for
      // the test's own thread.
      VmContext::Enter enter(context_);
      BaseModule::Scope scope(&base_);
      fn();
    });
  }

  // The error that `fn` raises.
  template <class F>
  VmException errorOf(F&& fn) {
    // Catches evaluation errors alone; any other exception goes on to the test framework.
    try {
      fn();
    } catch (const VmException& e) {
      return e;
    }
    // Records a failure without stopping the test. The error built below merely gives the caller
    // something to inspect.
    ADD_FAILURE() << "no evaluation error was raised";
    return VmExceptionBuilder().bug("none").build();
  }
  // The error's hint as its report writes it, or nothing.
  static std::optional<std::string> hintOf(const VmException& e) {
    // An error without a hint has an empty builder, and calling an empty function would throw.
    if (!e.hintBuilder()) return std::nullopt;
    util::AnsiStringBuilder out(false);
    e.hintBuilder()(out, false);
    return out.toString();
  }
  // The bundle text of an error's message with its arguments.
  static std::string messageOf(const VmException& e) {
    // Otherwise `message()` is a key into the message bundle, such as
    // `cannotRenderTypeAddConverter`, and the arguments below fill in its text.
    if (!e.isExternalMessage()) return e.message();
    std::vector<MessageArg> args;
    for (const MessageArgument& a : e.messageArguments()) {
      // `value()` is read only after the text and identifier kinds are ruled out, so the order of
      // these tests matters.
      if (a.kind() == MessageArgument::Kind::Text) {
        args.emplace_back(a.text());
      } else if (a.kind() == MessageArgument::Kind::Identifier) {
        args.emplace_back(a.identifier()->toString());
      } else if (a.value().isInt()) {
        // Passed on as a number and not as text, so that the bundle can format it as one.
        args.emplace_back(a.value().asInt());
      } else if (VmClass* c = a.value().dyn<VmClass>()) {
        // A class is shown by its display name, or by "?" when that is empty.
        args.emplace_back(c->getDisplayName() == u"" ? std::string("?") : util::toUtf8(c->getDisplayName()));
      } else {
        args.emplace_back(util::toUtf8(valueToString(a.value())));
      }
    }
    return ErrorMessages::create(e.message(), args);
  }

  // `at` puts a raw pointer to this object into its sections, so it has to outlive the values and
  // errors that carry them.
  Ref<Source> source;
  Ref<VmClass> anyClass, typedClass, renderDirectiveClass, convertPropertyClass, tcnRenderDirectiveClass,
      rendererClass;

 private:
  // The order of these members matters. The context precedes its guard and the base module its
  // scope, so each guard is built after what it refers to and destroyed before it.
  VmContext context_;
  VmContext::Enter enter_;
  BaseModule base_;
  BaseModule::Scope baseScope_;
  std::vector<Ref<VmTyped>> renderers_;
  std::vector<Ref<VmClass>> moduleClasses_;
};

// Runs a Python 3 script over documents that a test wrote and returns its exit status; the
// script's output goes to `output`. The interpreter is the first of the system's and the
// PATH's that can import `module` (the checks use the readers that Debian packages install).
inline int runPython(const std::string& module, const std::string& script, const std::vector<std::string>& documents,
                     std::string& output) {
  namespace fs = std::filesystem;
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"}) {
    // Judges by the exit status alone and throws the output away. An interpreter that exists but
    // lacks the module is passed over like a missing one.
    std::string probe = std::string(candidate) + " -c 'import " + module + "' > /dev/null 2>&1";
    if (std::system(probe.c_str()) == 0) {
      python = candidate;
      break;
    }
  }
  // Gives a nonzero status and a reason, so a test that expects 0 fails with an explanation and is
  // not skipped.
  if (python.empty()) {
    output = "no Python 3 interpreter can import " + module + " (scripts/install-deps --test installs it)";
    return -1;
  }
  // The process id and the test's name keep apart tests that run in parallel. A second call within
  // one test overwrites the files of the first.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("vyl_render_" + std::to_string(::getpid()) + "_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::create_directories(dir);
  // Binary mode writes the text byte for byte. The stream closes when the lambda returns, so each
  // file is complete before the script starts.
  auto write = [](const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary);
    f << text;
  };
  write(dir / "check.py", script);
  std::string command = python + " " + (dir / "check.py").string();
  // Document i is written to the file `doc` with its number and becomes `sys.argv[i + 1]` of the
  // script.
  for (size_t i = 0; i < documents.size(); ++i) {
    fs::path p = dir / ("doc" + std::to_string(i));
    write(p, documents[i]);
    command += " " + p.string();
  }
  fs::path log = dir / "output.txt";
  // Error output goes to the same log, so a failed assertion's traceback reaches `output`.
  command += " > " + log.string() + " 2>&1";
  // This is the raw result of `std::system`, where a script's exit code 1 typically appears as 256
  // on Linux. Compare it with 0 and with no other value.
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  output = ss.str();
  return status;
}

// Runs `xmllint --noout` over a document; 0 when it is well-formed.
inline int runXmllint(const std::string& document, std::string& output) {
  namespace fs = std::filesystem;
  // The prefix differs from that of `runPython`, so a test can use both without mixing their
  // files.
  fs::path dir = fs::path(::testing::TempDir()) /
                 ("vyl_xml_" + std::to_string(::getpid()) + "_" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  fs::create_directories(dir);
  fs::path doc = dir / "doc.xml";
  {
    // The surrounding block closes the stream, which flushes the document before `xmllint` opens
    // it.
    std::ofstream f(doc, std::ios::binary);
    f << document;
  }
  fs::path log = dir / "output.txt";
  // `--noout` suppresses the parsed document, which leaves the log to the messages.
  std::string command = "xmllint --noout " + doc.string() + " > " + log.string() + " 2>&1";
  // A missing `xmllint` also gives a nonzero status, and the shell's message is then in `output`.
  int status = std::system(command.c_str());
  std::ifstream in(log);
  std::stringstream ss;
  ss << in.rdbuf();
  output = ss.str();
  return status;
}

}  // namespace vyl::core::rendertest
