// The platform layer under the evaluator: values, strings, frames, root nodes, the stack
// guard and the freeing of everything a context made.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ast/vyl_root_node.h"
#include "core/runtime/value.h"
#include "core/runtime/vm_context.h"

using namespace vyl::core;
using namespace vyl::core::runtime;
using ast::VmFrame;

namespace {

// A cycle-capable value that counts how many of its kind are alive.
struct Tracked final : HeapObject, CycleTracked {
  static inline int alive = 0;
  Value held;
  Tracked() : HeapObject(HeapKind::Internal) { ++alive; }
  ~Tracked() override { --alive; }
  void clearReferences() override { held = Value(); }
  HeapObject& cycleHeapObject() override { return *this; }
};

}  // namespace

TEST(Value, InlineKindsCarryTheirPayload) {
  EXPECT_TRUE(Value().isAbsent());
  EXPECT_EQ(Value::ofInt(INT64_MIN).asInt(), INT64_MIN);
  EXPECT_TRUE(Value::ofBoolean(true).asBoolean());
  Value negZero = Value::ofFloat(-0.0);
  EXPECT_TRUE(negZero.isFloat());
  EXPECT_TRUE(std::signbit(negZero.asFloat()));
  EXPECT_TRUE(Value::null().isNull());
  EXPECT_FALSE(Value::null().isHeap());
}

TEST(Value, CopiesShareAndReleaseTheHeapValue) {
  Ref<VmString> s = VmString::fromUtf8("abc");
  EXPECT_EQ(s->refCount(), 1u);
  {
    Value a = Value::of(s);
    Value b = a;
    Value c = std::move(b);
    EXPECT_TRUE(b.isAbsent());
    EXPECT_EQ(s->refCount(), 3u);
    a = c;  // self-family assignment keeps the count exact
    EXPECT_EQ(s->refCount(), 3u);
  }
  EXPECT_EQ(s->refCount(), 1u);
}

TEST(VmString, Utf8EdgesAndCachedFlags) {
  Ref<VmString> ascii = VmString::fromUtf8("hello");
  EXPECT_TRUE(ascii->isAscii());
  // Java-compatible polynomial hash over the code units.
  EXPECT_EQ(ascii->hash(), 99162322);

  Ref<VmString> astral = VmString::fromUtf8("a\xF0\x9F\x98\x80");  // a, U+1F600
  EXPECT_FALSE(astral->isAscii());
  EXPECT_EQ(astral->length(), 3u);  // a surrogate pair is two units
  EXPECT_EQ(astral->toUtf8(), "a\xF0\x9F\x98\x80");

  char16_t lone[] = {u'x', 0xD800, u'y'};
  EXPECT_EQ(VmString::create(std::u16string_view(lone, 3))->toUtf8(), "x?y");

  EXPECT_EQ(utf8ToUtf16("\xC3"), u"\uFFFD");  // a truncated sequence decodes to U+FFFD
  EXPECT_EQ(VmString::fromUtf8("")->length(), 0u);
}

// Conversions take ASCII a word at a time: a non-ASCII character at any offset (inside a word,
// at its edge, in the tail) must still be found and converted.
TEST(VmString, NonAsciiAtEveryOffsetOfALongText) {
  for (size_t at = 0; at < 21; ++at) {
    std::string utf8 = std::string(at, 'a') + "\xC3\xA9" + std::string(20 - at, 'b') + "\xF0\x9F\x98\x80z";
    std::u16string utf16 = std::u16string(at, u'a') + u"\u00E9" + std::u16string(20 - at, u'b') + u"\U0001F600z";
    EXPECT_EQ(utf8ToUtf16(utf8), utf16) << at;
    Ref<VmString> s = VmString::fromUtf8(utf8);
    EXPECT_FALSE(s->isAscii()) << at;
    EXPECT_EQ(s->toUtf8(), utf8) << at;
    EXPECT_EQ(utf16ToUtf8(utf16), utf8) << at;
    std::u16string wide(at + 9, u'x');
    wide[at] = 0x80;  // the lowest unit that is not ASCII
    EXPECT_FALSE(VmString::create(wide)->isAscii()) << at;
  }
  EXPECT_TRUE(VmString::fromUtf8(std::string(37, 'q'))->isAscii());
}

