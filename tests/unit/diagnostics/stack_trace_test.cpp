// Stack traces: capture with leading and inserted frames, folding of repeated cycles, and the
// writing of frames, carets and boxes.
#include <gtest/gtest.h>

#include <random>

#include "core/runtime/stack_trace_generator.h"
#include "diagnostics_fixture.h"

namespace vyl::core::diagtest {
namespace {

using Element = StackTraceRenderer::Element;

StackFrame stackFrame(const std::string& name, int line = 1) {
  StackFrame f;
  f.moduleUri = "file:///m.vyl";
  f.memberName = name;
  f.sourceLines = {name + " = 1"};
  f.startLine = f.endLine = line;
  f.startColumn = 1;
  f.endColumn = static_cast<int>(name.size());
  return f;
}

// The folded trace as text: names, loops as "N*(...)".
std::string shape(const std::vector<Element>& elements) {
  std::string out;
  for (const Element& e : elements) {
    if (!out.empty()) out += " ";
    out += e.isLoop() ? std::to_string(e.count) + "*(" + shape(e.frames) + ")" : *e.frame.memberName;
  }
  return out;
}

std::vector<StackFrame> frames(std::initializer_list<const char*> names) {
  std::vector<StackFrame> result;
  for (const char* n : names) result.push_back(stackFrame(n));
  return result;
}

TEST(StackTraceFolding, RepeatedCyclesFoldAndNoFrameIsLost) {
  struct Case {
    std::vector<StackFrame> trace;  // innermost first
    const char* folded;
  } cases[] = {
      {frames({"a", "b", "c"}), "a b c"},
      {frames({"f", "g", "h", "g", "h", "main"}), "f 2*(g h) main"},
      {frames({"g", "h", "g", "h", "g", "h"}), "3*(g h)"},
      {frames({"x", "x", "x", "x"}), "4*(x)"},
      // The region g, h, g has one whole cycle of two; the g beyond it stays a frame.
      {frames({"f", "g", "h", "g", "main"}), "f g 1*(h g) main"},
      {frames({"a", "b", "c", "b", "c", "b", "c", "d", "e", "d", "e"}), "a 3*(b c) 2*(d e)"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<Element> folded = StackTraceRenderer::compressFrames(c.trace);
    EXPECT_EQ(shape(folded), c.folded);
    // Unfolding gives the trace back.
    std::vector<std::string> unfolded;
    std::function<void(const std::vector<Element>&)> unfold = [&](const std::vector<Element>& es) {
      for (const Element& e : es) {
        if (!e.isLoop()) {
          unfolded.push_back(*e.frame.memberName);
        } else {
          for (int i = 0; i < e.count; ++i) unfold(e.frames);
        }
      }
    };
    unfold(folded);
    std::vector<std::string> original;
    for (const StackFrame& f : c.trace) original.push_back(*f.memberName);
    EXPECT_EQ(unfolded, original) << c.folded;
  }
}

// The folding as the search defines it, start by start, with its one table shared by the whole
// recursion and never cleared.
void referenceFold(const std::vector<StackFrame>& frames, std::vector<int32_t>& table, std::vector<Element>& result,
                   int32_t start, int32_t end) {
  auto n = static_cast<int32_t>(frames.size());
  auto frame = [&](int32_t p) -> const StackFrame& { return frames[static_cast<size_t>(n - 1 - p)]; };
  auto plain = [&](int32_t p) {
    Element e;
    e.frame = frame(p);
    result.push_back(e);
  };
  int32_t bestStart = 0, bestEnd = 0, bestLength = -1;
  for (int32_t s = start; s < end; ++s) {
    table[s] = 0;
    int32_t k = 0, maxPos = s, j = s + 1;
    bool givenUp = false;
    while (j < end) {
      if (frame(j) == frame(s + k)) {
        table[j] = k + 1;
        if (k + 1 > table[maxPos]) {
          maxPos = j;
        } else if (k + 1 == table[j - 1]) {
          givenUp = true;
          break;
        }
        ++k;
        ++j;
      } else if (k > 0) {
        k = table[s + k - 1];
      } else {
        table[j++] = 0;
      }
    }
    if (givenUp) continue;
    if (maxPos + 1 - s >= 2 && maxPos + 1 - s > bestLength) {
      bestStart = s;
      bestEnd = maxPos;
      bestLength = maxPos + 1 - s;
    }
    if (bestLength > end - s || 2 * bestLength > end - start) break;
  }
  if (bestLength < 2) {
    for (int32_t p = end - 1; p >= start; --p) plain(p);
    return;
  }
  int32_t cycle = bestLength - table[bestEnd];
  int32_t count = bestLength / cycle;
  referenceFold(frames, table, result, bestEnd + 1, end);
  for (int32_t p = bestEnd; p >= bestStart + count * cycle; --p) plain(p);
  std::vector<Element> loop;
  referenceFold(frames, table, loop, bestStart, bestStart + cycle);
  result.push_back(Element::loop(std::move(loop), count));
  referenceFold(frames, table, result, start, bestStart);
}

TEST(StackTraceFolding, LongTracesFoldAsTheStartByStartSearchDoes) {
  // Traces of many shapes, long enough that the folding works from its index of the trace
  // rather than start by start: random frames from small sets, cycles with noise, runs of one
  // frame (direct recursion), cycles of runs, cycles inside cycles, chains through one helper.
  std::mt19937 random(20261227);
  auto pick = [&](int bound) { return static_cast<int>(random() % static_cast<uint32_t>(bound)); };
#ifdef VYL_SANITIZED
  constexpr int kRounds = 120;
#else
  constexpr int kRounds = 600;
#endif
  for (int round = 0; round < kRounds; ++round) {
    int size = 49 + pick(260);
    std::vector<int> ids;
    switch (round % 6) {
      case 0: {  // random frames from a set of one to six
        int kinds = 1 + pick(6);
        for (int i = 0; i < size; ++i) ids.push_back(pick(kinds));
        break;
      }
      case 1: {  // a cycle of up to seven frames, with outer and inner frames and a few changes
        int cycle = 1 + pick(7), prefix = pick(6);
        for (int i = 0; i < prefix; ++i) ids.push_back(100 + i);
        while (static_cast<int>(ids.size()) < size) ids.push_back(static_cast<int>(ids.size() - prefix) % cycle);
        for (int i = pick(4); i > 0; --i) ids[pick(size)] = pick(cycle + 2);
        for (int i = pick(6); i > 0; --i) ids.push_back(200 + i);
        break;
      }
      case 2: {  // runs of one frame of random lengths, from few frames
        int kinds = 1 + pick(4);
        while (static_cast<int>(ids.size()) < size) {
          int id = pick(kinds);
          for (int r = 1 + pick(5); r > 0; --r) ids.push_back(id);
        }
        break;
      }
      case 3: {  // a cycle of runs: f f f g, f f g g h, ...
        std::vector<int> unit;
        for (int i = 1 + pick(4); i > 0; --i) {
          int id = pick(3);
          for (int r = 1 + pick(4); r > 0; --r) unit.push_back(id);
        }
        while (static_cast<int>(ids.size()) < size) ids.insert(ids.end(), unit.begin(), unit.end());
        if (pick(2)) ids[pick(size)] = 9;
        break;
      }
      case 4: {  // cycles inside cycles: an inner cycle repeated, then an outer part, repeated
        int inner = 1 + pick(3), repeats = 1 + pick(4), outer = 1 + pick(3);
        std::vector<int> unit;
        for (int r = 0; r < repeats; ++r)
          for (int i = 0; i < inner; ++i) unit.push_back(i);
        for (int i = 0; i < outer; ++i) unit.push_back(10 + i);
        ids.push_back(99);
        while (static_cast<int>(ids.size()) < size) ids.insert(ids.end(), unit.begin(), unit.end());
        break;
      }
      default: {  // a chain of distinct frames, each through one helper (sometimes twice)
        int through = 1 + pick(2);
        for (int i = 0; static_cast<int>(ids.size()) < size; ++i) {
          ids.push_back(1000 + i);
          for (int r = 0; r < through; ++r) ids.push_back(0);
        }
        break;
      }
    }
    std::vector<StackFrame> trace;
    for (int id : ids) trace.push_back(stackFrame("f" + std::to_string(id), id + 1));
    std::vector<int32_t> table(trace.size(), 0);
    std::vector<Element> expected;
    referenceFold(trace, table, expected, 0, static_cast<int32_t>(trace.size()));
    std::vector<Element> folded = StackTraceRenderer::compressFrames(trace);
    ASSERT_EQ(folded, expected) << "round " << round << ": " << shape(expected);
  }
}

std::string rendered(const std::vector<StackFrame>& trace, std::optional<std::string> hint, bool forExpressionInput = false,
                     StackFrameTransformer transformer = {}) {
  util::AnsiStringBuilder out(false);
  StackTraceRenderer(std::move(transformer)).render(trace, hint, {}, out, forExpressionInput);
  return out.toString();
}

TEST(StackTraceWriting, ALoopThatComesFirstHoldsTheHintInsideItsBox) {
  std::vector<StackFrame> trace = {stackFrame("g", 1), stackFrame("h", 2), stackFrame("g", 1), stackFrame("h", 2)};
  EXPECT_EQ(rendered(trace, "Hint."),
            "┌─ 2 repetitions of:\n"
            "│ 1 | g = 1\n"
            "│     ^\n"
            "│ at g (file:///m.vyl)\n"
            "│ \n"
            "│ 2 | h = 1\n"
            "│     ^\n"
            "│ at h (file:///m.vyl)\n"
            "\n"  // the line before a hint carries no margin
            "│ Hint.\n"
            "└─\n");
}

TEST(StackTraceWriting, CaretsFollowTheTrimmedLine) {
  StackFrame f = stackFrame("x");
  f.memberName.reset();
  f.sourceLines = {"    foo = bar.baz  "};
  f.startColumn = 15;  // "baz"
  f.endColumn = 17;
  EXPECT_EQ(rendered({f}, std::nullopt), "1 | foo = bar.baz\n              ^^^\nat <unknown> (file:///m.vyl)\n");
  // A span over several lines is marked to the end of its first line.
  f.endLine = 3;
  f.endColumn = 2;
  EXPECT_EQ(rendered({f}, std::nullopt), "1 | foo = bar.baz\n              ^^^\nat <unknown> (file:///m.vyl)\n");
  // A frame from a transformer that starts inside the indentation, or ends before it starts,
  // still gets one caret at the line's start rather than a negative count.
  auto broken = [](const StackFrame& g) {
    StackFrame h = g;
    h.startColumn = 2;
    h.endLine = h.startLine;
    h.endColumn = 1;
    return h;
  };
  EXPECT_EQ(rendered({f}, std::nullopt, false, broken), "1 | foo = bar.baz\n    ^\nat <unknown> (file:///m.vyl)\n");
  // A line of blanks alone (the end of a module, a blank line of a multi-line string) is shown
  // empty, and a span after its blanks stands at the start of that empty line.
  StackFrame blank = stackFrame("x");
  blank.memberName.reset();
  blank.sourceLines = {"  \t"};
  blank.startColumn = blank.endColumn = 4;
  EXPECT_EQ(rendered({blank}, std::nullopt), "1 | \n    ^\nat <unknown> (file:///m.vyl)\n");
}

TEST(StackTraceWriting, CaretsStandUnderTheSpanAsATerminalShowsTheLine) {
  struct Case {
    const char* line;
    int startColumn, endColumn;  // UTF-16 units, 1-based
    const char* carets;          // the caret line after the four columns of "1 | "
  } cases[] = {
      // A tab before the span is repeated, so the carets move with it to the next tab stop.
      {"b =\t\t\"x\" + 1", 6, 12, "   \t\t^^^^^^^"},
      // Wide characters take two columns, before the span and inside it.
      {"x = \"日本語\" + 1", 5, 9, "    ^^^^^^^^"},
      {"x = \"日本語\" + (1 + 2)", 13, 19, "               ^^^^^^^"},
      // A character beyond the basic plane is two units and, as an emoji, two columns.
      {"s = \"😀\" + 1", 5, 8, "    ^^^^"},
      // Emoji of the other blocks are wide too, in and beyond the basic plane (🚀 ✅ ⭐ 🫠),
      // while a pictograph shown as text (☺) takes one column.
      {"s = \"🚀✅⭐🫠\" + 1", 14, 16, "               ^^^"},
      {"s = \"☺\" + 1", 9, 11, "        ^^^"},
      // A combining accent takes no column of its own, whatever its block (U+05B4, U+20DD).
      {"e = \"e\u0301\" + 1", 10, 12, "        ^^^"},
      {"e = \"\u05D0\u05B4A\u20DD\" + 1", 12, 14, "         ^^^"},
  };
  for (const Case& c : cases) {
    StackFrame f = stackFrame("x");
    f.memberName.reset();
    f.sourceLines = {c.line};
    f.startColumn = c.startColumn;
    f.endColumn = c.endColumn;
    EXPECT_EQ(rendered({f}, std::nullopt),
              std::string("1 | ") + c.line + "\n    " + c.carets + "\nat <unknown> (file:///m.vyl)\n")
        << c.line;
  }
}

TEST(StackTraceWriting, AReplExpressionIsShownWithoutItsWrapper) {
  StackFrame f = stackFrame("x");
  f.sourceLines = {"`THE REPL TEXT EXPR` = 1 + \"a\""};
  f.startColumn = 24;
  f.endColumn = 30;
  EXPECT_EQ(rendered({f}, std::nullopt, true), "1 | 1 + \"a\"\n    ^^^^^^^\nat x (file:///m.vyl)\n");
  EXPECT_EQ(rendered({f}, std::nullopt, false),
            "1 | `THE REPL TEXT EXPR` = 1 + \"a\"\n                           ^^^^^^^\nat x (file:///m.vyl)\n");
}

class StackTraceCaptureTest : public DiagnosticsTest {};

TEST_F(StackTraceCaptureTest, LeadingFramesComeFirstAndInsertedFramesFollowTheirCallTarget) {
  Ref<Source> src = module("file:///c.vyl", "outer = inner\ninner = throw(\"x\")\nchecked = 1\n");
  TestRoot *outer = root("outer"), *inner = root("inner"), *unrelated = root("unrelated");
  inner->setBody(raise(span(src.get(), 2, 9, 10), [](VmExceptionBuilder b) { return b.adhocEvalError("x").build(); }));
  outer->setBody(call(span(src.get(), 1, 9, 5), {inner}));
  VmException e = runToError(outer);
  e.insertStackFrame(inner, VmUtils::createStackFrame(span(src.get(), 3, 11, 1), std::string("checked")));
  e.insertStackFrame(unrelated, stackFrame("never"));
  StackFrame lead = stackFrame("lead");
  VmException led = VmExceptionBuilder().adhocEvalError("x").withLeadingStackFrames({lead}).build();
  std::vector<StackFrame> onlyOwn = StackTraceGenerator::capture(led);
  ASSERT_EQ(onlyOwn.size(), 1u);  // no section of its own: the leading frame alone
  EXPECT_EQ(onlyOwn[0], lead);

  std::vector<StackFrame> captured = StackTraceGenerator::capture(e);
  std::vector<std::string> names;
  for (const StackFrame& f : captured) names.push_back(f.memberName.value_or("?"));
  EXPECT_EQ(names, (std::vector<std::string>{"inner", "checked", "outer"}));
  EXPECT_EQ(captured[0].startLine, 2);
  EXPECT_EQ(captured[0].startColumn, 9);
  EXPECT_EQ(captured[2].sourceLines, std::vector<std::string>{"outer = inner"});
}

TEST_F(StackTraceCaptureTest, AnErrorThatPassedNoCallHasTheFrameOfItsOwnSection) {
  Ref<Source> src = module("file:///c.vyl", "a = 1\n");
  VmException e = VmExceptionBuilder().adhocEvalError("x").withSourceSection(span(src.get(), 1, 5, 1)).withMemberName("a").build();
  std::vector<StackFrame> captured = StackTraceGenerator::capture(e);
  ASSERT_EQ(captured.size(), 1u);
  EXPECT_EQ(captured[0].memberName, std::optional<std::string>("a"));
  EXPECT_TRUE(StackTraceGenerator::capture(VmExceptionBuilder().adhocEvalError("x").build()).empty());
}

TEST_F(StackTraceCaptureTest, FramesOfOneModuleShareItsLinesAndKeepThemPastTheSource) {
  // A recursion through one long line: every frame's line is one copy, the module's.
  std::string longLine = "rec = " + std::string(20000, 'x') + " ü";
  Ref<Source> src = module("file:///r.vyl", longLine + "\nleaf = new {\n  x = 1\n}\n");
  TestRoot *rec = root("rec"), *leaf = root("leaf");
  leaf->setBody(raise(span(src.get(), 2, 8, 15), [](VmExceptionBuilder b) { return b.adhocEvalError("x").build(); }));
  std::vector<ast::VylRootNode*> targets(9, rec);
  targets.push_back(leaf);
  rec->setBody(call(span(src.get(), 1, 7, 5), targets));
  VmException e = runToError(rec);
  std::vector<StackFrame> captured = StackTraceGenerator::capture(e);
  ASSERT_EQ(captured.size(), 11u);
  // The leaf's section spans three lines, each given in full.
  EXPECT_EQ(captured[0].sourceLines, (std::vector<std::string>{"leaf = new {", "  x = 1", "}"}));
  EXPECT_EQ(captured[0].endLine, 4);
  for (size_t i = 1; i < captured.size(); ++i) {
    EXPECT_EQ(captured[i].sourceLines, std::vector<std::string>{longLine});
    EXPECT_EQ(captured[i].sourceLines.front().data(), captured[1].sourceLines.front().data()) << i;
  }
  // Lines stored apart are equal to the same lines from the module.
  StackFrame own = captured[1];
  own.sourceLines = std::vector<std::string>{longLine};
  EXPECT_EQ(own, captured[1]);
  own.sourceLines = {"rec = x"};
  EXPECT_NE(own, captured[1]);

  // A frame is a value of its own: it outlives the source it was made from.
  StackFrame kept;
  {
    Ref<Source> gone = module("file:///g.vyl", "a = 1\nb = new {\n  c = 2 }");
    kept = VmUtils::createStackFrame(span(gone.get(), 2, 5, 15), std::string("b"));
  }
  EXPECT_EQ(kept.sourceLines.toVector(), (std::vector<std::string>{"b = new {", "  c = 2 }"}));
}

TEST(StackTraceWriting, ATransformerMayReplaceTheLinesOfAFrame) {
  StackFrame f = stackFrame("x");
  auto replace = [](const StackFrame& g) {
    StackFrame h = g;
    h.sourceLines = {"    x = 42", "ignored"};
    h.startColumn = 9;
    h.endColumn = 10;
    return h;
  };
  EXPECT_EQ(rendered({f}, std::nullopt, false, replace), "1 | x = 42\n        ^^\nat x (file:///m.vyl)\n");
}

// The frames stand for themselves here: a trace keeps the pointers and never follows them.
std::vector<const ast::VylRootNode*> targetsOf(const CollectedStackTrace& trace) {
  std::vector<const ast::VylRootNode*> out;
  for (const StackElement& e : trace.elements()) out.push_back(e.target);
  return out;
}

TEST(CollectedStackTrace, CopiesKeepTheFramesTheyHadAndGoOnApart) {
  int marks[6];
  auto frame = [&](int i) { return StackElement{nullptr, reinterpret_cast<const ast::VylRootNode*>(&marks[i])}; };
  auto targets = [&](std::initializer_list<int> is) {
    std::vector<const ast::VylRootNode*> out;
    for (int i : is) out.push_back(frame(i).target);
    return out;
  };
  CollectedStackTrace a;
  EXPECT_TRUE(a.empty());
  a.push(frame(0));
  a.push(frame(1));
  CollectedStackTrace b = a;
  a.push(frame(2));
  b.push(frame(3));
  CollectedStackTrace c = b;
  c.push(frame(4));
  b.push(frame(5));
  EXPECT_EQ(targetsOf(a), targets({0, 1, 2}));
  EXPECT_EQ(targetsOf(b), targets({0, 1, 3, 5}));
  EXPECT_EQ(targetsOf(c), targets({0, 1, 3, 4}));
  EXPECT_EQ(c.size(), 4u);
  c = a;  // an assignment drops what the target had
  EXPECT_EQ(targetsOf(c), targets({0, 1, 2}));
  CollectedStackTrace moved = std::move(b);
  EXPECT_EQ(targetsOf(moved), targets({0, 1, 3, 5}));
}

// An error copied at every level it leaves, as a definition that records its failure keeps it:
// each copy shares the frames before it, and letting go of the last holds no recursion as deep
// as the levels.
TEST(CollectedStackTrace, ATraceCopiedAtEachOfManyLevelsSharesItsFrames) {
  int mark = 0;
  const StackElement frame{nullptr, reinterpret_cast<const ast::VylRootNode*>(&mark)};
  const size_t levels = 300000;
  {
    CollectedStackTrace trace;
    std::vector<CollectedStackTrace> kept;
    for (size_t i = 0; i < levels; ++i) {
      trace.push(frame);
      if (i % 1000 == 0) kept.push_back(trace);
      CollectedStackTrace copy = trace;  // let go at once: only the trace holds its chunk
    }
    EXPECT_EQ(trace.size(), levels);
    EXPECT_EQ(kept[2].size(), 2001u);
    EXPECT_EQ(trace.elements().size(), levels);
    kept.clear();
  }
}

}  // namespace
}  // namespace vyl::core::diagtest
