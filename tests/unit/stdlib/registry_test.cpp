// The member registries: every external member of the 23 standard modules is bound and every
// binding is declared, the registry mechanics and their errors.
#include <gtest/gtest.h>

#include <set>

#include "../builder/eval_fixture.h"
#include "core/module/module_keys.h"
#include "core/stdlib/registry/external_member_registry.h"
#include "core/stdlib/stdlib_sources.h"
#include "external_scanner.h"

namespace vyl::core::stdlibtest {
namespace {

using namespace vyl::core::runtime;
using stdlib::registry::MemberKind;
using stdlib::registry::MemberRegistryFactory;

// Turns the scanner's kind text into a registry kind. Text other than "property" must be a
// parameter count, and the cast relies on the method kinds having that count as their numeric
// value, so "2" becomes `kMethod2`. `std::stoi` throws on text that is not a number.
MemberKind kindOf(const std::string& kind) {
  return kind == "property" ? stdlib::registry::kProperty : static_cast<MemberKind>(std::stoi(kind));
}

// Each module is built in a context of its own: a module whose external member has no
// registration, or whose construct is not built, fails to load.
TEST(MemberRegistries, EveryStandardModuleLoadsInAFreshContext) {
  for (std::string_view name : stdlib::stdlibModuleNames()) {
    contexttest::EvaluationContext loader;
    // A module that fails to load is recorded with `ADD_FAILURE`, which does not leave the loop,
    // so one run reports the other broken modules as well.
    try {
      VmTyped* module = loader.load("vyl:" + std::string(name));
      EXPECT_TRUE(module->isModuleObject()) << name;
    } catch (const VmException& e) {
      ADD_FAILURE() << "vyl:" << name << ": " << buildertest::messageOf(e);
    }
  }
}

// Both ways: every declaration has a registration of its kind, and every registration a
// declaration.
TEST(MemberRegistries, RegistrationsMatchDeclarations) {
  // Maps a module name to pairs of key and kind. The kind belongs in the pair because one name may
  // be declared twice, as `IntSeq.step` is, once as a property and once as a method.
  std::map<std::string, std::set<std::pair<std::string, int>>> declared;
  for (const auto& e : ::vyl::stdlibtest::scanAllSources()) {
    // Cuts the module name out of the key by skipping the four characters of `vyl.` and stopping
    // at `#`. For `vyl.base#IntSeq.step` the `#` is at index 8, so 8 - 4 = 4 characters are taken:
    // "base".
    std::string module = e.qualifiedName.substr(4, e.qualifiedName.find('#') - 4);
    declared[module].insert({e.qualifiedName, kindOf(e.kind)});
  }
  std::set<std::string> withRegistry;
  for (std::string_view name : MemberRegistryFactory::moduleNames()) {
    withRegistry.insert(std::string(name));
    auto registry = MemberRegistryFactory::getByName(name);
    std::set<std::pair<std::string, int>> registered;
    // Walks the kinds by number, so it depends on them being consecutive from `kProperty` to
    // `kMethod5`. A kind added after `kMethod5` would not be compared until this bound moves.
    for (int kind = stdlib::registry::kProperty; kind <= stdlib::registry::kMethod5; ++kind)
      for (const std::string& key : registry->keys(static_cast<MemberKind>(kind))) registered.insert({key, kind});
    // Comparing whole sets catches both a missing and a surplus registration. For a module that
    // declares nothing, `operator[]` supplies an empty set, so its registry must be empty too.
    EXPECT_EQ(registered, declared[std::string(name)]) << name;
  }
  // The loop above visits only modules that have a registry. This one finds modules that declare
  // external members but are absent from `moduleNames()`.
  for (const auto& [module, members] : declared)
    EXPECT_TRUE(withRegistry.count(module)) << "vyl:" << module << " declares externals but has no registry";
}

// Every external member is bound to its implementation: none is left on the not-built node.
TEST(MemberRegistries, NoMemberIsLeftNotBuilt) {
  for (std::string_view name : MemberRegistryFactory::moduleNames()) {
    auto registry = MemberRegistryFactory::getByName(name);
    EXPECT_TRUE(registry->pendingKeys().empty()) << "vyl:" << name << " has members not built: "
                                                 << ::testing::PrintToString(registry->pendingKeys());
  }
}

// A lookup matches name and kind together. `IntSeq.step` is found as a property and as a
// one-parameter method, while `math#min` is found with two parameters but not with one. For the
// two largest method kinds the complete key lists are compared, so a further member of either kind
// needs a change here.
TEST(MemberRegistries, KeysLiveInTheMapOfTheirKind) {
  auto base = MemberRegistryFactory::getByName("base");
  EXPECT_TRUE(base->contains(stdlib::registry::kProperty, "vyl.base#IntSeq.step"));
  EXPECT_TRUE(base->contains(stdlib::registry::kMethod1, "vyl.base#IntSeq.step"));
  EXPECT_TRUE(base->contains(stdlib::registry::kMethod0, "vyl.base#Any.getClass"));
  EXPECT_FALSE(base->contains(stdlib::registry::kProperty, "vyl.base#Any.getClass"));
  EXPECT_TRUE(base->contains(stdlib::registry::kProperty, "vyl.base#Class.simpleName"));
  EXPECT_FALSE(base->contains(stdlib::registry::kMethod0, "vyl.base#Bytes.length"));
  EXPECT_EQ(base->keys(stdlib::registry::kMethod4), std::vector<std::string>{"vyl.base#Function4.apply"});
  EXPECT_EQ(base->keys(stdlib::registry::kMethod5), std::vector<std::string>{"vyl.base#Function5.apply"});
  auto math = MemberRegistryFactory::getByName("math");
  EXPECT_TRUE(math->contains(stdlib::registry::kMethod2, "vyl.math#min"));
  EXPECT_FALSE(math->contains(stdlib::registry::kMethod1, "vyl.math#min"));
}

class RegistryErrors : public buildertest::EvalTest {};

TEST_F(RegistryErrors, MissingAndMisfiledMembersFailWithTheInternalError) {
  auto math = MemberRegistryFactory::getByName("math");
  SourceSection header = SourceSection::unavailable();
  try {
    // `min` is registered under `kMethod2`, so asking with one parameter searches another map and
    // finds nothing. The error reads the same as for a name that does not exist.
    math->getFunctionBody("vyl.math#min", header, 1);
    FAIL() << "a two-parameter member looked up with one parameter";
  } catch (const VmException& e) {
    // The failure is marked as an internal bug because it points to a mismatch between declaration
    // and registration, not to a mistake in the user's program.
    EXPECT_TRUE(e.isBug());
    EXPECT_EQ(e.message(), "Cannot find implementation of external member `vyl.math#min`.");
    EXPECT_EQ(e.memberName(), "vyl.math#min");
  }
  try {
    stdlib::registry::EmptyMemberRegistry::instance().getPropertyBody("vyl.semver#x", header);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "Cannot find implementation of external member `vyl.semver#x`.");
  }
  try {
    // Six parameters exceed the highest method kind, so the count itself is reported, as a
    // `std::logic_error` and not as a `VmException` about a missing member.
    math->getFunctionBody("vyl.math#six", header, 6);
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "External methods with more than 5 parameters are not currently supported.");
  }
}