// A text that is not all ASCII is decoded straight into the string after its units are counted:
// the count and the units written must agree for every kind of sequence, well-formed or not.
TEST(VmString, DecodedLengthMatchesTheUnitsForEveryKindOfSequence) {
  struct Case {
    std::string utf8;
    std::u16string units;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"\xC3\xA9", u"\u00E9"},
           {"x\xE2\x82\xAC", u"x\u20AC"},
           {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", u"\U0001F600\U0001F600"},
           {"a\xFF" "b", u"a\uFFFDb"},
           {"\xE2\x82", u"\uFFFD"},
           {"\xED\xA0\x80z", u"\uFFFD\uFFFD\uFFFDz"},
           {"\xC0\xAF", u"\uFFFD\uFFFD"},
           {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
           {"\xF0\x9F\x98", u"\uFFFD"},
           {"abcdefghijklmnopq\xF0\x9F\x98\x80rstuvwxyz\xC3", u"abcdefghijklmnopq\U0001F600rstuvwxyz\uFFFD"},
       }) {
    Ref<VmString> s = VmString::fromUtf8(c.utf8);
    EXPECT_EQ(std::u16string(s->view()), c.units) << c.utf8;
    EXPECT_EQ(utf8ToUtf16(c.utf8), c.units) << c.utf8;
    EXPECT_FALSE(s->isAscii()) << c.utf8;
  }
  // Back to UTF-8, appended to text already there; a surrogate without its pair is "?".
  std::string out = "head ";
  char16_t units[] = {u'\u00E9', 0xDC00, u'q', 0xD83D, 0xDE00, 0xD800};
  appendUtf16AsUtf8(out, std::u16string_view(units, 6));
  EXPECT_EQ(out, "head \xC3\xA9?q\xF0\x9F\x98\x80?");
}

// Index reads skip the walk over code points when a string holds no surrogate; the mark is
// found once and kept, and any surrogate (paired or not, at either edge) clears it.
TEST(VmString, NoSurrogatesMarkIsFoundOnceAndKept) {
  struct Case {
    std::u16string text;
    bool none;
  } cases[] = {
      {u"", true},
      {u"plain", true},
      {u"a\u00E9\u4E2D\uFFFF", true},
      {u"a\U0001F600", false},
      {std::u16string(1, char16_t(0xD800)) + u"x", false},
      {u"x" + std::u16string(1, char16_t(0xDFFF)), false},
      {std::u16string(40, u'\u00E9') + std::u16string(1, char16_t(0xDC00)), false},
  };
  for (const Case& c : cases) {
    Ref<VmString> s = VmString::create(c.text);
    EXPECT_EQ(s->hasNoSurrogates(), c.none) << s->toUtf8();
    EXPECT_EQ(s->hasNoSurrogates(), c.none) << s->toUtf8();  // the kept answer
    EXPECT_EQ(s->hash(), VmString::create(c.text)->hash());  // the mark leaves the hash alone
  }
}

TEST(VmContext, CloseFreesValuesInCycles) {
  Tracked::alive = 0;
  {
    VmContext context;
    {
      VmContext::Enter enter(context);
      // a -> b -> a, and a frame whose slot holds the frame itself.
      Ref<Tracked> a = makeRef<Tracked>();
      Ref<Tracked> b = makeRef<Tracked>();
      a->held = Value::of(b);
      b->held = Value::of(a);
      ast::FrameDescriptor d;
      d.addSlot(nullptr);
      Value args[2];
      Ref<VmFrame> frame = VmFrame::create(d, args, 2);
      frame->slot(0) = Value::of(frame);
      EXPECT_EQ(Tracked::alive, 2);
      EXPECT_EQ(context.cycleRegistry().size(), 3u);
    }
    EXPECT_EQ(Tracked::alive, 2);  // the cycles keep themselves alive until close
    context.close();
    EXPECT_EQ(Tracked::alive, 0);
    EXPECT_EQ(context.cycleRegistry().size(), 0u);
  }
  // LeakSanitizer, in the sanitized build, checks that nothing else was left behind.
}

