// Runs the language tests of generator bodies and of types (tests/lang/{generators,types})
// through the evaluation fixture while `vyl eval` is not built: each module is evaluated under
// the URI that `vyl eval` gives it, with power assertions on as there, its properties rendered
// as Tcn and compared with NAME.vyl.out, or the report of its error with NAME.vyl.err. A module
// that reaches a construct not built yet is skipped, naming the construct.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../builder/eval_fixture.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_exception_renderer.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "parser/lexer.h"

namespace vyl::core::buildertest {
namespace {

namespace fs = std::filesystem;

// The Tcn text of values, as the Tcn renderer writes them with its default settings.
class TcnText {
 public:
  // An instance serves one module, since `out_` is never cleared. A module with nothing to render
  // gives empty text, without the closing newline.
  std::string document(VmObject* module) {
    members(module);
    return out_.empty() ? out_ : out_ + "\n";
  }

 private:
  // Only these four kinds are written with a brace body. Other heap values, such as List or Map,
  // go to `value`.
  static bool isObject(const Value& v) {
    if (!v.isObject()) return false;
    HeapKind k = v.heap()->heapKind();
    return k == HeapKind::Typed || k == HeapKind::Dynamic || k == HeapKind::Listing || k == HeapKind::Mapping;
  }

  void newline() { out_ += "\n" + indent_; }

  void members(VmObject* object) {
    // Values are forced here, so an error in a lazily evaluated member is thrown out of the
    // rendering, not out of the load.
    object->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* member, const Value& v) {
      if (member->isClass() || member->isTypeAlias()) return true;  // a module's declarations
      if (member->getName()) {
        // Only the module's first property finds `out_` empty. Inside a body the opening brace is
        // already there, so its first property starts on a new line.
        if (!out_.empty()) newline();
        out_ += utf16ToUtf8(parser::Lexer::maybeQuoteIdentifier(key.identifier()->name()));
        memberValue(v);
      } else if (member->isElement()) {
        newline();
        // An element has no name before it, so an object needs the `new` that `standalone` writes.
        standalone(v);
      } else {
        newline();
        out_ += "[";
        // The key is a value of its own, so an entry reads `["a"] = 1`, or `["a"] {` when its
        // value is an object.
        standalone(key.value());
        out_ += "]";
        memberValue(v);
      }
      return true;
    });
  }

  void memberValue(const Value& v) {
    if (isObject(v)) {
      out_ += " ";
      body(v.as<VmObject>());
    } else {
      out_ += " = ";
      value(v);
    }
  }

  void body(VmObject* object) {
    std::string saved = indent_;
    indent_ += "  ";
    // The size before the brace tells whether `members` wrote anything: if the text grew by just
    // the one character, the body is closed as `{}`.
    size_t start = out_.size();
    out_ += "{";
    members(object);
    // Restored before the closing brace is written, so that the brace lines up with the line that
    // opened the body.
    indent_ = saved;
    if (out_.size() == start + 1) {
      out_ += "}";
    } else {
      newline();
      out_ += "}";
    }
  }

  void standalone(const Value& v) {
    if (isObject(v)) {
      out_ += "new ";
      body(v.as<VmObject>());
    } else {
      value(v);
    }
  }

  void string(const VmString* s) {
    std::u16string text(s->view());
    // This is no VmException, so the test's handler does not take it for an error of the module;
    // it fails the test.
    if (text.find(u'\n') != std::u16string::npos) throw std::runtime_error("multi-line strings are not rendered here");
    out_ += "\"";
    for (char16_t c : text) {
      switch (c) {
        case u'\t':
          out_ += "\\t";
          break;
        case u'\r':
          out_ += "\\r";
          break;
        case u'"':
          out_ += "\\\"";
          break;
        case u'\\':
          out_ += "\\\\";
          break;
        default:
          out_ += utf16ToUtf8(std::u16string_view(&c, 1));
      }
    }
    out_ += "\"";
  }

  // `open` brings the name and the parenthesis: `List(` with 1 and 2 gives `List(1, 2)`, and with
  // no elements `List()`.
  template <class Vector>
  void items(const char* open, const Vector& elements) {
    out_ += open;
    bool first = true;
    elements.forEach([&](const Value& e) {
      if (!first) out_ += ", ";
      first = false;
      standalone(e);
    });
    out_ += ")";
  }

