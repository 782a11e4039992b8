// The registry class of each of the sixteen standard modules that declare `external` members.
#pragma once

#include "core/stdlib/registry/external_member_registry.h"

namespace vyl::core::stdlib::registry {

// The rows of each module's table (one table per module, in its own source file).
std::span<const MemberBinding> baseMemberBindings();
// Each declaration here pairs with one VYL_MEMBER_REGISTRY line below, and it has to come first
// because the generated constructor calls the function by name. A new module needs three parts:
// this declaration, a function that returns its table, and a macro line with the module's name.
std::span<const MemberBinding> mathMemberBindings();
std::span<const MemberBinding> reflectMemberBindings();
std::span<const MemberBinding> refMemberBindings();
std::span<const MemberBinding> jsonMemberBindings();
std::span<const MemberBinding> jsonnetMemberBindings();
std::span<const MemberBinding> xmlMemberBindings();
std::span<const MemberBinding> yamlMemberBindings();
std::span<const MemberBinding> protobufMemberBindings();
std::span<const MemberBinding> vylbinaryMemberBindings();
std::span<const MemberBinding> testMemberBindings();
std::span<const MemberBinding> platformMemberBindings();
std::span<const MemberBinding> releaseMemberBindings();
std::span<const MemberBinding> analyzeMemberBindings();
std::span<const MemberBinding> benchmarkMemberBindings();
std::span<const MemberBinding> evaluatorSettingsMemberBindings();

// Each use defines a final class whose default constructor calls `rows()` and hands the resulting
// span, with the module name, to ExternalMemberRegistry. The class adds no state of its own. A
// span doesn't own its rows, so the table behind it must outlive the registry; a table local to
// the function without `static` would leave it dangling.
#define VYL_MEMBER_REGISTRY(Class, moduleName, rows)                   \
  class Class final : public ExternalMemberRegistry {                  \
   public:                                                             \
    Class() : ExternalMemberRegistry(moduleName, rows()) {}            \
  };
// The names are written with a dot, as in the keys of the entry point tables: "vyl.json" here goes
// with "vyl.json#Parser.parse" there. Case counts too: the last two modules are spelled with
// capitals, "vyl.Benchmark" and "vyl.EvaluatorSettings".
VYL_MEMBER_REGISTRY(BaseMemberRegistry, "vyl.base", baseMemberBindings)
VYL_MEMBER_REGISTRY(MathMemberRegistry, "vyl.math", mathMemberBindings)
VYL_MEMBER_REGISTRY(ReflectMemberRegistry, "vyl.reflect", reflectMemberBindings)
VYL_MEMBER_REGISTRY(RefMemberRegistry, "vyl.ref", refMemberBindings)
VYL_MEMBER_REGISTRY(JsonMemberRegistry, "vyl.json", jsonMemberBindings)
VYL_MEMBER_REGISTRY(JsonnetMemberRegistry, "vyl.jsonnet", jsonnetMemberBindings)
VYL_MEMBER_REGISTRY(XmlMemberRegistry, "vyl.xml", xmlMemberBindings)
VYL_MEMBER_REGISTRY(YamlMemberRegistry, "vyl.yaml", yamlMemberBindings)
VYL_MEMBER_REGISTRY(ProtobufMemberRegistry, "vyl.protobuf", protobufMemberBindings)
VYL_MEMBER_REGISTRY(VylbinaryMemberRegistry, "vyl.vylbinary", vylbinaryMemberBindings)
VYL_MEMBER_REGISTRY(TestMemberRegistry, "vyl.test", testMemberBindings)
VYL_MEMBER_REGISTRY(PlatformMemberRegistry, "vyl.platform", platformMemberBindings)
VYL_MEMBER_REGISTRY(ReleaseMemberRegistry, "vyl.release", releaseMemberBindings)
VYL_MEMBER_REGISTRY(AnalyzeMemberRegistry, "vyl.analyze", analyzeMemberBindings)
VYL_MEMBER_REGISTRY(BenchmarkMemberRegistry, "vyl.Benchmark", benchmarkMemberBindings)
VYL_MEMBER_REGISTRY(EvaluatorSettingsMemberRegistry, "vyl.EvaluatorSettings", evaluatorSettingsMemberBindings)
#undef VYL_MEMBER_REGISTRY

}  // namespace vyl::core::stdlib::registry
