// The factories of the mirror classes of `vyl:reflect` and the getters of their properties.
#include "core/stdlib/reflect/mirror_factories.h"

#include "core/ast/frame/vm_frame.h"
#include "core/ast/member/class_member.h"
#include "core/ast/member/function_nodes.h"
#include "core/ast/member/member_body_nodes.h"
#include "core/ast/member/typed_property_nodes.h"
#include "core/ast/member/vm_modifier.h"
#include "core/ast/type/type_node.h"
#include "core/runtime/module_info.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_type_alias.h"
#include "core/type_parameter.h"
#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib::reflect {

using ast::member::ClassMethod;
using ast::member::ClassProperty;
using ast::member::VmModifier;
using runtime::HeapObject;
using runtime::SourceSection;
using runtime::VmClass;
using runtime::VmTypeAlias;

namespace {

// Builds the objects that describe modules, classes, aliases, members and types to reflecting
// programs. Each kind of mirror has one factory in `Factories`, which pairs property names with
// getters, and a mirror is created by handing that factory a host object. The getters get the same
// host back and cast it without a check, so the create functions near the end and the getters must
// agree on the host's type. Runtime objects serve as their own hosts, while pairs, type parameters
// and source sections are wrapped in a `NativeHost`. The factories are built once, on first use,
// and shared by all the create functions.
Value text(const std::string& s) { return Value::ofString(runtime::VmString::fromUtf8(s)); }

// Keeps the order of `objects`. An empty vector takes the list from `VmList::empty()` and skips
// the builder.
Value listOf(const std::vector<Ref<VmTyped>>& objects) {
  if (objects.empty()) return Value::ofHeap(runtime::VmList::empty());
  runtime::VmList::Builder b;
  for (const auto& o : objects) b.add(Value::of(o));
  return Value::of(b.buildList());
}

Value location(const SourceSection& section) { return Value::of(MirrorFactories::sourceLocation(section)); }

// An unchecked cast: the wrong host type is undefined behaviour, not an error. It holds because
// each factory is given one kind of host; the `property` factory, for instance, is only called
// with a `ClassProperty`.
template <class T>
T* as(HeapObject* host) {
  return static_cast<T*>(host);
}
using PairHost = NativeHost<std::pair<Value, Value>>;
using TypeParameterHost = NativeHost<std::shared_ptr<TypeParameter>>;
using SectionHost = NativeHost<SourceSection>;

// The lambda keeps the bare pointer, not a copy of the text, so `className` must outlive the
// factory. The string literals passed below do. The class is looked up inside the lambda, and
// nothing is looked up here.
VmObjectFactory* factoryOf(const char* className) {
  return new VmObjectFactory([className] { return VmObjectFactory::stdlibClass("reflect", className); });
}

// The type mirror of a declared type node, or an `UnknownType` mirror without one.
Value typeMirrorOf(const ast::type::TypeNode* node) {
  return node ? node->getMirror() : Value::of(MirrorFactories::unknownType());
}

// One factory per mirror class. `moduleType`, `nothingType` and `unknownType` get no properties in
// the constructor and are created without a host.
struct Factories {
  VmObjectFactory* module = factoryOf("Module");
  VmObjectFactory* clazz = factoryOf("Class");
  VmObjectFactory* typeAlias = factoryOf("TypeAlias");
  VmObjectFactory* property = factoryOf("Property");
  VmObjectFactory* method = factoryOf("Method");
  VmObjectFactory* methodParameter = factoryOf("MethodParameter");
  VmObjectFactory* typeParameter = factoryOf("TypeParameter");
  VmObjectFactory* sourceLocation = factoryOf("SourceLocation");
  VmObjectFactory* declaredType = factoryOf("DeclaredType");
  VmObjectFactory* functionType = factoryOf("FunctionType");
  VmObjectFactory* nullableType = factoryOf("NullableType");
  VmObjectFactory* unionType = factoryOf("UnionType");
  VmObjectFactory* stringLiteralType = factoryOf("StringLiteralType");
  VmObjectFactory* typeVariable = factoryOf("TypeVariable");
  VmObjectFactory* moduleType = factoryOf("ModuleType");
  VmObjectFactory* nothingType = factoryOf("NothingType");
  VmObjectFactory* unknownType = factoryOf("UnknownType");

