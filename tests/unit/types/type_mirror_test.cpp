// Mirrors of types, read through `vyl:reflect` as the referents of type aliases.
#include "../builder/eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

// Each test writes a small module whose alias `T` has the type under test as its body, evaluates
// `reflect.TypeAlias(T).referent` there and compares a short text of the mirror it gets. mirror()
// builds and loads the module and hands the result to describe(), which recurses into members,
// type arguments and parameter types, through list() where there are several. An evaluation error
// becomes text as well, so a failing case shows its message in the comparison instead of ending
// the test.
class TypeMirrorTest : public EvalTest {
 protected:
  static Value read(const Value& mirror, const char* name) {
    return VmUtils::readMember(asObjectLike(mirror), MemberKey(Identifier::get(std::string_view(name))));
  }
  // A value that is no VmList gives "[]" just as an empty list does, because the loop tests the
  // pointer first.
  static std::string list(const Value& mirrors) {
    std::string out = "[";
    auto* l = mirrors.dyn<VmList>();
    for (int64_t i = 0; l && i <= l->getLastIndex(); ++i) out += (i ? ", " : "") + describe(l->get(i));
    return out + "]";
  }
  // The mirror in short: its class and the properties that tell the type.
  static std::string describe(const Value& mirror) {
    std::string kind = utf16ToUtf8(VmUtils::getClass(mirror)->getDisplayName());
    // Drops the module part of a qualified name. Without a '#', find() gives npos, and npos + 1
    // wraps to 0, so the whole name stays.
    kind = kind.substr(kind.find('#') + 1);
    if (kind == "DeclaredType") {
      std::string name = read(read(mirror, "referent"), "name").asString()->toUtf8();
      std::string arguments = list(read(mirror, "typeArguments"));
      // An empty argument list is left out, so `Int` reads "Int" and not "Int[]".
      return name + (arguments == "[]" ? "" : arguments);
    }
    if (kind == "NullableType") return describe(read(mirror, "member")) + "?";
    if (kind == "UnionType") return "Union" + list(read(mirror, "members"));
    if (kind == "StringLiteralType") return "\"" + read(mirror, "value").asString()->toUtf8() + "\"";
    if (kind == "FunctionType") return list(read(mirror, "parameterTypes")) + " -> " + describe(read(mirror, "returnType"));
    if (kind == "TypeVariable") return "variable " + read(read(mirror, "referent"), "name").asString()->toUtf8();
    // Kinds without a case above show their bare class name, as "ModuleType" and "NothingType" do.
    return kind;
  }
  // The mirror of `type` as the body of the alias `T` declared as `header`, described; or the
  // error's message.
  std::string mirror(const std::string& type, const std::string& prelude = "", const std::string& header = "T") {
    // The counter gives each call a module name of its own. The prelude is pasted straight before
    // `typealias`, so it has to end with a newline.
    std::string uri = addModule("m" + std::to_string(++counter_), "import \"vyl:reflect\"\n" + prelude + "typealias " +
                                                                    header + " = " + type + "\nx = reflect.TypeAlias(T).referent\n");
    try {
      return describe(VmUtils::readMember(loader_.load(uri), MemberKey(Identifier::get(std::string_view("x")))));
    } catch (const VmException& e) {
      return "error: " + messageOf(e);
    }
  }
};

TEST_F(TypeMirrorTest, EachFormOfTypeHasItsMirror) {
  struct Case {
    const char* type;
    const char* expected;
    const char* prelude = "";
  };
  // A bare `List` shows its missing argument as UnknownType, and a repeated literal appears once.
  // `String(length > 2)` reads "String" because describe() prints a declared type's name and
  // arguments only.
  const Case cases[] = {
      {"Int", "Int"},
      {"Any", "Any"},
      {"Dynamic", "Dynamic"},
      {"List<String>", "List[String]"},
      {"List", "List[UnknownType]"},
      {"Map<String, Int>", "Map[String, Int]"},
      {"Pair<Int, Boolean>", "Pair[Int, Boolean]"},
      {"Listing<Float>", "Listing[Float]"},
      {"Mapping<String, Listing<Int>>", "Mapping[String, Listing[Int]]"},
      {"Collection<Number>", "Collection[Number]"},
      {"Set<Int>", "Set[Int]"},
      {"String?", "String?"},
      {"Int|String", "Union[Int, String]"},
      {"\"a\"|\"b\"|\"a\"", "Union[\"a\", \"b\"]"},
      {"\"x\"", "\"x\""},
      {"(Int, String) -> Boolean", "[Int, String] -> Boolean"},
      {"() -> Int", "[] -> Int"},
      {"Function1<Int, String>", "Function1[Int, String]"},
      {"Function<Int>", "Function[Int]"},
      {"UInt8", "UInt8"},
      {"NonNull", "NonNull"},
      {"Char", "Char"},
      {"String(length > 2)", "String"},
      {"module", "ModuleType"},
      {"nothing", "NothingType"},
      {"unknown", "UnknownType"},
      {"Foo", "Foo", "class Foo\n"},
      {"Bar", "Bar", "open class Bar\n"},
      {"Pairs<Int>", "Pairs[Int]", "typealias Pairs<X> = Listing<Pair<X, X>>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(mirror(c.type, c.prelude), c.expected) << "for the type " << c.type;
}

TEST_F(TypeMirrorTest, ATypeParameterIsAVariable) {
  EXPECT_EQ(mirror("L<Int>", "typealias L<X> = Listing<X>\n"), "L[Int]");
  // Unlike the bare `List` above, a bare generic alias shows no arguments.
  EXPECT_EQ(mirror("L", "typealias L<X> = Listing<X>\n"), "L");
  EXPECT_EQ(mirror("Listing<X>", "", "T<X>"), "Listing[variable X]");
  EXPECT_EQ(mirror("(X) -> X", "", "T<X>"), "[variable X] -> variable X");
}

}  // namespace
}  // namespace vyl::core::buildertest
