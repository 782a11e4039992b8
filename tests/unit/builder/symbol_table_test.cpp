// The symbol table: what names resolve to through nested scopes, levels, const depth and the
// qualified names of members.
#include "core/ast/builder/symbol_table.h"

#include <gtest/gtest.h>

#include "core/ast/member/vm_modifier.h"

namespace vyl::core::ast::builder {
namespace {

using member::VmModifier;
using Scope = SymbolTable::Scope;

const Identifier* prop(const char16_t* name, bool local = false) { return Identifier::property(name, local); }
const Identifier* meth(const char16_t* name, bool local = false) { return Identifier::method(name, local); }

// Adds one slot per name, in order, so a fresh builder numbers them from 0: `{x, y}` gives slots 0
// and 1, and a slot added later to the same builder gets 2.
std::vector<FrameSlotVariable> params(FrameDescriptorBuilder& b, std::initializer_list<const char16_t*> names) {
  std::vector<FrameSlotVariable> result;
  for (auto n : names) result.push_back(b.addSlot(prop(n)));
  return result;
}

class SymbolTableTest : public ::testing::Test {
 protected:
  // A module named `foo` that neither amends another nor is the base module; tests that need
  // either flag build their own table.
  SymbolTable table{nullptr, "foo", false, false};
  // Looks up from whatever scope is current at the call, so it must be called inside the callback
  // of the scope under test.
  std::string resolve(const char16_t* name) { return table.currentScope().resolveVariable(name).toString(); }
  std::string resolveMethod(const char16_t* name) { return table.currentScope().resolveMethod(name).toString(); }
};

TEST_F(SymbolTableTest, ModulePropertiesAndObjectLevels) {
  table.currentScope().addProperty(prop(u"p"), 0);
  table.currentScope().addProperty(prop(u"q"), 0);
  EXPECT_EQ(resolve(u"q"), "LexicalProperty[isModuleScope=true, modifiers=0, levelsUp=0]");
  // Entering the property adds no level, but the object body does: from inside it `a` is 0 levels
  // up and the module's `q` is 1.
  table.enterProperty(prop(u"p"), ConstLevel::NONE, [&](Scope&) {
    table.enterObjectScope({}, [&](Scope& object) {
      object.addProperty(prop(u"a"), 0);
      EXPECT_EQ(resolve(u"a"), "LexicalProperty[isModuleScope=false, modifiers=0, levelsUp=0]");
      EXPECT_EQ(resolve(u"q"), "LexicalProperty[isModuleScope=true, modifiers=0, levelsUp=1]");
      return 0;
    });
    return 0;
  });
}

TEST_F(SymbolTableTest, NamesFoundNowhereGoThroughThisOrTheBaseModule) {
  // With no declaration in scope, the name decides: one that the base module has goes there,
  // another goes to `this`.
  EXPECT_EQ(resolve(u"nothingHere"), "ImplicitThisProperty[]");
  EXPECT_EQ(resolve(u"Int"), "ImplicitBaseProperty[]");
  EXPECT_EQ(resolveMethod(u"Pair"), "ImplicitBaseMethod[]");
  EXPECT_EQ(resolveMethod(u"frobnicate"), "ImplicitThisMethod[]");
  table.currentScope().addProperty(prop(u"Int"), 0);  // a declaration shadows the base module
  EXPECT_EQ(resolve(u"Int"), "LexicalProperty[isModuleScope=true, modifiers=0, levelsUp=0]");

  // In the base module itself there is no implicit step to the base module, so an undeclared `Int`
  // falls through to `this`.
  SymbolTable base(nullptr, "vyl.base", false, true);
  EXPECT_EQ(base.currentScope().resolveVariable(u"Int").toString(), "ImplicitThisProperty[]");
}

TEST_F(SymbolTableTest, ParametersBindingsAndShadowing) {
  table.enterClass(prop(u"C"), 0, {}, [&](Scope& cls) {
    cls.addProperty(prop(u"x"), 0);
    auto builder = std::make_shared<FrameDescriptorBuilder>();
    auto ps = params(*builder, {u"x", u"y"});
    table.enterMethod(meth(u"m"), ConstLevel::MODULE, ps, builder, {}, [&](Scope& m) {
      EXPECT_EQ(resolve(u"x"), "Parameter[slot=0, levelsUp=0]");  // the parameter shadows the property
      // The method's scope hands out slots from the builder that already holds the parameters `x`
      // (0) and `y` (1), so the binding gets 2. That number tells the two `y` apart: slot 1 would
      // mean the parameter was found.
      auto binding = m.frameDescriptorBuilder().addSlot(prop(u"y"));
      table.enterLetExpression(binding, [&](Scope&) {
        EXPECT_EQ(resolve(u"y"), "ForGeneratorVariableOrLetBinding[slot=2, levelsUp=0, needsFrameSkip=false]");
        // The lambda has a frame of its own: `z` starts again at slot 0, while names of the method
        // keep their slots and are found one level up.
        auto lambdaBuilder = std::make_shared<FrameDescriptorBuilder>();
        table.enterLambda(params(*lambdaBuilder, {u"z"}), lambdaBuilder, [&](Scope&) {
          EXPECT_EQ(resolve(u"z"), "Parameter[slot=0, levelsUp=0]");
          EXPECT_EQ(resolve(u"y"), "ForGeneratorVariableOrLetBinding[slot=2, levelsUp=1, needsFrameSkip=false]");
          EXPECT_EQ(resolve(u"x"), "Parameter[slot=0, levelsUp=1]");
          return 0;
        });
        return 0;
      });
      return 0;
    });
    return 0;
  });
}

TEST_F(SymbolTableTest, UnderscoreNeverResolvesToBindingsOrObjectMembers) {
  auto binding = table.currentScope().frameDescriptorBuilder().addSlot(Identifier::UNDERSCORE);
  // The variable is rebuilt with the name `_` over a real slot, so the binding exists and it is
  // the name that keeps it from being found.
  table.enterLetExpression(FrameSlotVariable{"_", binding.slot}, [&](Scope&) {
    EXPECT_EQ(resolve(u"_"), "ImplicitThisProperty[]");
    return 0;
  });
  table.enterObjectScope({}, [&](Scope& o) {
    o.addProperty(prop(u"_"), 0);
    EXPECT_EQ(resolve(u"_"), "ImplicitThisProperty[]");
    return 0;
  });
}

TEST_F(SymbolTableTest, ObjectBodyParametersCostALevel) {
  table.currentScope().addProperty(prop(u"q"), 0);
  table.enterProperty(prop(u"p"), ConstLevel::NONE, [&](Scope&) {
    auto builder = std::make_shared<FrameDescriptorBuilder>();
    // A body with parameters puts a scope for them around its members: `m` is at 0, `a` at 1 and
    // the module's `q` at 2, where a body without parameters would have `q` at 1.
    table.enterObjectScope(params(*builder, {u"a"}), [&](Scope& o) {
      o.addProperty(prop(u"m"), 0);
      EXPECT_EQ(resolve(u"m"), "LexicalProperty[isModuleScope=false, modifiers=0, levelsUp=0]");
      EXPECT_EQ(resolve(u"a"), "Parameter[slot=0, levelsUp=1]");
      EXPECT_EQ(resolve(u"q"), "LexicalProperty[isModuleScope=true, modifiers=0, levelsUp=2]");
      return 0;
    });
    return 0;
  });
}

TEST_F(SymbolTableTest, EagerExpressionsPassOverTheirObjectBody) {
  table.currentScope().addProperty(prop(u"q"), 0);
  table.enterProperty(prop(u"p"), ConstLevel::NONE, [&](Scope&) {
    auto v = table.currentScope().frameDescriptorBuilder().addSlot(prop(u"v"));
    table.enterObjectScope({}, [&](Scope& outer) {
      return table.enterForGenerator(std::nullopt, v, outer.sharedFrameDescriptorBuilder(), [&](Scope&) {
        return table.enterObjectScope({}, [&](Scope& inner) {
          inner.addProperty(prop(u"own"), 0);
          return table.enterEagerGenerator([&](Scope&) {
            // The iterable of a nested `for` does not see its body's members; the loop variable
            // beyond that body needs the frame walk.
            EXPECT_EQ(resolve(u"own"), "ImplicitThisProperty[]");
            EXPECT_EQ(resolve(u"v"), "ForGeneratorVariableOrLetBinding[slot=0, levelsUp=0, needsFrameSkip=true]");
            // Two object bodies enclose this point, but the inner one is passed over, so `q` is 1
            // level up and not 2.
            EXPECT_EQ(resolve(u"q"), "LexicalProperty[isModuleScope=true, modifiers=0, levelsUp=1]");
            return 0;
          });
        });
      });
    });
    return 0;
  });
}

TEST_F(SymbolTableTest, AnnotationOnAClassMemberSeesModuleMembersAtLevelZero) {
  table.currentScope().addProperty(prop(u"q"), 0);
  table.enterClass(prop(u"C"), 0, {}, [&](Scope&) {
    // The scope is opened inside `C`, yet the class adds no level to the lookup; counting it would
    // give levelsUp=1.
    return table.enterAnnotationScope(prop(u"x"), [&](Scope&) {
      EXPECT_EQ(resolve(u"q"), "LexicalProperty[isModuleScope=true, modifiers=0, levelsUp=0]");
      return 0;
    });
  });
}

TEST_F(SymbolTableTest, LocalAndRegularOfOneNameAreAmbiguous) {
  Scope& m = table.currentScope();
  // A local and a regular `a` in one scope leave neither one's modifiers on the entry but a mark
  // of its own. Two regular `b`s are no such conflict and keep modifiers 0.
  m.addProperty(prop(u"a", true), VmModifier::LOCAL);
  m.addProperty(prop(u"a"), 0);
  EXPECT_EQ(m.findProperty(u"a")->modifiers, SymbolTable::AMBIGUOUS_LOCALITY);
  m.addProperty(prop(u"b"), 0);
  m.addProperty(prop(u"b"), 0);
  EXPECT_EQ(m.findProperty(u"b")->modifiers, 0);
}

TEST_F(SymbolTableTest, MethodResolutionByScopeKind) {
  table.currentScope().addMethod(meth(u"f", true), VmModifier::LOCAL);
  // `f` is reported as being on a closed class because the module is marked closed here; class `C`
  // below is open and gives false. The modifiers=4 in the expected texts is VmModifier::LOCAL.
  table.currentScope().setClosed(true);
  EXPECT_EQ(resolveMethod(u"f"),
            "LexicalMethod[isObjectMethod=false, isOnClosedClass=true, isModuleScope=true, modifiers=4, levelsUp=0]");
  table.enterClass(prop(u"C"), VmModifier::OPEN, {}, [&](Scope& c) {
    c.addMethod(meth(u"g"), 0);
    EXPECT_EQ(resolveMethod(u"g"),
              "LexicalMethod[isObjectMethod=false, isOnClosedClass=false, isModuleScope=false, modifiers=0, levelsUp=0]");
    return table.enterObjectScope({}, [&](Scope& o) {
      o.addMethod(meth(u"h", true), VmModifier::LOCAL);
      EXPECT_EQ(resolveMethod(u"h"),
                "LexicalMethod[isObjectMethod=true, isOnClosedClass=false, isModuleScope=false, modifiers=4, levelsUp=0]");
      // The flags describe where the method was declared, not where the lookup starts: `g` seen
      // from the object is still no object method, just one level further up.
      EXPECT_EQ(resolveMethod(u"g"),
                "LexicalMethod[isObjectMethod=false, isOnClosedClass=false, isModuleScope=false, modifiers=0, levelsUp=1]");
      return 0;
    });
  });
}

TEST_F(SymbolTableTest, ConstDepthAndClassMemberScope) {
  // Depth starts at -1 and grows with an object body entered inside a const value: the value
  // itself is at -1, its first body at 0. So -1 alone does not tell const from non-const code.
  EXPECT_EQ(table.currentScope().getConstDepth(), -1);
  table.enterProperty(prop(u"p"), ConstLevel::ALL, [&](Scope& p) {
    EXPECT_EQ(p.getConstDepth(), -1);  // directly in the value of a const property
    table.enterObjectScope({}, [&](Scope& o) {
      EXPECT_EQ(o.getConstDepth(), 0);
      auto builder = std::make_shared<FrameDescriptorBuilder>();
      table.enterLambda({}, builder, [&](Scope& l) {
        EXPECT_EQ(l.getConstDepth(), 0);  // lambdas do not count
        return 0;
      });
      return 0;
    });
    return 0;
  });
  auto builder = std::make_shared<FrameDescriptorBuilder>();
  // Being a class member's scope does not carry over into an object body opened there. In the
  // amending module below, the scope of a local method is not a class member's to begin with.
  table.enterMethod(meth(u"m"), ConstLevel::NONE, {}, builder, {}, [&](Scope& m) {
    EXPECT_TRUE(m.isClassMemberScope());  // a method of a module that does not amend
    return table.enterObjectScope({}, [&](Scope& o) {
      EXPECT_FALSE(o.isClassMemberScope());
      return 0;
    });
  });
  SymbolTable amending(nullptr, "a", true, false);
  amending.enterMethod(meth(u"m", true), ConstLevel::NONE, {}, builder, {}, [&](Scope& m) {
    EXPECT_FALSE(m.isClassMemberScope());
    return 0;
  });
}

TEST_F(SymbolTableTest, QualifiedNames) {
  table.enterProperty(prop(u"p"), ConstLevel::NONE, [&](Scope& p) {
    EXPECT_EQ(p.qualifiedName(), "foo#p");
    auto b = std::make_shared<FrameDescriptorBuilder>();
    table.enterLambda({}, b, [&](Scope& l) {
      EXPECT_EQ(l.qualifiedName(), "foo#p.<function#1>");
      table.enterLambda({}, b, [&](Scope& nested) {
        EXPECT_EQ(nested.qualifiedName(), "foo#p.<function#2>");  // counted on the same outer scope
        return 0;
      });
      return 0;
    });
    // Nested lets add a single `<let expr>`, so the inner scope has the same name as the outer
    // one.
    table.enterLetExpression(std::nullopt, [&](Scope& let) {
      return table.enterLetExpression(std::nullopt, [&](Scope& inner) {
        EXPECT_EQ(let.qualifiedName(), "foo#p.<let expr>");
        EXPECT_EQ(inner.qualifiedName(), "foo#p.<let expr>");
        return 0;
      });
    });
    table.enterObjectScope({}, [&](Scope&) {
      // With a null first argument the member is named by its position in this body, counting from
      // 1; the object body itself adds nothing to the name.
      table.enterEntryOrElement(nullptr, [&](Scope& e) {
        EXPECT_EQ(e.qualifiedName(), "foo#p[#1]");
        return 0;
      });
      table.enterEntryOrElement(nullptr, [&](Scope& e) {
        EXPECT_EQ(e.qualifiedName(), "foo#p[#2]");
        return 0;
      });
      return 0;
    });
    return 0;
  });
  // Module and member are joined by `#`, and a class and its member by `.`; a name that is not a
  // plain identifier gets backticks.
  table.enterClass(prop(u"C"), 0, {}, [&](Scope&) {
    auto b = std::make_shared<FrameDescriptorBuilder>();
    table.enterMethod(meth(u"m"), ConstLevel::NONE, {}, b, {}, [&](Scope& m) {
      EXPECT_EQ(m.qualifiedName(), "foo#C.m");
      return 0;
    });
    return table.enterProperty(prop(u"not regular"), ConstLevel::NONE, [&](Scope& p) {
      EXPECT_EQ(p.qualifiedName(), "foo#C.`not regular`");
      return 0;
    });
  });
}

TEST_F(SymbolTableTest, TheEnclosingScopeIsRestoredAfterAFailure) {
  Scope* before = &table.currentScope();
  // The body only throws, so its return type would be deduced as void; `-> int` gives it the type
  // that the other callbacks return.
  EXPECT_THROW(table.enterClass(prop(u"C"), 0, {}, [&](Scope&) -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(&table.currentScope(), before);
}

}  // namespace
}  // namespace vyl::core::ast::builder