  Factories() {
    // Captures nothing and is copied into each getter that uses it. A capture by reference would
    // dangle, since the getters outlive this constructor.
    auto info = [](HeapObject* h) { return as<VmTyped>(h)->getModuleInfo(); };
    module->addProperty("location", [info](HeapObject* h) { return location(info(h)->getHeaderSection()); })
        .addProperty("docComment", [info](HeapObject* h) { return MirrorFactories::docCommentText(info(h)->getDocComment()); })
        .addProperty("annotations", [info](HeapObject* h) { return listOf(info(h)->getAnnotations()); })
        .addProperty("modifiers",
                     [info](HeapObject* h) {
                       // A module that amends another reports an empty set, whatever modifiers its
                       // class has. Otherwise the modifiers are those of the module's class.
                       if (info(h)->isAmend()) return Value::ofHeap(runtime::VmSet::empty());
                       return VmModifier::getMirrors(as<VmTyped>(h)->getVmClass()->getModifiers(), true);
                     })
        .addProperty("name", [info](HeapObject* h) { return text(info(h)->getModuleName()); })
        .addProperty("uri", [info](HeapObject* h) { return text(info(h)->getModuleUri()); })
        .addProperty("reflectee", VmObjectFactory::identity())
        .addProperty("moduleClass", [](HeapObject* h) { return Value::ofHeap(as<VmTyped>(h)->getVmClass()->getMirror()); })
        .addProperty("supermodule", [](HeapObject* h) { return as<VmTyped>(h)->getSupermoduleMirror(); })
        .addBooleanProperty("isAmend", [info](HeapObject* h) { return info(h)->isAmend(); })
        .addProperty("imports", [](HeapObject* h) { return as<VmTyped>(h)->getImports(); })
        .addProperty("classes", [](HeapObject* h) { return as<VmTyped>(h)->getClassMirrors(); })
        .addProperty("typeAliases", [](HeapObject* h) { return as<VmTyped>(h)->getTypeAliasMirrors(); });

    // The host is the class itself, so `reflectee` hands it back unchanged. The flag given to
    // `getMirrors` is true for classes and modules, and false for type aliases, properties and
    // methods.
    clazz->addProperty("location", [](HeapObject* h) { return location(as<VmClass>(h)->getHeaderSection()); })
        .addProperty("docComment", [](HeapObject* h) { return MirrorFactories::docCommentText(as<VmClass>(h)->getDocComment()); })
        .addProperty("annotations", [](HeapObject* h) { return listOf(as<VmClass>(h)->getAnnotations()); })
        .addProperty("modifiers", [](HeapObject* h) { return VmModifier::getMirrors(as<VmClass>(h)->getModifiers(), true); })
        .addProperty("name", [](HeapObject* h) { return text(as<VmClass>(h)->getClassInfo().simpleName()); })
        .addProperty("reflectee", VmObjectFactory::identity())
        .addProperty("typeParameters", [](HeapObject* h) { return as<VmClass>(h)->getTypeParameterMirrors(); })
        .addProperty("superclass",
                     [](HeapObject* h) {
                       // A class without a superclass gives null here, so code that walks up the
                       // hierarchy through `superclass` must stop at null.
                       VmClass* super = as<VmClass>(h)->getSuperclass();
                       return super ? Value::ofHeap(super->getMirror()) : Value::null();
                     })
        .addProperty("supertype", [](HeapObject* h) { return as<VmClass>(h)->getSupertypeMirror(); })
        .addProperty("properties", [](HeapObject* h) { return as<VmClass>(h)->getPropertyMirrors(); })
        .addProperty("allProperties", [](HeapObject* h) { return as<VmClass>(h)->getAllPropertyMirrors(); })
        .addProperty("enclosingDeclaration", [](HeapObject* h) { return as<VmClass>(h)->getModuleMirror(); })
        .addProperty("methods", [](HeapObject* h) { return as<VmClass>(h)->getMethodMirrors(); })
        .addProperty("allMethods", [](HeapObject* h) { return as<VmClass>(h)->getAllMethodMirrors(); });

    // `referent` goes through `typeMirrorOf`, so an alias without a type node shows an
    // `UnknownType` mirror and not null.
    typeAlias->addProperty("location", [](HeapObject* h) { return location(as<VmTypeAlias>(h)->getHeaderSection()); })
        .addProperty("docComment", [](HeapObject* h) { return MirrorFactories::docCommentText(as<VmTypeAlias>(h)->getDocComment()); })
        .addProperty("annotations", [](HeapObject* h) { return listOf(as<VmTypeAlias>(h)->annotations()); })
        .addProperty("modifiers", [](HeapObject* h) { return VmModifier::getMirrors(as<VmTypeAlias>(h)->getModifiers(), false); })
        .addProperty("name", [](HeapObject* h) { return text(as<VmTypeAlias>(h)->getSimpleName()); })
        .addProperty("reflectee", VmObjectFactory::identity())
        .addProperty("typeParameters", [](HeapObject* h) { return as<VmTypeAlias>(h)->getTypeParameterMirrors(); })
        .addProperty("enclosingDeclaration", [](HeapObject* h) { return as<VmTypeAlias>(h)->getModuleMirror(); })
        .addProperty("referent", [](HeapObject* h) { return typeMirrorOf(as<VmTypeAlias>(h)->getTypeNode()); });

    // `type` and `defaultValue` need more than one call on the property, so they go through the
    // static helpers below. `annotations` and `modifiers` have `all` counterparts that use
    // separate calls on the property.
    property->addProperty("location", [](HeapObject* h) { return location(as<ClassProperty>(h)->getHeaderSection()); })
        .addProperty("docComment", [](HeapObject* h) { return MirrorFactories::docCommentText(as<ClassProperty>(h)->getDocComment()); })
        .addProperty("annotations", [](HeapObject* h) { return listOf(as<ClassProperty>(h)->getAnnotations()); })
        .addProperty("allAnnotations", [](HeapObject* h) { return listOf(as<ClassProperty>(h)->getAllAnnotations(true)); })
        .addProperty("modifiers", [](HeapObject* h) { return VmModifier::getMirrors(as<ClassProperty>(h)->getModifiers(), false); })
        .addProperty("allModifiers", [](HeapObject* h) { return as<ClassProperty>(h)->getAllModifierMirrors(); })
        .addProperty("name", [](HeapObject* h) { return text(as<ClassProperty>(h)->getName()->toString()); })
        .addProperty("type", [](HeapObject* h) { return propertyTypeMirror(as<ClassProperty>(h)); })
        .addProperty("defaultValue", [](HeapObject* h) { return propertyDefaultValue(as<ClassProperty>(h)); });

    // A method's parameters and return type are read from its function node, while its type
    // parameters come from the method itself.
    method->addProperty("location", [](HeapObject* h) { return location(as<ClassMethod>(h)->getHeaderSection()); })
        .addProperty("docComment", [](HeapObject* h) { return MirrorFactories::docCommentText(as<ClassMethod>(h)->getDocComment()); })
        .addProperty("annotations", [](HeapObject* h) { return listOf(as<ClassMethod>(h)->getAnnotations()); })
        .addProperty("modifiers", [](HeapObject* h) { return VmModifier::getMirrors(as<ClassMethod>(h)->getModifiers(), false); })
        .addProperty("typeParameters", [](HeapObject* h) { return typeParameterMirrors(as<ClassMethod>(h)->getTypeParameters()); })
        .addProperty("name", [](HeapObject* h) { return text(as<ClassMethod>(h)->getName()->toString()); })
        .addProperty("parameters", [](HeapObject* h) { return parameterMirrors(as<ClassMethod>(h)); })
        .addProperty("returnType", [](HeapObject* h) {
          // A method can lack a function node. Its return type is then `UnknownType`, and
          // `parameterMirrors` gives an empty map for the same method.
          const ast::member::FunctionNode* body = as<ClassMethod>(h)->functionNode();
          return typeMirrorOf(body ? body->returnTypeNode() : nullptr);
        });

    // The pair holds the name first and the type mirror second, in the order in which
    // `MirrorFactories::methodParameter` fills it. Both halves are plain values, so swapping them
    // would still compile.
    methodParameter->addProperty("name", [](HeapObject* h) { return PairHost::of(h).first; })
        .addProperty("type", [](HeapObject* h) { return PairHost::of(h).second; });

    // The host holds a `shared_ptr`, so the type parameter lives at least as long as its mirror's
    // host.
    typeParameter->addProperty("name", [](HeapObject* h) { return text(TypeParameterHost::of(h)->getName()); })
        .addProperty("variance", [](HeapObject* h) {
          // Only declared variance has a keyword: `out` for covariant, `in` for contravariant. A
          // parameter with neither gives null.
          switch (TypeParameterHost::of(h)->getVariance()) {
            case TypeParameter::Variance::COVARIANT: return text("out");
            case TypeParameter::Variance::CONTRAVARIANT: return text("in");
            default: return Value::null();
          }
        });

    sourceLocation->addIntProperty("line", [](HeapObject* h) -> int64_t { return SectionHost::of(h).startLine(); })
        .addIntProperty("column", [](HeapObject* h) -> int64_t { return SectionHost::of(h).startColumn(); })
        .addProperty("displayUri", [](HeapObject* h) {
          const SourceSection& s = SectionHost::of(h);
          // Must come first: an unavailable section returns here, before its source or the frame
          // transformer is consulted.
          if (!s.isAvailable()) return text("");
          // Shown as the evaluation shows the module in its reports: through the stack-frame
          // transformer of the context, which may turn it into a source page or an editor link.
          runtime::VmContext* context = runtime::VmContext::current();
          // Without a current context, or with one that has no holder, there is no transformer to
          // ask, so the plain URI of the source is shown. The test also guards the `getHolder`
          // call below.
          if (!context || !context->hasHolder()) return text(s.source()->uri());
          return text(runtime::VmUtils::getDisplayUri(s, context->getHolder().getFrameTransformer()));
        });

    // Declared and function types use the same pair host with other meanings: referent and type
    // arguments here, parameter types and return type below. The order must match `declaredType`
    // and `functionType` in `MirrorFactories`.
    declaredType->addProperty("referent", [](HeapObject* h) { return PairHost::of(h).first; })
        .addProperty("typeArguments", [](HeapObject* h) { return PairHost::of(h).second; });
    functionType->addProperty("parameterTypes", [](HeapObject* h) { return PairHost::of(h).first; })
        .addProperty("returnType", [](HeapObject* h) { return PairHost::of(h).second; });
    // These four mirrors describe a single value, so that value is itself the host and the
    // identity getter returns it with no wrapper.
    nullableType->addProperty("member", VmObjectFactory::identity());
    unionType->addProperty("members", VmObjectFactory::identity());
    stringLiteralType->addProperty("value", VmObjectFactory::identity());
    typeVariable->addProperty("referent", VmObjectFactory::identity());
  }