  void value(const Value& v) {
    switch (v.tag()) {
      case ValueTag::Boolean:
        out_ += v.asBoolean() ? "true" : "false";
        return;
      case ValueTag::Int:
        out_ += std::to_string(v.asInt());
        return;
      case ValueTag::Float:
        out_ += utf16ToUtf8(floatToText(v.asFloat()));
        return;
      case ValueTag::Null:
        out_ += "null";
        return;
      case ValueTag::String:
        string(v.asString());
        return;
      // What is left is told apart by its heap kind below.
      default:
        break;
    }
    switch (v.heap()->heapKind()) {
      case HeapKind::List:
        items("List(", v.as<VmList>()->elements());
        return;
      case HeapKind::Set:
        items("Set(", v.as<VmSet>()->elements());
        return;
      case HeapKind::Map: {
        // Keys and values alternate in one flat argument list: `Map("a", 1, "b", 2)`.
        out_ += "Map(";
        bool first = true;
        v.as<VmMap>()->forEach([&](const Value& key, const Value& value) {
          if (!first) out_ += ", ";
          first = false;
          standalone(key);
          out_ += ", ";
          standalone(value);
        });
        out_ += ")";
        return;
      }
      case HeapKind::Pair: {
        auto* pair = v.as<VmPair>();
        out_ += "Pair(";
        standalone(pair->getFirst());
        out_ += ", ";
        standalone(pair->getSecond());
        out_ += ")";
        return;
      }
      case HeapKind::IntSeq:
      case HeapKind::Bytes:
      case HeapKind::Duration:
      case HeapKind::DataSize:
        out_ += utf16ToUtf8(v.as<VmValue>()->toString());
        return;
      default:
        // Failing here keeps a kind without a rendering from being compared as if it had one.
        throw std::runtime_error("a value that Tcn does not render: " + render(v));
    }
  }

  std::string out_;
  // Two spaces for each body that is open.
  std::string indent_;
};

std::string readFile(const fs::path& p) {
  // Binary mode keeps line ends as they are in the file. A file that cannot be opened reads as
  // empty text, so the test checks that the expected file exists first.
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The report of an error as `vyl eval` writes it without colour.
std::string reportOf(const VmException& e) {
  // Passed by address below, so it has to outlive the call to `render`.
  StackTraceRenderer frames({});
  return VmExceptionRenderer(&frames, false, true).render(e);
}

const char* const kFolders[] = {"generators", "types"};

// FOLDER/NAME of each module.
std::vector<std::string> langFiles() {
  std::vector<std::string> names;
  for (const char* folder : kFolders) {
    for (const auto& entry : fs::directory_iterator(fs::path(VYL_SOURCE_DIR) / "tests" / "lang" / folder)) {
      std::string name = entry.path().filename().string();
      // Only the last suffix counts: `a.vyl.out` has the extension `.out` and is passed over.
      // Modules whose names start with an underscore get no test of their own.
      if (entry.path().extension() == ".vyl" && name[0] != '_')
        names.push_back(std::string(folder) + "/" + entry.path().stem().string());
    }
  }
  // Directory iteration has no set order; sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

class LangFileTest : public EvalTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(LangFileTest, MatchesExpectedOutput) {
  fs::path base = fs::path(VYL_SOURCE_DIR) / "tests" / "lang" / GetParam();
  fs::path out = base.string() + ".vyl.out", err = base.string() + ".vyl.err";
  // Comparing the two answers for inequality rejects both cases: neither file there, and both
  // there.
  ASSERT_NE(fs::exists(out), fs::exists(err)) << GetParam() << " needs exactly one of .vyl.out or .vyl.err";
  std::string uri = "file:///lang/" + GetParam() + ".vyl";
  loader_.addSource(uri, readFile(base.string() + ".vyl"));
  // Set before the load, because evaluation starts there and goes on during rendering.
  VmContext::current()->setPowerAssertionsEnabled(true);
  try {
    VmTyped* module = loader_.load(uri);
    // Rendering stays inside the `try` because it forces members, and a module that loads may
    // still fail there with the error its `.vyl.err` expects.
    std::string actual = TcnText().document(module);
    ASSERT_TRUE(fs::exists(out)) << "expected an error, got:\n" << actual;
    EXPECT_EQ(actual, readFile(out));
  } catch (const VmException& e) {
    std::string message = messageOf(e);
    // Both conditions count: an ordinary error that happens to contain these words is still
    // compared with the expected report. The skip also returns from the test.
    if (e.isBug() && message.find(" not implemented yet.") != std::string::npos) GTEST_SKIP() << message;
    ASSERT_TRUE(fs::exists(err)) << "unexpected error at " << locationOf(e) << ": " << message;
    EXPECT_EQ(reportOf(e), readFile(err));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LangFileTest, ::testing::ValuesIn(langFiles()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           // GoogleTest allows no slash in a parameter's name, so `types/a`
                           // becomes `types_a`. The results must stay unique across both folders.
                           std::replace(name.begin(), name.end(), '/', '_');
                           return name;
                         });

}  // namespace
}  // namespace vyl::core::buildertest
