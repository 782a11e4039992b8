// Whole error reports, plain and coloured, from errors raised through the builder and unwound
// through root and call nodes.
#include <gtest/gtest.h>

#include "core/release.h"
#include "core/runtime/power_assertions.h"
#include "core/runtime/vm_value_tracker.h"
#include "core/util/checked_math.h"
#include "core/util/exceptions.h"
#include "core/vyl_exception.h"
#include "diagnostics_fixture.h"

namespace vyl::core::diagtest {
namespace {

using Code = util::AnsiStringBuilder::AnsiCode;

// Fixture that puts small modules together by hand: each helper sets a source text, makes one root
// per property, gives every root a body tied to a span of that text, and runs the outermost root
// until it fails. What comes back is the error with the frames gathered while it unwound, ready to
// be rendered and compared character by character. The spans decide which text the carets
// underline, so a module text and the spans into it have to change together.
class ErrorReportTest : public DiagnosticsTest {
 protected:
  // main = a, a = b, b calls a the first time and f the second: f, b, a, b, a, main.
  VmException recursionError() {
    src = module("file:///test/loop.vyl", "main = a\na = b\nb = a ?? f\nf = throw(\"boom\")\n");
    // All four roots exist before any body is set, because a and b refer to each other.
    TestRoot *main = root("main"), *a = root("a"), *b = root("b"), *f = root("f");
    // The numbers are line, column and length, with lines and columns counted from 1: in `main =
    // a` the called `a` is column 8 and one character long.
    main->setBody(call(span(src.get(), 1, 8, 1), {a}));
    a->setBody(call(span(src.get(), 2, 5, 1), {b}));
    b->setBody(call(span(src.get(), 3, 5, 6), {a, f}));
    f->setBody(raise(span(src.get(), 4, 5, 13), [](VmExceptionBuilder b) { return b.adhocEvalError("boom").build(); }));
    return runToError(main);
  }

  // result = foo, foo = bar, bar raises what `make` builds.
  VmException chainError(std::function<VmException(VmExceptionBuilder)> make) {
    src = module("file:///test/app.vyl", "bar = throw(\"boom\")\nfoo = bar\nresult = foo\n");
    TestRoot *bar = root("bar"), *foo = root("foo"), *result = root("result");
    bar->setBody(raise(find(src.get(), "throw(\"boom\")"), std::move(make)));
    foo->setBody(call(find(src.get(), "bar", 1), {bar}));
    result->setBody(call(find(src.get(), "foo", 1), {foo}));
    return runToError(result);
  }

