// The registrations of the fifteen standard modules other than `vyl:base` that declare
// `external` members, one table per module.
#include "core/stdlib/analyze/analyze_nodes.h"
#include "core/stdlib/benchmark/benchmark_nodes.h"
#include "core/stdlib/evaluatorsettings/evaluator_settings_nodes.h"
#include "core/stdlib/math/math_nodes.h"
#include "core/stdlib/platform/platform_nodes.h"
#include "core/stdlib/ref/ref_nodes.h"
#include "core/stdlib/reflect/reflect_nodes.h"
#include "core/stdlib/release/release_nodes.h"
#include "core/stdlib/renderer_member_nodes.h"
#include "core/stdlib/registry/member_registries.h"
#include "core/stdlib/test/test_nodes.h"

namespace vyl::core::stdlib::registry {

// Ties the names of `external` members to the node classes that carry them out, one static table
// per module. The registry classes of member_registries.h call these functions from their
// constructors and pass the returned span on with the module's name. A member of the module itself
// is registered under its bare name, a member of a class as the class name, a dot and the member
// name. Most tables give each member a node class of its own. The renderer and parser tables
// instead bind shared node classes, which pick their native function by the member's qualified
// name when first run.
std::span<const MemberBinding> mathMemberBindings() {
  // Static storage is what makes returning a span valid: the rows are built on the first call and
  // stay in place afterwards. The same holds for the tables of the other modules below.
  static const MemberBinding rows[] = {
      // the module itself
      bind<math::MathNodes::minInt>("minInt"),
      bind<math::MathNodes::minInt8>("minInt8"),
      bind<math::MathNodes::minInt16>("minInt16"),
      bind<math::MathNodes::minInt32>("minInt32"),
      bind<math::MathNodes::maxInt>("maxInt"),
      bind<math::MathNodes::maxInt8>("maxInt8"),
      bind<math::MathNodes::maxInt16>("maxInt16"),
      bind<math::MathNodes::maxInt32>("maxInt32"),
      bind<math::MathNodes::maxUInt>("maxUInt"),
      bind<math::MathNodes::maxUInt8>("maxUInt8"),
      bind<math::MathNodes::maxUInt16>("maxUInt16"),
      bind<math::MathNodes::maxUInt32>("maxUInt32"),
      bind<math::MathNodes::minFiniteFloat>("minFiniteFloat"),
      bind<math::MathNodes::maxFiniteFloat>("maxFiniteFloat"),
      bind<math::MathNodes::minPositiveFloat>("minPositiveFloat"),
      bind<math::MathNodes::e>("e"),
      bind<math::MathNodes::pi>("pi"),
      bind<math::MathNodes::exp>("exp"),
      bind<math::MathNodes::sqrt>("sqrt"),
      bind<math::MathNodes::cbrt>("cbrt"),
      bind<math::MathNodes::log>("log"),
      bind<math::MathNodes::log2>("log2"),
      bind<math::MathNodes::log10>("log10"),
      bind<math::MathNodes::sin>("sin"),
      bind<math::MathNodes::cos>("cos"),
      bind<math::MathNodes::tan>("tan"),
      bind<math::MathNodes::asin>("asin"),
      bind<math::MathNodes::acos>("acos"),
      bind<math::MathNodes::atan>("atan"),
      bind<math::MathNodes::isPowerOfTwo>("isPowerOfTwo"),
      bind<math::MathNodes::atan2>("atan2"),
      bind<math::MathNodes::gcd>("gcd"),
      bind<math::MathNodes::lcm>("lcm"),
      bind<math::MathNodes::min>("min"),
      bind<math::MathNodes::max>("max"),
  };
  // The array converts to a span that takes its length from the array type, so a row can be added
  // without updating a count.
  return rows;
}

// The bare names and the dotted ones live side by side here: "Class" is a member of the module,
// while "Class.isSubclassOf" is a member of the class called Class. The C++ side splits them the
// same way, into ReflectNodes and one holder per class.
std::span<const MemberBinding> reflectMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<reflect::ReflectNodes::moduleType>("moduleType"),
      bind<reflect::ReflectNodes::unknownType>("unknownType"),
      bind<reflect::ReflectNodes::nothingType>("nothingType"),
      bind<reflect::ReflectNodes::Module>("Module"),
      bind<reflect::ReflectNodes::moduleOf>("moduleOf"),
      bind<reflect::ReflectNodes::Class>("Class"),
      bind<reflect::ReflectNodes::TypeAlias>("TypeAlias"),
      bind<reflect::ReflectNodes::DeclaredType>("DeclaredType"),
      bind<reflect::ReflectNodes::FunctionType>("FunctionType"),
      bind<reflect::ReflectNodes::StringLiteralType>("StringLiteralType"),
      bind<reflect::ReflectNodes::UnionType>("UnionType"),
      bind<reflect::ReflectNodes::TypeVariable>("TypeVariable"),
      // Class
      bind<reflect::ClassNodes::isSubclassOf>("Class.isSubclassOf"),
      // Type
      bind<reflect::TypeNodes::nullable>("Type.nullable"),
      // DeclaredType
      bind<reflect::DeclaredTypeNodes::withTypeArgument>("DeclaredType.withTypeArgument"),
      bind<reflect::DeclaredTypeNodes::withTypeArguments>("DeclaredType.withTypeArguments"),
  };
  return rows;
}