TEST(MemberRegistries, DuplicateRegistrationIsRefusedWithinOneMapOnly) {
  using stdlib::registry::pending;
  // The same name under two kinds goes into two maps and does not clash. Bindings carry the name
  // without its module; the registry puts its own name in front, so `C.f` in `vyl.x` is reported
  // as `vyl.x#C.f`.
  const stdlib::registry::MemberBinding twoKinds[] = {pending(stdlib::registry::kProperty, "C.step"),
                                                      pending(stdlib::registry::kMethod1, "C.step")};
  EXPECT_NO_THROW(stdlib::registry::ExternalMemberRegistry("vyl.x", twoKinds));
  const stdlib::registry::MemberBinding twice[] = {pending(stdlib::registry::kMethod1, "C.f"),
                                                   pending(stdlib::registry::kMethod1, "C.f")};
  try {
    // The constructor itself detects the duplicate, so `FAIL` is reached only if both bindings
    // were accepted.
    stdlib::registry::ExternalMemberRegistry registry("vyl.x", twice);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isBug());
    EXPECT_EQ(e.message(), "Duplicate registration of external member `vyl.x#C.f`.");
  }
}

TEST(MemberRegistries, TheFactoryChoosesByTheExactNameOfAStandardLibraryKey) {
  auto stdKey = [](const char* uri) { return module::ModuleKeys::StandardLibrary(util::Uri::parse(uri)); };
  // Both registries stay alive until the end of the test, so different addresses really mean
  // different objects and not reused memory.
  auto a = MemberRegistryFactory::get(stdKey("vyl:math"));
  auto b = MemberRegistryFactory::get(stdKey("vyl:math"));
  EXPECT_NE(a.get(), b.get());  // a new registry per call
  EXPECT_EQ(a->keys(stdlib::registry::kProperty).size(), b->keys(stdlib::registry::kProperty).size());
  // `semver` gets the shared empty registry, compared by address. So does `vyl:Math`, because
  // names are matched with their case.
  EXPECT_EQ(MemberRegistryFactory::get(stdKey("vyl:semver")).get(), &stdlib::registry::EmptyMemberRegistry::instance());
  EXPECT_EQ(MemberRegistryFactory::get(stdKey("vyl:Math")).get(), &stdlib::registry::EmptyMemberRegistry::instance());
  // The file is called `base.vyl`, yet its key is not a standard library key, so the name does not
  // give it the members of `base`.
  module::ModuleKeys::File file(util::Uri::parse("file:///tmp/base.vyl"));
  EXPECT_EQ(MemberRegistryFactory::get(file).get(), &stdlib::registry::EmptyMemberRegistry::instance());
}

}  // namespace
}  // namespace vyl::core::stdlibtest
