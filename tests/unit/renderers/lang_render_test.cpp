// Runs the language tests of the output formats (tests/lang/render/NAME.vyl beside
// NAME.vyl.out) through the module loader, reading each module's `output.text` as `vyl eval`
// prints it, until `vyl eval` runs them through tests/lang/run.py.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../builder/eval_fixture.h"

namespace vyl::core::buildertest {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Value member(VmObjectLike* object, const char* name) {
  return VmUtils::readMember(object, MemberKey(Identifier::get(std::string_view(name))));
}

TEST_F(EvalTest, LanguageTestsOfTheOutputFormats) {
  fs::path root = fs::path(VYL_SOURCE_DIR) / "tests" / "lang" / "render";
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.path().extension() == ".vyl" && entry.path().filename().string()[0] != '_') files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    fs::path expected = file;
    expected += ".out";
    ASSERT_TRUE(fs::exists(expected)) << file;
    std::string actual;
    try {
      VmTyped* module = loader_.load("file://" + file.string());
      Value text = member(member(module, "output").as<VmTyped>(), "text");
      actual = text.asString()->toUtf8();
    } catch (const VmException& e) {
      actual = "error: " + messageOf(e) + " at " + locationOf(e);
    }
    if (std::getenv("VYL_WRITE_LANG_OUTPUT")) {  // writes the actual outputs, for review of new cases
      std::ofstream(expected, std::ios::binary) << actual;
      continue;
    }
    EXPECT_EQ(actual, readFile(expected)) << file.filename();
  }
}

}  // namespace
}  // namespace vyl::core::buildertest