  // `typeNode()` is used only once `hasTypeNode()` has confirmed it. A property declared without a
  // type gets an `UnknownType` mirror.
  static Value propertyTypeMirror(ClassProperty* p) {
    return p->hasTypeNode() ? ast::member::PropertyTypeNode::getMirror(p->typeNode())
                            : Value::of(MirrorFactories::unknownType());
  }
  // Null for an abstract or external property; otherwise its value in the declaring class's
  // prototype (the type's default when it has no value of its own).
  static Value propertyDefaultValue(ClassProperty* p) {
    // Tested before anything is read, so the prototype is never asked for a member that is
    // abstract or external.
    if (VmModifier::isAbstract(p->getModifiers()) || VmModifier::isExternal(p->getModifiers())) return Value::null();
    // A property declared without a value has the default of its type, and none (null) when the
    // type gives none: reading it from the prototype would fail as an undefined value.
    ast::member::ObjectMember* initializer = p->getInitializer();
    // Stays null when there is no initializer or when it holds a constant. Both cases skip the
    // type's default and are read from the prototype at the end.
    ast::member::MemberNode* node =
        initializer && !initializer->hasConstantValue() ? initializer->memberNode() : nullptr;
    // Separates a property that only has its type's default from one with its own value. For `x:
    // Int` with a default body, the type is asked; for `x: Int = 3`, the read at the end returns
    // 3.
    if (node && ast::member::DefaultPropertyBodyNode::isDefaultBody(node->bodyNode())) {
      auto* typed = dynamic_cast<ast::member::TypedPropertyNode*>(node);
      // Without a typed node or a type there is nothing that could supply a default, so the answer
      // is null.
      if (!typed || !typed->typeNode()) return Value::null();
      // The type is asked in the frame of the declaring class's prototype, as when an instance
      // reads the default: a `module` type finds its module through that frame's owner.
      Value owner = Value::ofHeap(p->getOwner());
      // Both frame arguments are the same prototype. The descriptor is empty because this frame
      // needs no named slots, and the count passed to `create` must match the array's length.
      Value args[2] = {owner, owner};
      runtime::Ref<ast::VmFrame> frame = ast::VmFrame::create(ast::FrameDescriptor(), args, 2);
      Value v = typed->typeNode()->getDefaultValue(*frame);
      // A type that has no default returns a value that is not present. It is turned into null
      // here so that the marker does not reach the reflecting program.
      return v.isPresent() ? v : Value::null();
    }
    // Reads by name from the prototype of the declaring class, so an override in a subclass does
    // not show. An absent result becomes null.
    Value v = runtime::VmUtils::readMemberOrNull(p->getOwner(), runtime::MemberKey(p->getName()));
    return v.isAbsent() ? Value::null() : v;
  }
  // Makes a new mirror for each type parameter, in declaration order. Each mirror's host shares
  // ownership of its parameter.
  static Value typeParameterMirrors(const std::vector<std::shared_ptr<TypeParameter>>& parameters) {
    if (parameters.empty()) return Value::ofHeap(runtime::VmList::empty());
    runtime::VmList::Builder b;
    for (const auto& p : parameters) b.add(Value::of(MirrorFactories::typeParameter(p)));
    return Value::of(b.buildList());
  }
  // Parameter name to `MethodParameter` mirror, in parameter order.
  static Value parameterMirrors(ClassMethod* m) {
    const ast::member::FunctionNode* body = m->functionNode();
    runtime::VmMap::Builder b;
    if (body) {
      for (int32_t i = 0; i < body->paramCount(); ++i) {
        // Relies on the parameters filling the first `paramCount()` slots of the frame, so slot
        // `i` is parameter `i`.
        const runtime::Identifier* name = body->frameDescriptor().slot(i).name;
        // A slot without a name is shown as `_`, which then serves both as the map key and as the
        // name in the mirror.
        std::string n = name ? name->toString() : "_";
        const auto& types = body->parameterTypeNodes();
        // The list of type nodes may be shorter than the list of parameters, so the index is
        // checked first. With three parameters and one type node, parameters 1 and 2 get
        // `UnknownType`.
        Value type = typeMirrorOf(static_cast<size_t>(i) < types.size() ? types[i] : nullptr);
        // `n` is copied into `methodParameter`, not moved. The order in which the two arguments
        // are evaluated is unspecified, so a move could empty the string before `text(n)` reads
        // it.
        b.add(text(n), Value::of(MirrorFactories::methodParameter(n, type)));
      }
    }
    return Value::of(b.build());
  }
};

// The local static is initialized once, on the first call, even if several threads arrive
// together. The object is never deleted, so the factories stay usable while other statics are
// destroyed at exit.
const Factories& factories() {
  static const Factories* f = new Factories();
  return *f;
}

Ref<HeapObject> host(HeapObject* h) { return Ref<HeapObject>(h); }
// A value with no heap object behind it gives an empty reference. The single-value mirrors store
// their value this way, so they need heap values such as lists, strings or other mirrors.
Ref<HeapObject> host(const Value& v) { return v.heap() ? Ref<HeapObject>(v.heap()) : Ref<HeapObject>(); }

}  // namespace

