// Registering, looking up and building the bodies of external members; choosing a registry.
#include "core/stdlib/registry/external_member_registry.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <type_traits>

#include "core/ast/expression/primary/receiver_nodes.h"
#include "core/ast/frame/frame_slot_nodes.h"
#include "core/module/module_keys.h"
#include "core/stdlib/registry/member_registries.h"

namespace vyl::core::stdlib::registry {

namespace {

// Connects the qualified names of external members to the factories that build their nodes. A
// registry is filled from a module's rows, one map per member kind, and a lookup finds the factory
// and calls it with fresh receiver and argument nodes to give the member's body. Rows without an
// implementation get a placeholder factory, so that they are found like the others. The last part
// picks a registry by module name from one fixed table, either making a new one or sharing one per
// process, with the empty registry for names outside the table.
template <class Base>
const auto& pendingFactory() {
  // Like every node factory, trivially destroyed, so made without any work at start.
  static_assert(std::is_trivially_destructible_v<NodeFactory<NotImplementedNode<Base>>>);
  // One object per base class, made at the first call. Rows keep only its address, so it has to
  // stay in place for the life of the process.
  static const NodeFactory<NotImplementedNode<Base>> factory;
  return factory;
}

// `emplace` leaves an existing entry untouched and reports it, so a duplicate throws and the first
// factory stays. The map stores the view, not the text: the caller must pass a key whose
// characters live as long as the map.
template <class Map>
void putInto(Map& map, std::string_view key, const typename Map::mapped_type factory) {
  if (!map.emplace(key, factory).second) throw ExternalMemberRegistry::duplicateRegistration(std::string(key));
}

// The section is used only for the error, so that a missing member is reported at the declaration
// that asked for it.
template <class Map>
const typename Map::mapped_type find(const Map& map, const std::string& key, const SourceSection& section) {
  auto it = map.find(std::string_view(key));
  if (it == map.end()) throw ExternalMemberRegistry::cannotFindMemberImpl(key, section);
  return it->second;
}

ExpressionNode* receiver() {
  return ast::makeNode<ast::expression::primary::GetReceiverNode>(SourceSection::unavailable());
}
ExpressionNode* argument(int32_t i) {  // argument i (1-based) lives in slot i - 1
  return ast::makeNode<ast::frame::ReadExactFrameSlotNode>(SourceSection::unavailable(), i - 1);
}

}  // namespace

// Marks the row as not implemented but gives it a real factory of the matching kind, so building
// the body works and the error comes only when the node runs.
MemberBinding pending(MemberKind kind, std::string_view name) {
  switch (kind) {
    case kProperty:
      return {name, FactoryRef(&pendingFactory<ExternalPropertyNode>()), false};
    case kMethod0:
      return {name, FactoryRef(&pendingFactory<ExternalMethod0Node>()), false};
    case kMethod1:
      return {name, FactoryRef(&pendingFactory<ExternalMethod1Node>()), false};
    case kMethod2:
      return {name, FactoryRef(&pendingFactory<ExternalMethod2Node>()), false};
    case kMethod3:
      return {name, FactoryRef(&pendingFactory<ExternalMethod3Node>()), false};
    case kMethod4:
      return {name, FactoryRef(&pendingFactory<ExternalMethod4Node>()), false};
    case kMethod5:
      return {name, FactoryRef(&pendingFactory<ExternalMethod5Node>()), false};
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  throw std::logic_error("unknown member kind");
}

ExternalMemberRegistry::ExternalMemberRegistry(std::string_view moduleName, std::span<const MemberBinding> bindings) {
  // The base module's table has 466 rows, and every run makes it: the keys go into
  // one block and each map is sized once, instead of a few strings and rehashes per row.
  size_t textSize = 0;
  // Indexed by the position of the alternative in `FactoryRef`: 0 for properties, then 1 to 6 for
  // methods with 0 to 5 parameters. The `reserve` calls below depend on that order.
  size_t perKind[std::variant_size_v<FactoryRef>] = {};
  for (const MemberBinding& b : bindings) {
    // The 1 is for the `#`. A module `math` with a row `abc` needs 4 + 1 + 3 = 8 characters. The
    // sum must match what the second loop writes, as that loop does no bounds check.
    textSize += moduleName.size() + 1 + b.name.size();
    ++perKind[b.factory.index()];
  }
  properties_.reserve(perKind[0]);
  functions0_.reserve(perKind[1]);
  functions1_.reserve(perKind[2]);
  functions2_.reserve(perKind[3]);
  functions3_.reserve(perKind[4]);
  functions4_.reserve(perKind[5]);
  functions5_.reserve(perKind[6]);
  // With no rows the block stays null, and the loop that would write to it does not run.
  if (textSize > 0) rowKeys_ = std::make_unique<char[]>(textSize);
  char* at = rowKeys_.get();
  for (const MemberBinding& b : bindings) {
    char* start = at;
    at = std::copy(moduleName.begin(), moduleName.end(), at);
    *at++ = '#';
    at = std::copy(b.name.begin(), b.name.end(), at);
    // The view covers just this row's part of the block. Keys lie end to end with no terminator,
    // so they must be used with their length.
    std::string_view key(start, static_cast<size_t>(at - start));
    // The name is noted as pending and still registered on the next line, so lookups find its
    // placeholder factory.
    if (!b.isImplemented) pending_.emplace_back(key);
    put(key, b.factory);
  }
}

// The key is moved into the deque before it is registered, because the map needs a view of the
// stored string, not of the parameter, which ends with this call.
void ExternalMemberRegistry::add(std::string key, FactoryRef factory) {
  addedKeys_.push_back(std::move(key));
  put(addedKeys_.back(), factory);
}

// The factory's static type selects the map, so a key is unique only within its kind: a property
// and a method may share a name. The final branch is for five-parameter methods; a further
// alternative in `FactoryRef` needs a branch and a map of its own.
void ExternalMemberRegistry::put(std::string_view key, FactoryRef factory) {
  std::visit(
      [&](auto* f) {
        using F = std::remove_cv_t<std::remove_pointer_t<decltype(f)>>;
        if constexpr (std::is_same_v<F, ExternalPropertyNode::Factory>) putInto(properties_, key, f);
        else if constexpr (std::is_same_v<F, ExternalMethod0Node::Factory>) putInto(functions0_, key, f);
        else if constexpr (std::is_same_v<F, ExternalMethod1Node::Factory>) putInto(functions1_, key, f);
        else if constexpr (std::is_same_v<F, ExternalMethod2Node::Factory>) putInto(functions2_, key, f);
        else if constexpr (std::is_same_v<F, ExternalMethod3Node::Factory>) putInto(functions3_, key, f);
        else if constexpr (std::is_same_v<F, ExternalMethod4Node::Factory>) putInto(functions4_, key, f);
        else putInto(functions5_, key, f);
      },
      factory);
}

// The lookup comes before the receiver node is made, so a missing member throws without creating
// any node.
ExpressionNode* ExternalMemberRegistry::getPropertyBody(const std::string& qualifiedName,
                                                        const SourceSection& headerSection) const {
  return find(properties_, qualifiedName, headerSection)->create(receiver());
}

// The parameter count is part of the lookup: a method registered with one parameter is not found
// when asked for with two, even under the same name. For two parameters the node gets the receiver
// and reads of slots 0 and 1.
ExpressionNode* ExternalMemberRegistry::getFunctionBody(const std::string& qualifiedName,
                                                        const SourceSection& headerSection,
                                                        int32_t parameterCount) const {
  switch (parameterCount) {
    case 0:
      return find(functions0_, qualifiedName, headerSection)->create(receiver());
    case 1:
      return find(functions1_, qualifiedName, headerSection)->create(receiver(), argument(1));
    case 2:
      return find(functions2_, qualifiedName, headerSection)->create(receiver(), argument(1), argument(2));
    case 3:
      return find(functions3_, qualifiedName, headerSection)
          ->create(receiver(), argument(1), argument(2), argument(3));
    case 4:
      return find(functions4_, qualifiedName, headerSection)
          ->create(receiver(), argument(1), argument(2), argument(3), argument(4));
    case 5:
      return find(functions5_, qualifiedName, headerSection)
          ->create(receiver(), argument(1), argument(2), argument(3), argument(4), argument(5));
    default:
      throw std::logic_error("External methods with more than 5 parameters are not currently supported.");
  }
}

// Builds the exception and leaves throwing to the caller.
runtime::VmException ExternalMemberRegistry::cannotFindMemberImpl(const std::string& qualifiedName,
                                                                  const SourceSection& section) {
  return runtime::VmExceptionBuilder()
      .bug("Cannot find implementation of external member `" + qualifiedName + "`.")
      .withSourceSection(section)
      .withMemberName(qualifiedName)
      .build();
}

runtime::VmException ExternalMemberRegistry::duplicateRegistration(const std::string& qualifiedName) {
  return runtime::VmExceptionBuilder()
      .bug("Duplicate registration of external member `" + qualifiedName + "`.")
      .build();
}

// Copies the keys into strings, so the result may outlive the registry. The order is that of a
// hash map; sort it before comparing or printing. Pending rows are included.
std::vector<std::string> ExternalMemberRegistry::keys(MemberKind kind) const {
  std::vector<std::string> out;
  auto collect = [&](const auto& map) {
    for (const auto& [k, v] : map) out.emplace_back(k);
  };
  switch (kind) {
    case kProperty: collect(properties_); break;
    case kMethod0: collect(functions0_); break;
    case kMethod1: collect(functions1_); break;
    case kMethod2: collect(functions2_); break;
    case kMethod3: collect(functions3_); break;
    case kMethod4: collect(functions4_); break;
    case kMethod5: collect(functions5_); break;
  }
  return out;
}

bool ExternalMemberRegistry::contains(MemberKind kind, const std::string& key) const {
  switch (kind) {
    case kProperty: return properties_.count(std::string_view(key)) != 0;
    case kMethod0: return functions0_.count(std::string_view(key)) != 0;
    case kMethod1: return functions1_.count(std::string_view(key)) != 0;
    case kMethod2: return functions2_.count(std::string_view(key)) != 0;
    case kMethod3: return functions3_.count(std::string_view(key)) != 0;
    case kMethod4: return functions4_.count(std::string_view(key)) != 0;
    case kMethod5: return functions5_.count(std::string_view(key)) != 0;
  }
  return false;
}

const EmptyMemberRegistry& EmptyMemberRegistry::instance() {
  static const EmptyMemberRegistry empty;
  return empty;
}

namespace {

using Maker = std::shared_ptr<const ExternalMemberRegistry> (*)();
// Gives every registry class the same function signature, so the table can hold plain pointers and
// no registry is built until its maker is called.
template <class R>
std::shared_ptr<const ExternalMemberRegistry> make() {
  return std::make_shared<const R>();
}
struct Entry {
  std::string_view name;
  Maker maker;
};
// Names are compared exactly, including case. The position of an entry also selects its slot in
// `sharedByName`, and `moduleNames` returns the names in this order.
constexpr Entry kRegistries[] = {
    {"base", &make<BaseMemberRegistry>},
    {"math", &make<MathMemberRegistry>},
    {"reflect", &make<ReflectMemberRegistry>},
    {"ref", &make<RefMemberRegistry>},
    {"json", &make<JsonMemberRegistry>},
    {"jsonnet", &make<JsonnetMemberRegistry>},
    {"xml", &make<XmlMemberRegistry>},
    {"yaml", &make<YamlMemberRegistry>},
    {"protobuf", &make<ProtobufMemberRegistry>},
    {"vylbinary", &make<VylbinaryMemberRegistry>},
    {"test", &make<TestMemberRegistry>},
    {"platform", &make<PlatformMemberRegistry>},
    {"release", &make<ReleaseMemberRegistry>},
    {"analyze", &make<AnalyzeMemberRegistry>},
    {"Benchmark", &make<BenchmarkMemberRegistry>},
    {"EvaluatorSettings", &make<EvaluatorSettingsMemberRegistry>},
};

// The deleter does nothing because the object is a static one, which the shared pointer must not
// delete.
std::shared_ptr<const ExternalMemberRegistry> emptyRegistry() {
  return std::shared_ptr<const ExternalMemberRegistry>(&EmptyMemberRegistry::instance(),
                                                       [](const ExternalMemberRegistry*) {});
}

}  // namespace

std::shared_ptr<const ExternalMemberRegistry> MemberRegistryFactory::get(const module::ModuleKey& key) {
  // Compares the exact dynamic type, so a key of a class derived from `StandardLibrary` would get
  // the empty registry too.
  if (typeid(key) != typeid(module::ModuleKeys::StandardLibrary)) return emptyRegistry();
  // For `vyl:math` the scheme-specific part is `math`, the form used in the table.
  return getByName(key.getUri().rawSchemeSpecificPart());
}

// Each call with a known name builds the whole registry again; `sharedByName` avoids that when the
// registry is only read.
std::shared_ptr<const ExternalMemberRegistry> MemberRegistryFactory::getByName(std::string_view name) {
  for (const Entry& e : kRegistries)
    if (e.name == name) return e.maker();
  return emptyRegistry();
}

const ExternalMemberRegistry& MemberRegistryFactory::sharedByName(std::string_view name) {
  // Each module's registry is made when a build first asks for it: a run that loads only
  // `vyl:base` makes only that table.
  static std::once_flag made[std::size(kRegistries)];
  static std::shared_ptr<const ExternalMemberRegistry> shared[std::size(kRegistries)];
  for (size_t i = 0; i < std::size(kRegistries); ++i) {
    if (kRegistries[i].name != name) continue;
    // Concurrent callers wait until the first has stored the registry, so the read below needs no
    // lock. If the maker throws, the flag stays unset and the next call tries again.
    std::call_once(made[i], [i] { shared[i] = kRegistries[i].maker(); });
    // The slot is not reassigned after this, so the reference stays valid while the static array
    // exists.
    return *shared[i];
  }
  return EmptyMemberRegistry::instance();
}

// The list is built once, on the first call. Its views refer to string literals in the table, so
// they stay valid.
const std::vector<std::string_view>& MemberRegistryFactory::moduleNames() {
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const Entry& e : kRegistries) out.push_back(e.name);
    return out;
  }();
  return names;
}

}  // namespace vyl::core::stdlib::registry
