// `import*` and `read*` over files (the mapping of the matches, each entry read when read) and
// triple-dot imports.
#include <filesystem>
#include <fstream>

#include "eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

class GlobTest : public EvalTest {
 protected:
  GlobTest() {
    dir_ = std::filesystem::temp_directory_path() / ("vyl-glob-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_ / "sub");
    write("a.vyl", "name = \"a\"\n");
    write("b.vyl", "name = = \"broken\"\n");
    write("sub/c.vyl", "name = \"c\"\n");
    write("x.txt", "text\n");
  }
  ~GlobTest() override { std::filesystem::remove_all(dir_); }

  void write(const std::string& path, const std::string& text) { std::ofstream(dir_ / path) << text; }
  std::string uri(const std::string& path) { return "file://" + (dir_ / path).string(); }

  // The keys of a mapping, without reading any entry.
  static std::vector<std::string> keys(const Value& mapping) {
    std::vector<std::string> result;
    for (const auto& entry : *asObjectLike(mapping)->getMembers()) result.push_back(utf16ToUtf8(entry.key.toString()));
    return result;
  }

  std::filesystem::path dir_;
};

TEST_F(GlobTest, ImportGlobYieldsAMappingOfLazilyLoadedModules) {
  write("m.vyl", "import* \"*.vyl\" as all\nx = all\ny = import*(\"sub/*.vyl\")\n");
  VmTyped* m = loader_.load(uri("m.vyl"));
  Value all = VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view("x"))));
  EXPECT_EQ(keys(all), (std::vector<std::string>{"a.vyl", "b.vyl", "m.vyl"}));
  // Reading one entry loads only that module: the broken one fails when its entry is read.
  Value a = VmUtils::readMember(asObjectLike(all), MemberKey::entry(makeStringUtf8("a.vyl")));
  EXPECT_EQ(render(VmUtils::readMember(asObjectLike(a), MemberKey(Identifier::get(std::string_view("name"))))),
            "\"a\"");
  EXPECT_THROW(VmUtils::readMember(asObjectLike(all), MemberKey::entry(makeStringUtf8("b.vyl"))), VmException);
  // The same node answers the same mapping.
  EXPECT_TRUE(VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view("x")))).isIdentical(all));
  Value sub = VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view("y"))));
  EXPECT_EQ(keys(sub), (std::vector<std::string>{"sub/c.vyl"}));
}

TEST_F(GlobTest, GlobErrors) {
  write("e.vyl", "x = import*(\"[a\")\ny = import*(\"vyl:*\")\nz = read*(\"*.txt\")\n");
  VmTyped* m = loader_.load(uri("e.vyl"));
  auto read = [&](const char* name) -> std::string {
    try {
      return render(VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view(name)))));
    } catch (const VmException& e) {
      return "error: " + messageOf(e);
    }
  };
  EXPECT_EQ(read("x"), "error: Invalid glob pattern `[a`.");
  EXPECT_EQ(read("y"), "error: Cannot expand glob pattern `vyl:*` because scheme `vyl` is not globbable.");
  Value texts = VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view("z"))));
  EXPECT_EQ(keys(texts), (std::vector<std::string>{"x.txt"}));
}

TEST_F(GlobTest, AModuleWithoutHierarchicalUriCannotReadARelativePattern) {
  // `read*` reports a relative pattern as `read` reports a relative URI, not as a scheme that no
  // reader serves.
  loader_.addSource("vyl:opaque", "x = read*(\"*.txt\")\ny = read(\"x.txt\")\n");
  VmTyped* m = loader_.load("vyl:opaque");
  for (const char* name : {"x", "y"}) {
    try {
      VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view(name))));
      ADD_FAILURE() << name << " was read";
    } catch (const VmException& e) {
      EXPECT_EQ(messageOf(e), "Module `vyl:opaque` cannot have a relative resource URI.") << name;
    }
  }
}

TEST_F(GlobTest, TripleDotImportsSearchEnclosingDirectories) {
  write("sub/deep.vyl", "import \".../a.vyl\"\nx = a.name\n");
  write("sub/missing.vyl", "import \".../missing.vyl\"\n");
  write("sub/backslash.vyl", "import \".../nested\\\\missing.vyl\"\n");
  VmTyped* deep = loader_.load(uri("sub/deep.vyl"));
  EXPECT_EQ(render(VmUtils::readMember(deep, MemberKey(Identifier::get(std::string_view("x"))))), "\"a\"");
  try {
    loader_.load(uri("sub/missing.vyl"));
    ADD_FAILURE() << "built";
  } catch (const VmException& e) {
    EXPECT_EQ(messageOf(e), "Cannot find module `.../missing.vyl`.");
    EXPECT_EQ(locationOf(e), "1:8");
    EXPECT_FALSE(contexttest::hintOf(e).has_value());
  }
  try {
    loader_.load(uri("sub/backslash.vyl"));
    ADD_FAILURE() << "built";
  } catch (const VmException& e) {
    EXPECT_EQ(messageOf(e), "Cannot find module `.../nested\\missing.vyl`.");
    EXPECT_EQ(contexttest::hintOf(e).value_or(""), "To resolve modules in nested directories, use `/` as the directory separator.");
  }
}

TEST_F(GlobTest, ListedNamesWithAColonStayPathsOfTheirDirectory) {
  // A file name such as "x:y.vyl" reads like a URI of the scheme "x"; its match must still be
  // the file beside the others.
  write("sub/x:y.vyl", "name = \"colon\"\n");
  write("m.vyl",
        "wild = import*(\"sub/*.vyl\")\nbelow = import*(\"*/x:y.vyl\")\n"
        "absolute = import*(\"" + uri("sub") + "/x*.vyl\")\n");
  VmTyped* m = loader_.load(uri("m.vyl"));
  auto names = [&](const char* property, const std::string& key) {
    Value all = VmUtils::readMember(m, MemberKey(Identifier::get(std::string_view(property))));
    Value module = VmUtils::readMember(asObjectLike(all), MemberKey::entry(makeStringUtf8(key)));
    return render(VmUtils::readMember(asObjectLike(module), MemberKey(Identifier::get(std::string_view("name")))));
  };
  EXPECT_EQ(names("wild", "sub/x:y.vyl"), "\"colon\"");
  EXPECT_EQ(names("below", "sub/x:y.vyl"), "\"colon\"");
  // Keys of an absolute pattern are URIs, written without the empty authority.
  EXPECT_EQ(names("absolute", "file:" + (dir_ / "sub").string() + "/x:y.vyl"), "\"colon\"");
}

}  // namespace
}  // namespace vyl::core::buildertest
