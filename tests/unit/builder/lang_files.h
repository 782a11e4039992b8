// Runs language test files (tests/lang/FOLDER/NAME.vyl) through the evaluation fixture while
// `vyl eval` cannot: every module of the folder (subfolders included) is served under the URI
// that `vyl eval` gives it (file:///lang/FOLDER/NAME.vyl), the module's properties are rendered
// as Tcn and compared with NAME.vyl.out, or the report of its error (power assertions on, as in
// `vyl eval`) with NAME.vyl.err. A module that reaches a construct not built yet is skipped,
// naming the construct.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "eval_fixture.h"
#include "core/runtime/stack_trace_renderer.h"
#include "core/runtime/vm_context.h"
#include "core/runtime/vm_exception_renderer.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_set.h"
#include "parser/lexer.h"

namespace vyl::core::buildertest {

// The Tcn text of values, as the Tcn renderer writes them with its default settings.
class TcnText {
 public:
  std::string document(VmObject* module) {
    members(module);
    return out_.empty() ? out_ : out_ + "\n";
  }

 private:
  static bool isObject(const Value& v) {
    if (!v.isObject()) return false;
    HeapKind k = v.heap()->heapKind();
    return k == HeapKind::Typed || k == HeapKind::Dynamic || k == HeapKind::Listing || k == HeapKind::Mapping;
  }

  void newline() { out_ += "\n" + indent_; }

  void members(VmObject* object) {
    object->forceAndIterateMemberValues([&](const MemberKey& key, ast::member::ObjectMember* member, const Value& v) {
      if (member->isClass() || member->isTypeAlias()) return true;  // a module's declarations
      if (member->getName()) {
        if (!out_.empty()) newline();
        out_ += utf16ToUtf8(parser::Lexer::maybeQuoteIdentifier(key.identifier()->name()));
        memberValue(v);
      } else if (member->isElement()) {
        newline();
        standalone(v);
      } else {
        newline();
        out_ += "[";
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
    size_t start = out_.size();
    out_ += "{";
    members(object);
    indent_ = saved;
    if (out_.size() != start + 1) newline();
    out_ += "}";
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
    std::u16string_view text = s->view();
    if (text.find(u'\n') != std::u16string_view::npos)
      throw std::runtime_error("multi-line strings are not rendered here");
    std::u16string literal = u"\"";
    for (char16_t c : text) {
      switch (c) {
        case u'\t':
          literal += u"\\t";
          break;
        case u'\r':
          literal += u"\\r";
          break;
        case u'"':
        case u'\\':
          literal += u'\\';
          literal += c;
          break;
        default:
          literal += c;  // surrogate pairs stay together for the one conversion below
      }
    }
    out_ += utf16ToUtf8(literal + u"\"");
  }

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
        throw std::runtime_error("a value that Tcn does not render: " + render(v));
    }
  }

  std::string out_;
  std::string indent_;
};

inline std::string readTextFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::filesystem::path langRoot() { return std::filesystem::path(VYL_SOURCE_DIR) / "tests" / "lang"; }

// "FOLDER/NAME" of every test module of the folders (names starting with `_` are helpers that
// the tests import, not tests).
inline std::vector<std::string> langTests(std::initializer_list<const char*> folders) {
  std::vector<std::string> names;
  for (const char* folder : folders) {
    for (const auto& entry : std::filesystem::directory_iterator(langRoot() / folder)) {
      std::string file = entry.path().filename().string();
      if (entry.path().extension() == ".vyl" && file[0] != '_')
        names.push_back(std::string(folder) + "/" + entry.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "FOLDER/NAME" as a test name.
inline std::string langTestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

class LangFileTest : public EvalTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Evaluates FOLDER/NAME and compares it with its expected output or error report.
  void runLangFile(const std::string& test) {
    namespace fs = std::filesystem;
    fs::path file = langRoot() / (test + ".vyl");
    fs::path out = langRoot() / (test + ".vyl.out"), err = langRoot() / (test + ".vyl.err");
    // With VYL_WRITE_LANG_OUTPUT set, what the module gives is written as its expectation, for
    // review of new cases.
    bool write = std::getenv("VYL_WRITE_LANG_OUTPUT") != nullptr;
    if (!write) ASSERT_NE(fs::exists(out), fs::exists(err)) << test << " needs exactly one of .vyl.out or .vyl.err";
    std::string folderUri = "file:///lang/" + fs::path(test).parent_path().string() + "/";
    for (const auto& entry : fs::recursive_directory_iterator(file.parent_path()))
      if (entry.path().extension() == ".vyl")
        loader_.addSource(folderUri + fs::relative(entry.path(), file.parent_path()).generic_string(),
                          readTextFile(entry.path()));
    VmContext::current()->setPowerAssertionsEnabled(true);  // as `vyl eval` has them
    try {
      VmTyped* module = loader_.load(folderUri + file.filename().string());
      std::string actual = TcnText().document(module);
      if (write) return expect(out, err, actual);
      ASSERT_TRUE(fs::exists(out)) << "expected an error, got:\n" << actual;
      EXPECT_EQ(actual, readTextFile(out));
    } catch (const VmException& e) {
      std::string message = messageOf(e);
      if (e.isBug() && message.find(" not implemented yet.") != std::string::npos) GTEST_SKIP() << message;
      StackTraceRenderer frames({});
      std::string report = VmExceptionRenderer(&frames, false, true).render(e);
      if (write) return expect(err, out, report);
      ASSERT_TRUE(fs::exists(err)) << "unexpected error at " << locationOf(e) << ": " << message;
      EXPECT_EQ(report, readTextFile(err));
    }
  }

 private:
  static void expect(const std::filesystem::path& file, const std::filesystem::path& other, const std::string& text) {
    std::filesystem::remove(other);
    std::ofstream(file, std::ios::binary) << text;
  }
};

}  // namespace vyl::core::buildertest