// "Reference" alone is the module's own member and comes from RefNodes; the three dotted names
// belong to the class and come from ReferenceNodes.
std::span<const MemberBinding> refMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<ref::RefNodes::Reference>("Reference"),
      // Reference
      bind<ref::ReferenceNodes::getDomain>("Reference.getDomain"),
      bind<ref::ReferenceNodes::getData>("Reference.getData"),
      bind<ref::ReferenceNodes::getPath>("Reference.getPath"),
  };
  return rows;
}

// The row only says that the member is a parser. Which parser runs is settled by the key
// "vyl.json#Parser.parse" in the parser entry point table, so a row added here also needs an entry
// there, or its first call raises the not-implemented error. The JSON renderer isn't listed
// because its entry points are keyed under "vyl.base".
std::span<const MemberBinding> jsonMemberBindings() {
  static const MemberBinding rows[] = {
      // Parser
      bind<ParserMemberNode>("Parser.parse"),
  };
  return rows;
}

// Both rows bind the same node class and differ only in name. That name is what leads one node to
// "vyl.jsonnet#Renderer.renderDocument" and the other to "vyl.jsonnet#Renderer.renderValue", so a
// misspelled row still compiles and fails only when called.
std::span<const MemberBinding> jsonnetMemberBindings() {
  static const MemberBinding rows[] = {
      // Renderer
      bind<RendererMemberNode>("Renderer.renderDocument"),
      bind<RendererMemberNode>("Renderer.renderValue"),
  };
  return rows;
}

// These row names equal those of the jsonnet table. They don't clash, because each module has its
// own table and the entry point keys begin with the module name.
std::span<const MemberBinding> xmlMemberBindings() {
  static const MemberBinding rows[] = {
      // Renderer
      bind<RendererMemberNode>("Renderer.renderDocument"),
      bind<RendererMemberNode>("Renderer.renderValue"),
  };
  return rows;
}

// Only the parser is registered here; the entry points of YamlRenderer are keyed under "vyl.base".
std::span<const MemberBinding> yamlMemberBindings() {
  static const MemberBinding rows[] = {
      // Parser
      bind<ParserMemberNode>("Parser.parse"),
      bind<ParserMemberNode>("Parser.parseAll"),
  };
  return rows;
}

// This is the one renderer table with a third member, `renderType`. Its entry point is the C++
// function `renderTypeMember`, so the two names differ.
std::span<const MemberBinding> protobufMemberBindings() {
  static const MemberBinding rows[] = {
      // Renderer
      bind<RendererMemberNode>("Renderer.renderDocument"),
      bind<RendererMemberNode>("Renderer.renderValue"),
      bind<RendererMemberNode>("Renderer.renderType"),
  };
  return rows;
}

// The node class is the one that text renderers use. The output becomes Bytes rather than a String
// because the entry points of this module are marked RenderResult::Bytes.
std::span<const MemberBinding> vylbinaryMemberBindings() {
  static const MemberBinding rows[] = {
      // Renderer
      bind<RendererMemberNode>("Renderer.renderDocument"),
      bind<RendererMemberNode>("Renderer.renderValue"),
  };
  return rows;
}

// `catch` is a C++ keyword, so the node class has to be called catchMethod; the string in the row
// is the name that counts for the registry.
std::span<const MemberBinding> testMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<test::TestNodes::catchMethod>("catch"),
      bind<test::TestNodes::catchOrNull>("catchOrNull"),
  };
  return rows;
}

std::span<const MemberBinding> platformMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<platform::PlatformNodes::current>("current"),
  };
  return rows;
}

// The platform table has a "current" as well. Each is bound to the node class of its own module,
// and this one makes the `Release` object.
std::span<const MemberBinding> releaseMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<release::ReleaseNodes::current>("current"),
  };
  return rows;
}

std::span<const MemberBinding> analyzeMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<analyze::AnalyzeNodes::importGraph>("importGraph"),
  };
  return rows;
}

// Three classes each have a `run`, so the class prefix is what keeps the rows of this table apart.
std::span<const MemberBinding> benchmarkMemberBindings() {
  static const MemberBinding rows[] = {
      // Microbenchmark
      bind<benchmark::MicrobenchmarkNodes::run>("Microbenchmark.run"),
      // OutputBenchmark
      bind<benchmark::OutputBenchmarkNodes::run>("OutputBenchmark.run"),
      // ParserBenchmark
      bind<benchmark::ParserBenchmarkNodes::run>("ParserBenchmark.run"),
  };
  return rows;
}

// The row is a bare name, since `resolvePath` belongs to the module and not to a class in it.
std::span<const MemberBinding> evaluatorSettingsMemberBindings() {
  static const MemberBinding rows[] = {
      // the module itself
      bind<evaluatorsettings::EvaluatorSettingsNodes::resolvePath>("resolvePath"),
  };
  return rows;
}

}  // namespace vyl::core::stdlib::registry
