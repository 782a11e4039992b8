// Runs the language tests of the operators and of the base module's members
// (tests/lang/{operators,base}/NAME.vyl beside NAME.vyl.out)
// through the module loader and the node tree, rendering each module as a Tcn document, until
// `vyl eval` runs them through tests/lang/run.py.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../builder/eval_fixture.h"
#include "core/runtime/vm_collection.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"

namespace vyl::core::buildertest {
namespace {

namespace fs = std::filesystem;

// The Tcn text of the values these tests produce: scalars, strings without line breaks, units,
// collections, maps, pairs and object bodies (elements, entries and properties).
class TcnText {
 public:
  // Output gathers in out_, which is not cleared here, so each module needs a fresh TcnText. A
  // module without members gives an empty string, with no line break.
  std::string document(VmObject* module) {
    members(module, true);
    return out_.empty() ? out_ : out_ + "\n";
  }

 private:
  // Writes one member per line. An object value becomes a nested body and other values follow an
  // equals sign: x = 1 beside an object y holding z = 2 gives "x = 1", "y {", "  z = 2", "}". The
  // document level has neither braces nor indentation.
  void members(VmObject* object, bool isDocument) {
    bool empty = true;
    if (!isDocument) {
      indent_ += "  ";
      out_ += "{";
    }
    object->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* member, const Value& value) {
      empty = false;
      if (member->isElement()) {
        out_ += "\n" + indent_;
        standalone(value);
        return true;
      }
      if (member->isEntry()) {
        out_ += "\n" + indent_ + "[";
        standalone(key.value());
        out_ += "]";
      } else {
        // Only the first property of a document finds out_ empty; inside a body the opening brace
        // is already there, so a line break is due.
        if (!out_.empty()) out_ += "\n" + indent_;
        out_ += key.identifier()->toString();
      }
      if (asObjectLike(value) && !value.isKind(HeapKind::Function)) {
        out_ += " ";
        members(static_cast<VmObject*>(asObjectLike(value)), false);
      } else {
        out_ += " = ";
        standalone(value);
      }
      return true;
    });
    if (!isDocument) {
      // The indentation shrinks before the closing brace is placed, which lines the brace up with
      // the body's owner. An empty body stays on one line as {}.
      indent_.resize(indent_.size() - 2);
      if (!empty) out_ += "\n" + indent_;
      out_ += "}";
    }
  }

  void standalone(const Value& v) {
    switch (v.tag()) {
      case ValueTag::String:
        string(v.asString()->view());
        return;
      case ValueTag::Object:
        break;
      default:
        out_ += utf16ToUtf8(valueToString(v));
        return;
    }
    if (auto* list = v.dyn<VmList>()) return collection("List(", *list);
    if (auto* set = v.dyn<VmSet>()) return collection("Set(", *set);
    if (auto* map = v.dyn<VmMap>()) {
      out_ += "Map(";
      bool first = true;
      map->forEach([&](const Value& key, const Value& value) {
        if (!first) out_ += ", ";
        first = false;
        // Keys and values alternate in one flat list, as in Map("a", 1, "b", 2).
        standalone(key);
        out_ += ", ";
        standalone(value);
      });
      out_ += ")";
      return;
    }
    if (auto* pair = v.dyn<VmPair>()) {
      out_ += "Pair(";
      standalone(pair->getFirst());
      out_ += ", ";
      standalone(pair->getSecond());
      out_ += ")";
      return;
    }
    if (auto* object = asObjectLike(v); object && !v.isKind(HeapKind::Function)) {
      // An object in value position has no member name before its brace, so it needs the keyword.
      out_ += "new ";
      members(static_cast<VmObject*>(object), false);
      return;
    }
    out_ += utf16ToUtf8(valueToString(v));  // units, bytes, integer sequences
  }

  void collection(const char* open, const VmCollection& c) {
    out_ += open;
    bool first = true;
    c.elements().forEach([&](const Value& e) {
      if (!first) out_ += ", ";
      first = false;
      standalone(e);
    });
    out_ += ")";
  }

  // A line feed passes through unescaped. The text stays UTF-16 until the end, because converting
  // unit by unit would split surrogate pairs.
  void string(std::u16string_view s) {
    std::u16string text = u"\"";
    for (char16_t c : s) {
      if (c == u'\t') {
        text += u"\\t";
      } else if (c == u'\r') {
        text += u"\\r";
      } else if (c == u'"' || c == u'\\') {
        text += u'\\';
        text += c;
      } else {
        text += c;
      }
    }
    out_ += utf16ToUtf8(text + u"\"");
  }

  std::string out_;
  std::string indent_;
};

// Binary mode keeps line endings as stored, so the comparison is exact. A file that cannot be
// opened reads as empty.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs every module of tests/lang/<folder> against its expected output.
template <class Loader>
void runLanguageTests(Loader& loader, const char* folder) {
  fs::path root = fs::path(VYL_SOURCE_DIR) / "tests" / "lang" / folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.path().extension() == ".vyl" && entry.path().filename().string()[0] != '_') files.push_back(entry.path());
  // Directory iteration has no specified order; sorting makes runs repeatable.
  std::sort(files.begin(), files.end());
  // Without this, a folder with no matching modules would pass with nothing compared.
  ASSERT_FALSE(files.empty());
  for (const fs::path& file : files) {
    fs::path expected = file;
    // Appends to the full name, giving NAME.vyl.out; replace_extension would drop the .vyl.
    expected += ".out";
    // A missing expectation ends the whole run, in writing mode too, so a new case needs its .out
    // file, even an empty one, beforehand.
    ASSERT_TRUE(fs::exists(expected)) << file;
    std::string actual;
    try {
      VmTyped* module = loader.load("file://" + file.string());
      // Assigned only once rendering has finished, so an error raised midway leaves no partial
      // text, just the error line.
      actual = TcnText().document(module);
    } catch (const VmException& e) {
      actual = "error: " + messageOf(e) + " at " + locationOf(e);
    }
    // Any value of the variable counts, even 0. The comparison is skipped, so such a run does not
    // check the outputs.
    if (std::getenv("VYL_WRITE_LANG_OUTPUT")) {  // writes the actual outputs, for review of new cases
      std::ofstream(expected, std::ios::binary) << actual;
      continue;
    }
    EXPECT_EQ(actual, readFile(expected)) << file.filename();
  }
}

TEST_F(EvalTest, LanguageTestsOfTheOperators) { runLanguageTests(loader_, "operators"); }
TEST_F(EvalTest, LanguageTestsOfTheBaseModuleMembers) { runLanguageTests(loader_, "base"); }

}  // namespace
}  // namespace vyl::core::buildertest