  // A member, so that the text is still held after a helper has returned its error, when the
  // report quotes lines from it. Each helper replaces the source of the one before.
  Ref<Source> src;
};

// The innermost frame stands apart from the others because a hint is written between them. The
// carets are indented by 10: 4 for `1 | ` and 6 for `bar = `.
const char* const kChainFrames =
    "1 | bar = throw(\"boom\")\n"
    "          ^^^^^^^^^^^^^\n"
    "at bar (file:///test/app.vyl)\n";
// Opens with the blank line that parts it from whatever stands before, be it the first frame or a
// hint.
const char* const kOuterFrames =
    "\n"
    "2 | foo = bar\n"
    "          ^^^\n"
    "at foo (file:///test/app.vyl)\n"
    "\n"
    "3 | result = foo\n"
    "             ^^^\n"
    "at result (file:///test/app.vyl)\n";

TEST_F(ErrorReportTest, WithoutFramesTheReportIsHeadingAndMessage) {
  // Built directly, with no source section and no node to unwind through, so the error has no
  // frame at all.
  VmException e = VmExceptionBuilder().evalError("integerOverflow").build();
  EXPECT_EQ(report(e), "–– Vyl Error ––\nInteger overflow.\n");
  // Heading in red (31), message in bold red (1;31); each is reset before its line break, so no
  // colour runs into the next line.
  EXPECT_EQ(report(e, true), "\x1b[31m–– Vyl Error ––\x1b[0m\n\x1b[1;31mInteger overflow.\x1b[0m\n");
  // Without frames the rest of a bundle text is the hint, in yellow, with nothing after it.
  VmException withHint = VmExceptionBuilder().evalError("cannotFindPropertyInObject", {"x", "Foo", "(none)"}).build();
  EXPECT_EQ(report(withHint), "–– Vyl Error ––\nCannot find property `x` in object of type `Foo`.\n\nAvailable properties:\n(none)");
  EXPECT_EQ(report(withHint, true),
            "\x1b[31m–– Vyl Error ––\x1b[0m\n\x1b[1;31mCannot find property `x` in object of type `Foo`.\x1b[0m\n\n"
            "\x1b[33mAvailable properties:\n(none)\x1b[0m");
  // A hint builder stands in when there is no hint text.
  VmException built = VmExceptionBuilder().adhocEvalError("a\n\nb").withHint("Try this.").build();
  EXPECT_EQ(report(built), "–– Vyl Error ––\na\n\nb\n\nTry this.");  // a literal text is never split
  // A hint given when the error is built stands behind the rest of the bundle text; one that
  // replaces the error's hint afterwards takes that text's place.
  VmException given = VmExceptionBuilder().evalError("cannotFindPropertyInObject", {"x", "Foo", "(none)"}).withHint("Mine.").build();
  EXPECT_EQ(report(given), "–– Vyl Error ––\nCannot find property `x` in object of type `Foo`.\n\nAvailable properties:\n(none)");
  // The hint is replaced on a copy, after the error has been built; that is the difference from
  // `withHint` on the builder, which ran before `build`.
  VmException replaced = given;
  replaced.setHint("Replaced.");
  EXPECT_EQ(report(replaced), "–– Vyl Error ––\nCannot find property `x` in object of type `Foo`.\n\nReplaced.");
}

TEST_F(ErrorReportTest, FramesFollowTheMessageInnermostFirst) {
  VmException e = chainError([](VmExceptionBuilder b) { return b.adhocEvalError("boom").build(); });
  EXPECT_EQ(report(e), std::string("–– Vyl Error ––\nboom\n\n") + kChainFrames + kOuterFrames);
}

TEST_F(ErrorReportTest, TheHintStandsAfterTheFirstFrame) {
  VmException e = chainError([](VmExceptionBuilder b) {
    // The multiline argument fills one placeholder with two lines, `a` and `b`, which checks that
    // a hint of several lines stays together between the frames.
    return b.evalError("cannotFindPropertyInObject", {"x", "Foo", MessageArgument::multiline({"a", "b"})}).build();
  });
  // With frames the hint ends in a line break of its own, unlike in a report without frames, and
  // the blank line opening the outer frames follows it.
  EXPECT_EQ(report(e), std::string("–– Vyl Error ––\nCannot find property `x` in object of type `Foo`.\n\n") +
                           kChainFrames + "\nAvailable properties:\na\nb\n" + kOuterFrames);
  // A renderer without a stack-trace renderer writes neither frames nor hint.
  EXPECT_EQ(VmExceptionRenderer(nullptr, false, false).render(e),
            "–– Vyl Error ––\nCannot find property `x` in object of type `Foo`.\n");
}

TEST_F(ErrorReportTest, ColouredFrames) {
  VmException e = chainError([](VmExceptionBuilder b) { return b.adhocEvalError("boom").withHint("Look here.").build(); });
  // Source text is coloured by token: blue (34) for the keyword, yellow (33) for the string. The
  // line number and the `at` line are faint (2), and faint is switched on again after the reset
  // behind the URI.
  std::string frame1 =
      "\x1b[2m1 | \x1b[0mbar = \x1b[34mthrow\x1b[0m(\x1b[33m\"boom\"\x1b[0m)\n"
      "          \x1b[31m^^^^^^^^^^^^^\x1b[0m\n"
      "\x1b[2mat bar (file:///test/app.vyl\x1b[0m\x1b[2m)\n";
  // The leading reset ends the faint style that the first frame's `at` line left on. The hint
  // closes its own yellow, which is why the second frame starts with a bare line break.
  std::string hint = "\x1b[0m\n\x1b[33mLook here.\x1b[0m\n";
  std::string frame2 =
      "\n"
      "\x1b[2m2 | \x1b[0mfoo = bar\n"
      "          \x1b[31m^^^\x1b[0m\n"
      "\x1b[2mat foo (file:///test/app.vyl\x1b[0m\x1b[2m)\n";
  // This frame follows another frame directly, so it has to start with the reset that the hint
  // supplied before. Being the last, it also ends with one, leaving the terminal in its normal
  // style.
  std::string frame3 =
      "\x1b[0m\n"
      "\x1b[2m3 | \x1b[0mresult = foo\n"
      "             \x1b[31m^^^\x1b[0m\n"
      "\x1b[2mat result (file:///test/app.vyl\x1b[0m\x1b[2m)\n\x1b[0m";
  EXPECT_EQ(report(e, true),
            "\x1b[31m–– Vyl Error ––\x1b[0m\n\x1b[1;31mboom\x1b[0m\n\n" + frame1 + hint + frame2 + frame3);
}

TEST_F(ErrorReportTest, ARepeatedCycleIsFoldedIntoABox) {
  VmException e = recursionError();
  // The error itself keeps all six frames; folding happens only when they are rendered.
  ASSERT_EQ(e.stackTrace().size(), 6u);
  // The pair b, a occurs twice in a row, so four of the six frames become one box that shows the
  // pair once. f and main are not part of the cycle and stay outside. Blank lines within the box
  // keep the bar and the space after it.
  std::string expected =
      "–– Vyl Error ––\n"
      "boom\n"
      "\n"
      "4 | f = throw(\"boom\")\n"
      "        ^^^^^^^^^^^^^\n"
      "at f (file:///test/loop.vyl)\n"
      "\n"
      "┌─ 2 repetitions of:\n"
      "│ \n"
      "│ 3 | b = a ?? f\n"
      "│         ^^^^^^\n"
      "│ at b (file:///test/loop.vyl)\n"
      "│ \n"
      "│ 2 | a = b\n"
      "│         ^\n"
      "│ at a (file:///test/loop.vyl)\n"
      "└─\n"
      "\n"
      "1 | main = a\n"
      "           ^\n"
      "at main (file:///test/loop.vyl)\n";
  EXPECT_EQ(report(e), expected);
}

TEST_F(ErrorReportTest, ProgramValuesAreAlignedUnderTheMessage) {
  // An object without members, so that its rendering is the short and fixed `new Dynamic {}`.
  Ref<VmDynamic> object = VmDynamic::create(VmFrame::createEmpty(), Ref<VmObject>(dynamicClass->prototype()),
                                            MemberMap::create(), 0);
  // Capturing by reference works because the lambda is run inside `chainError`, while `object` is
  // still in scope.
  VmException e = chainError([&](VmExceptionBuilder b) {
    return b.typeMismatch(object->self(), baseClass(BaseModule::ClassId::Int))
        .withProgramValue("Longer", makeStringUtf8(std::string(90, 'z')))
        .build();
  });
  // Labels are padded to the longest one, hence `Value ` with a blank before its colon. The string
  // has 92 characters with its quotes and is cut to 80: the opening quote, 76 letters and three
  // dots, so the closing quote is lost.
  EXPECT_EQ(report(e), "–– Vyl Error ––\n"
                       "Expected value of type `Int`, but got type `Dynamic`.\n"
                       "Value : new Dynamic {}\n"
                       "Longer: \"" + std::string(76, 'z') + "...\n"
                       "\n" + kChainFrames + kOuterFrames);
}

TEST_F(ErrorReportTest, ACauseIsShownWhenItSaysSomethingElse) {
  auto withCause = [](std::string causeText) {
    return VmExceptionBuilder()
        .adhocEvalError("Cannot read the file.")
        .withCause(std::make_exception_ptr(std::runtime_error(causeText)))
        .build();
  };
  // The cause's line starts with its type name without the namespace, `runtime_error` and not
  // `std::runtime_error`.
  EXPECT_EQ(report(withCause("disk on fire")), "–– Vyl Error ––\nCannot read the file.\nruntime_error: disk on fire\n");
  EXPECT_EQ(report(withCause("Cannot read the file.")), "–– Vyl Error ––\nCannot read the file.\n");
  // A cause's terminal controls (an escape sequence in a file name) never reach the terminal raw.
  EXPECT_EQ(report(withCause("/tmp/a\x1b[2Jb (Is a directory)\nsecond line")),
            "–– Vyl Error ––\nCannot read the file.\nruntime_error: /tmp/a\u241b[2Jb (Is a directory)\nsecond line\n");
  // A message made from the cause is not repeated as a cause line, with or without controls.
  VmException sameAsCause = VmExceptionBuilder()
                                .adhocEvalError("bad \u241b[1m name")
                                .withCause(std::make_exception_ptr(std::runtime_error("bad \x1b[1m name")))
                                .build();
  // The message holds the visible symbol and the cause the raw escape, so the two are equal only
  // if the cause's controls are replaced before the comparison.
  EXPECT_EQ(report(sameAsCause), "–– Vyl Error ––\nbad \u241b[1m name\n");
  // Only a cause makes the message: its text, or "None (cause has no message)".
  VmException fromCause = VmExceptionBuilder().withCause(std::make_exception_ptr(std::runtime_error(""))).build();
  EXPECT_EQ(fromCause.message(), "None (cause has no message)");
}

TEST_F(ErrorReportTest, AWrappedErrorIsTheHintWithEveryLineQuoted) {
  VmException inner = chainError([](VmExceptionBuilder b) { return b.adhocEvalError("boom").build(); });
  VmException outer = VmExceptionBuilder()
                          .evalError("cannotAnalyzeBecauseSyntaxError", {"file:///test/app.vyl"})
                          .withWrappedException(inner)
                          .build();
  // The quotation starts at the inner message, without the inner heading. Blank lines are quoted
  // too, and there is no final line break because the outer error has no frames and its hint
  // therefore ends the report.
  std::string quoted = ">\tboom\n>\t\n>\t1 | bar = throw(\"boom\")\n>\t          ^^^^^^^^^^^^^\n"
                       ">\tat bar (file:///test/app.vyl)\n>\t\n>\t2 | foo = bar\n>\t          ^^^\n"
                       ">\tat foo (file:///test/app.vyl)\n>\t\n>\t3 | result = foo\n>\t             ^^^\n"
                       ">\tat result (file:///test/app.vyl)";
  EXPECT_EQ(report(outer), "–– Vyl Error ––\nFound a syntax error when parsing module `file:///test/app.vyl`.\n\n" + quoted);
  // With colour the quoted report has the same lines: the reset that closes the inner report
  // ends its last line rather than making a ">" line of its own.
  std::string coloured = report(outer, true);
  // Of the two resets at the end, the first belongs to the inner report and the second closes the
  // hint's colour.
  EXPECT_TRUE(coloured.ends_with(">\t\x1b[2mat result (file:///test/app.vyl\x1b[0m\x1b[2m)\x1b[0m\x1b[0m"))
      << coloured;
  // The 3 are the line breaks before the quotation: after the heading, after the message, and the
  // blank line. One more would mean an extra quoted line.
  EXPECT_EQ(std::count(coloured.begin(), coloured.end(), '\n'), std::count(quoted.begin(), quoted.end(), '\n') + 3);
}

TEST_F(ErrorReportTest, APowerAssertionDiagramStandsInTheMessage) {
  src = module("file:///test/check.vyl", "name: String(name.length > 5) = \"ab\"\n");
  SourceSection constraint = find(src.get(), "name.length > 5");
  // Match 1 is the `name` inside the constraint; match 0 is the property's own name, which lies
  // outside the section the diagram draws.
  auto* nameNode = makeNode<nodetest::LambdaNode>([](VmFrame&) { return str("ab"); }, find(src.get(), "name", 1));
  auto* lengthNode = makeNode<nodetest::LambdaNode>([](VmFrame&) { return Value::ofInt(2); }, find(src.get(), "name.length"));
  auto* fiveNode = makeNode<ast::ConstantValueNode>(find(src.get(), "5"), Value::ofInt(5));
  auto* compareNode = makeNode<nodetest::LambdaNode>([](VmFrame&) { return Value::ofBoolean(false); }, constraint);
  TrackedValues values;
  // Values are recorded by hand in place of an evaluation, and not in text order, while the
  // diagram's columns do follow the text.
  values.record(compareNode, Value::ofBoolean(false));
  values.record(nameNode, str("ab"));
  values.record(lengthNode, Value::ofInt(2));
  values.record(fiveNode, Value::ofInt(5));

  // The message is written anew at each rendering, with the flag telling whether a diagram is
  // wanted. The builder refers to `constraint` and `values`, so both have to live as long as `e`
  // is rendered.
  VmException e = VmExceptionBuilder()
                      .withSourceSection(constraint)
                      .withMessageBuilder([&](util::AnsiStringBuilder& out, bool withPowerAssertions) {
                        out.append("Type constraint `name.length > 5` violated.\nValue: \"ab\"");
                        if (!withPowerAssertions) return;
                        out.append("\n\n");
                        PowerAssertions::render(out, "    ", constraint, values, {});
                      })
                      .build();
  // `2` hangs under `length` and `false` under the operator, at offsets 5 and 12 of the
  // expression, plus the indent of 4. The recorded 5 is absent, since a literal already shows its
  // value.
  std::string diagram =
      "    name.length > 5\n"
      "    │    │      │\n"
      "    │    2      false\n"
      "    \"ab\"";
  // The frame comes from the builder's source section alone. No root was unwound, so the place has
  // no name and reads `<unknown>`.
  std::string frame = "\n1 | name: String(name.length > 5) = \"ab\"\n                 ^^^^^^^^^^^^^^^\nat <unknown> (file:///test/check.vyl)\n";
  EXPECT_EQ(report(e), "–– Vyl Error ––\nType constraint `name.length > 5` violated.\nValue: \"ab\"\n\n" + diagram + "\n" + frame);
  // A renderer without power assertions (the test module's) leaves the diagram out.
  EXPECT_EQ(VmExceptionRenderer(nullptr, false, false).render(e),
            "–– Vyl Error ––\nType constraint `name.length > 5` violated.\nValue: \"ab\"\n");
}

TEST_F(ErrorReportTest, ErrorsOfTheHelpersAreEvaluationErrorsNotInternalOnes) {
  src = module("file:///test/math.vyl", "x = a\na = abs(min)\n");
  TestRoot *x = root("x"), *a = root("a");
  x->setBody(call(span(src.get(), 1, 5, 1), {a}));
  // The node is given no source section, so `a` adds no frame. The smallest int64 is -2^63 and the
  // largest 2^63 - 1, so its absolute value does not fit and the helper raises.
  a->setBody(makeNode<nodetest::LambdaNode>(
      [](VmFrame&) { return Value::ofInt(util::VmSafeMath::abs(std::numeric_limits<int64_t>::min())); }));
  VmException e = runToError(x);
  EXPECT_FALSE(e.isBug());
  // The helper knows no place of its own; the frames of its callers stand.
  EXPECT_EQ(report(e), "–– Vyl Error ––\nInteger overflow.\n\n1 | x = a\n        ^\nat x (file:///test/math.vyl)\n");
}

TEST_F(ErrorReportTest, AnInternalErrorAsksForAnIssue) {
  // Text of a `bug` is a printf-like format given in place, not a bundle key: `%d` takes the 7.
  VmException bug = VmExceptionBuilder()
                        .bug("Class `Function%d` does not exist.", {MessageArgument::ofInt(7)})
                        .build();
  std::string text = report(bug);
  // The link ends in the error's heading, percent-encoded: `%3A` for the colon, `%20` for a blank,
  // `%60` for a backtick. The version line is taken from the running release so that it need not
  // be changed here. The comparison is with the entire report, so output added at the end fails
  // too.
  std::string expectedStart =
      "An unexpected error has occurred. Would you mind filing a bug report?\n"
      "Cmd+Double-click the link below to open an issue.\n"
      "Please copy and paste the entire error output into the issue's description.\n\n" +
      std::string(VmExceptionRenderer::kIssueTrackerUrl) + "\n\n"
      "VmBugException%3A%20Class%20%60Function7%60%20does%20not%20exist.\n\n"
      "–– Vyl Error ––\nClass `Function7` does not exist.\n\n" + Release::current().versionInfo + "\n\n"
      "VmBugException: Class `Function7` does not exist.\n";
  EXPECT_EQ(text, expectedStart);
}

TEST_F(ErrorReportTest, ExportedErrorsCarryTheReport) {
  VmException bug = VmExceptionBuilder().unreachableCode().build();
  try {
    // The conversion hands back an exception pointer, so only rethrowing shows its type. Any type
    // other than the one caught below leaves the test body and fails the test.
    std::rethrow_exception(bug.toVylException({}, false));
  } catch (const VylBugException& e) {
    EXPECT_NE(std::string(e.what()).find("Unreachable code."), std::string::npos);
    EXPECT_TRUE(util::Exceptions::getSimpleTypeName(e.cause()) == "VmBugException");
  }
  VmException plain = VmExceptionBuilder().evalError("integerOverflow").build();
  try {
    // Handlers are tried in the order written; the one for internal errors stands first so that
    // such an error is reported as a failure before the general handler can take it.
    std::rethrow_exception(plain.toVylException({}, true));
  } catch (const VylBugException&) {
    ADD_FAILURE() << "an evaluation error is not an internal error";
  } catch (const VylException& e) {
    EXPECT_EQ(std::string(e.what()), "\x1b[31m–– Vyl Error ––\x1b[0m\n\x1b[1;31mInteger overflow.\x1b[0m\n");
    EXPECT_EQ(e.cause(), nullptr);
  }
}

TEST_F(ErrorReportTest, OutsideTextCannotReachTheTerminalAsControls) {
  // Controls sit in two places that are treated differently: in the module's URI, and in the
  // source line that the frame quotes.
  src = module("file:///test/\x1b]8;;evil\x07.vyl", "x = \x1b[2Jthrow(\"boom\")\n");
  TestRoot* x = root("x");
  // The span starts behind `x = ` and the four characters of the escape sequence; with the 4 of `1
  // | ` the carets are indented by 12.
  x->setBody(raise(find(src.get(), "throw(\"boom\")"), [](VmExceptionBuilder b) { return b.adhocEvalError("boom").build(); }));
  std::string text = report(runToError(x));
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  // In a URI the controls are percent-encoded, `%1B` and `%07`, so it remains a URI; the printable
  // rest of the sequence is left as it is.
  EXPECT_NE(text.find("at x (file:///test/%1B]8;;evil%07.vyl)"), std::string::npos) << text;
  // The escape is shown as one visible character, so the carets still stand under the span.
  EXPECT_NE(text.find("1 | x = \u241B[2Jthrow(\"boom\")\n            ^^^^^^^^^^^^^\n"), std::string::npos) << text;
  // A transformer's own escapes (an editor link) are kept, and cannot leak past the URI.
  std::string linked = report(runToError(x), true, [](const StackFrame& f) {
    StackFrame g = f;
    // An OSC 8 hyperlink: the first sequence opens the link, `link` is the text shown, and the
    // last sequence, with an empty target, closes it.
    g.moduleUri = "\x1b]8;;editor://x\x1b\\link\x1b]8;;\x1b\\";
    return g;
  });
  EXPECT_NE(linked.find("\x1b]8;;editor://x\x1b\\link\x1b]8;;\x1b\\\x1b[0m\x1b[2m)"), std::string::npos) << linked;
}

TEST_F(ErrorReportTest, TheHintOfAnUndefinedValueNamesThePathRendered) {
  const Identifier* bar = id("bar");
  // Makes a new error for each path, because a hint once filled in stays. The path leads to the
  // object only; `bar` comes from the error itself.
  auto hintOf = [&](ConverterPath path, Value top) {
    VmException e = VmExceptionBuilder().undefinedPropertyValue(bar, Value()).build();
    e.fillInHint(path, top);
    util::AnsiStringBuilder out(false);
    e.hintBuilder()(out, true);
    return out.toString();
  };
  // The top-level marker adds nothing to the path, an identifier is written bare, and an entry key
  // or index goes in brackets.
  EXPECT_EQ(hintOf({PathElement::TOP_LEVEL_VALUE, id("foo"), Value::ofInt(0)}, Value()),
            "The above error occurred when rendering path `foo[0].bar`.");
  EXPECT_EQ(hintOf({PathElement::TOP_LEVEL_VALUE, Value::ofInt(0)}, Value()),
            "The above error occurred when rendering path `[0]bar`.");
  // `my-key` is not a plain identifier and gets backticks of its own inside those around the path.
  // The string key appears in its brackets without quotes.
  EXPECT_EQ(hintOf({id("my-key"), str("x")}, Value()), "The above error occurred when rendering path ``my-key`[x].bar`.");
  // A hint that is present stays.
  VmException hinted = VmExceptionBuilder().undefinedPropertyValue(bar, Value()).withHint("Mine.").build();
  hinted.fillInHint({id("foo")}, Value());
  util::AnsiStringBuilder out(false);
  hinted.hintBuilder()(out, true);
  EXPECT_EQ(out.toString(), "Mine.");
}

}  // namespace
}  // namespace vyl::core::diagtest