// The one doc-comment text of the system, the same that exported declarations carry.
Value MirrorFactories::docCommentText(const std::vector<SourceSection>& docComment) {
  std::optional<std::u16string> text = runtime::VmUtils::exportDocComment(docComment);
  // A missing doc comment becomes null, not an empty text, so the two stay distinguishable. The
  // exported text is UTF-16, hence `create` and not `fromUtf8`.
  if (!text) return Value::null();
  return Value::ofString(runtime::VmString::create(*text));
}

// This function and the next four use the runtime object itself as the host. The mirror therefore
// reads from the live object, not from a copy of its data.
Ref<VmTyped> MirrorFactories::module(VmTyped* m) { return factories().module->create(host(m)); }
Ref<VmTyped> MirrorFactories::clazz(VmClass* c) { return factories().clazz->create(host(c)); }
Ref<VmTyped> MirrorFactories::typeAlias(VmTypeAlias* a) { return factories().typeAlias->create(host(a)); }
Ref<VmTyped> MirrorFactories::property(ClassProperty* p) { return factories().property->create(host(p)); }
Ref<VmTyped> MirrorFactories::method(ClassMethod* m) { return factories().method->create(host(m)); }
// Takes the name as UTF-8 and converts it here, so the getter only returns the finished string
// value.
Ref<VmTyped> MirrorFactories::methodParameter(std::string name, Value typeMirror) {
  return factories().methodParameter->create(Ref<HeapObject>(new PairHost({text(name), std::move(typeMirror)})));
}
Ref<VmTyped> MirrorFactories::typeParameter(std::shared_ptr<TypeParameter> p) {
  return factories().typeParameter->create(Ref<HeapObject>(new TypeParameterHost(std::move(p))));
}
// The section is copied into the host, so the caller's reference need not outlive the mirror.
Ref<VmTyped> MirrorFactories::sourceLocation(const SourceSection& section) {
  return factories().sourceLocation->create(Ref<HeapObject>(new SectionHost(section)));
}
Ref<VmTyped> MirrorFactories::declaredType(Value referent, Value typeArguments) {
  return factories().declaredType->create(Ref<HeapObject>(new PairHost({std::move(referent), std::move(typeArguments)})));
}
Ref<VmTyped> MirrorFactories::functionType(Value parameterTypes, Value returnType) {
  return factories().functionType->create(Ref<HeapObject>(new PairHost({std::move(parameterTypes), std::move(returnType)})));
}
// `member` becomes the host directly, so it should be the mirror of the type that is made
// nullable. The same holds for the three functions below with their own values.
Ref<VmTyped> MirrorFactories::nullableType(Value member) { return factories().nullableType->create(host(member)); }
Ref<VmTyped> MirrorFactories::unionType(Value members) { return factories().unionType->create(host(members)); }
Ref<VmTyped> MirrorFactories::stringLiteralType(Value s) { return factories().stringLiteralType->create(host(s)); }
Ref<VmTyped> MirrorFactories::typeVariable(Value referent) { return factories().typeVariable->create(host(referent)); }
// This mirror and the next two carry no data, so they are created with a null host. That works
// because their factories have no getters that would dereference it.
Ref<VmTyped> MirrorFactories::moduleType() { return factories().moduleType->create(nullptr); }
Ref<VmTyped> MirrorFactories::nothingType() { return factories().nothingType->create(nullptr); }
Ref<VmTyped> MirrorFactories::unknownType() { return factories().unknownType->create(nullptr); }

// Goes back from a mirror to the object it was created from. The result is null for a value that
// is not a typed object. The pointer does not tell its concrete type, so the caller must know
// which kind of mirror it passed before casting.
HeapObject* MirrorFactories::hostOf(const Value& mirror) {
  auto* object = mirror.dyn<VmTyped>();
  return object ? object->getExtraStorage() : nullptr;
}

}  // namespace vyl::core::stdlib::reflect