// A call's frame enrols only once the call has ended and something still holds it; such a
// frame in a cycle is then freed at close like any other value.
TEST(VmContext, ACallsFrameEnrolsWhenItOutlivesTheCall) {
  VmContext context;
  VmContext::Enter enter(context);
  ast::FrameDescriptor d;
  d.addSlot(nullptr);
  Ref<VmFrame> kept;
  {
    VmFrame::CallHold call(VmFrame::createForArguments(d, 2));
    EXPECT_EQ(context.cycleRegistry().size(), 0u);
    kept = Ref<VmFrame>(&*call);
    call->slot(0) = Value::of(kept);
  }
  EXPECT_EQ(context.cycleRegistry().size(), 1u);
  {
    Value args[2];
    VmFrame::CallHold call(VmFrame::create(d, args, 2, true));
    EXPECT_EQ(context.cycleRegistry().size(), 1u);
  }
  EXPECT_EQ(context.cycleRegistry().size(), 1u);
  kept = nullptr;
  context.close();
  EXPECT_EQ(context.cycleRegistry().size(), 0u);
  // LeakSanitizer, in the sanitized build, checks that the frame in its cycle was freed.
}

TEST(VmContext, ValuesOutsideAnyContextAreNotEnrolled) {
  CycleRegistry registry;
  Ref<Tracked> loose = makeRef<Tracked>();
  EXPECT_EQ(registry.size(), 0u);
}

namespace {

// A root whose body calls the root again, without end.
class RecursiveRoot final : public ast::VylRootNode {
 public:
  std::string getName() const override { return "recurse"; }
  Value executeImpl(VmFrame& frame) override {
    Value args[2] = {frame.receiver(), frame.owner()};
    return ast::callRoot(this, args, 2, this);
  }
};

// A root whose body fails with a host exception.
class FailingRoot final : public ast::VylRootNode {
 public:
  explicit FailingRoot(std::string message) : message_(std::move(message)) {}
  std::string getName() const override { return "fail"; }
  Value executeImpl(VmFrame&) override { throw std::runtime_error(message_); }

 private:
  std::string message_;
};

void expectOneStackOverflow() {
  VmContext context;
  VmContext::Enter enter(context);
  auto* root = ast::makeNode<RecursiveRoot>();
  Value args[2];
  try {
    root->call(args, 2);
    FAIL() << "endless recursion returned";
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isStackOverflow());
    EXPECT_EQ(e.message(), "stackOverflow");
    EXPECT_TRUE(e.isExternalMessage());
    EXPECT_GT(e.stackTrace().size(), 100u);  // every frame passed was recorded
  }
}

}  // namespace

TEST(StackGuard, EndlessRecursionIsStackOverflowOnThisThread) { expectOneStackOverflow(); }

TEST(StackGuard, EndlessRecursionIsStackOverflowOnAnEvaluationThread) {
  StackGuard::runWithLargeStack([] { expectOneStackOverflow(); });
}

TEST(VylRootNode, HostExceptionsBecomeBugErrors) {
  VmContext context;
  VmContext::Enter enter(context);
  Value args[2];
  try {
    ast::makeNode<FailingRoot>("boom")->call(args, 2);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_TRUE(e.isBug());
    EXPECT_EQ(e.message(), "boom");
    EXPECT_FALSE(e.isExternalMessage());
  }
  try {
    ast::makeNode<FailingRoot>("")->call(args, 2);
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "None (cause has no message)");
  }
}

TEST(VylRootNode, CancellationStopsTheNextCall) {
  VmContext context;
  VmContext::Enter enter(context);
  context.cancel();
  Value args[2];
  EXPECT_THROW(ast::makeNode<RecursiveRoot>()->call(args, 2), VmCancelledException);
}
