// The binary encoding: the bytes of each value kind, member counts, and Python's msgpack reader.
#include "core/runtime/vm_vyl_binary_encoder.h"
#include "core/stdlib/vylbinary/renderer_nodes.h"

#include "render_fixture.h"

namespace vyl::core::rendertest {
namespace {

using stdlib::vylbinary::RendererNodes;

// Renders values to the binary format and compares the output with bytes written out in hex. Most
// tests go through the fixture's encode, which dumps the renderer's output with hex, while str8
// spells out expected short strings. The last test hands a rendered document to Python's msgpack
// module, so the format is also checked by an independent reader.
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  // The bytes are taken as unsigned because a plain char may be signed, and a byte such as C3
  // would then give a negative index into the digits.
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// "A7 'Dynamic'": a str header and its text, as the expectations below write them.
std::string str8(const std::string& text) {
  // The length sits in the low five bits of this header, so the helper suits texts of up to 31
  // bytes. Dynamic has 7, giving A7; a longer text would spill into the tag bits.
  std::string out = hex(std::string(1, static_cast<char>(0xA0 | text.size())));
  for (unsigned char c : text) out += ' ' + hex(std::string(1, static_cast<char>(c)));
  return out;
}

class BinaryEncoderTest : public RenderTest {
 protected:
  // Without settings of its own, a test gets a fresh default renderer on each call.
  std::string encode(const Value& v, VmTyped* r = nullptr) { return hex(RendererNodes::renderValue(r ? r : settings({}), v)); }
};

TEST_F(BinaryEncoderTest, Scalars) {
  struct Case {
    Value value;
    const char* bytes;
  };
  // Integers take the shortest form that fits: 127 is a single byte, 128 needs a CC prefix, and
  // -33 is just below the one-byte range, so it becomes D0 DF. Floats keep eight bytes even for
  // 1.0, and negative zero keeps its sign bit. A lone surrogate has no UTF-8 form and is written
  // as a question mark.
  std::vector<Case> cases = {
      {I(1), "01"},
      {I(-1), "FF"},
      {I(127), "7F"},
      {I(128), "CC 80"},
      {I(-33), "D0 DF"},
      {I(65536), "CE 00 01 00 00"},
      {I(INT64_MAX), "CF 7F FF FF FF FF FF FF FF"},
      {I(INT64_MIN), "D3 80 00 00 00 00 00 00 00"},
      {F(1.0), "CB 3F F0 00 00 00 00 00 00"},
      {F(-0.0), "CB 80 00 00 00 00 00 00 00"},
      {B(true), "C3"},
      {B(false), "C2"},
      {nul(), "C0"},
      {str(""), "A0"},
      {str("abc"), "A3 61 62 63"},
      {str16(u"a\xD800"), "A2 61 3F"},
  };
  for (const Case& c : cases) EXPECT_EQ(encode(c.value), c.bytes);
  // Forty bytes exceed the 31 that a one-byte header can hold, so the length follows in a byte of
  // its own, 28 in hex.
  EXPECT_EQ(encode(str(std::string(40, 'x'))).substr(0, 6), "D9 28 ");
}

TEST_F(BinaryEncoderTest, Collections) {
  // The outer array has two items, a code for the kind of value and the contents. Here 04 marks a
  // list, followed by an array holding 1 and 2.
  EXPECT_EQ(encode(list({I(1), I(2)})), "92 04 92 01 02");
  EXPECT_EQ(encode(set({})), "92 06 90");
  EXPECT_EQ(encode(map({{str("a"), I(1)}})), "92 02 81 A1 61 01");
  EXPECT_EQ(encode(listing({I(1)})), "92 05 91 01");
  EXPECT_EQ(encode(mapping({{I(1), nul()}})), "92 03 81 01 C0");
  // The number is written as a float although 5 was passed in, followed by the unit's name, min.
  EXPECT_EQ(encode(duration(5, DurationUnit::MINUTES)), "93 07 CB 40 14 00 00 00 00 00 00 A3 6D 69 6E");
  EXPECT_EQ(encode(dataSize(1.5, DataSizeUnit::GIGABYTES)), "93 08 CB 3F F8 00 00 00 00 00 00 A2 67 62");
  // The first 0A is the code of the kind, the second is the end of the range, 10. The last item is
  // the step, 1 when none is given.
  EXPECT_EQ(encode(intSeq(1, 10)), "94 0A 01 0A 01");
  EXPECT_EQ(encode(intSeq(1, 10, 4)), "94 0A 01 0A 04");
  EXPECT_EQ(encode(pair(I(1), str("a"))), "93 09 01 A1 61");
  EXPECT_EQ(encode(bytes({1, 2})), "92 0F C4 02 01 02");
  EXPECT_EQ(encode(fn1([](const Value& v) { return v; })), "91 0E");
  EXPECT_EQ(encode(list({directive("")})), "92 04 91");  // empty directive bytes: nothing at all
  // A directive's bytes go out as they stand, without a header, so C0 itself becomes the list's
  // element.
  EXPECT_EQ(encode(list({directive("\xC0")})), "92 04 91 C0");
}

TEST_F(BinaryEncoderTest, Objects) {
  // An object is an array of four: its code, class name, module URI and members. Each member is in
  // turn an array of three, with 10 marking a property by name and 12 an element by index.
  EXPECT_EQ(encode(dynOf({prop("x", I(1)), elem(str("a"))})),
            "94 01 " + str8("Dynamic") + " " + str8("vyl:base") + " 92 93 10 A1 78 01 93 12 00 A1 61");
  // Entries of a Dynamic are wrapped; a listing inside keeps its elements bare.
  EXPECT_EQ(encode(dynOf({entry(I(1), listing({I(2)}))})),
            "94 01 " + str8("Dynamic") + " " + str8("vyl:base") + " 91 93 11 01 92 05 91 02");
  Ref<VmClass> c = userClass("Point", {"x", "y"});
  // The unset x is written as null and still counted, so a reader finds both declared properties
  // in order.
  EXPECT_EQ(encode(Value::of(instance(c.get(), {{"y", I(2)}}))),
            "94 01 " + str8("test#Point") + " " + str8("file:///test.vyl") + " 92 93 10 A1 78 C0 93 10 A1 79 02");
  EXPECT_EQ(encode(c->self()), "93 0C " + str8("test#Point") + " " + str8("file:///test.vyl"));
}

// An encoder keeps the header of the class it last met and each name's item: objects of
// alternating classes, and names shared between them, come out as each does on its own.
TEST_F(BinaryEncoderTest, RepeatedClassesAndNamesAreTheBytesOfEachObjectAlone) {
  Ref<VmClass> point = userClass("Point", {"x", "y"});
  Ref<VmClass> other = userClass("Other", {"x"});
  // The order matters: c repeats the class of b, d returns to Dynamic, and f returns to Point
  // after Other. The names x and y recur across different classes.
  Value a = dyn({{"x", I(1)}, {"y", str("a")}}), b = Value::of(instance(point.get(), {{"x", I(2)}})),
        c = Value::of(instance(point.get(), {})), d = dyn({{"y", I(3)}}),
        e = Value::of(instance(other.get(), {{"x", I(4)}})), f = Value::of(instance(point.get(), {{"y", I(5)}}));
  // Six objects make the inner array header 96. Each object's bytes are then added from a separate
  // encode call, which cannot draw on the objects before it.
  std::string alone = "92 05 96";
  for (const Value& o : {a, b, c, d, e, f}) alone += " " + encode(o);
  EXPECT_EQ(encode(listing({a, b, c, d, e, f})), alone);
}

TEST_F(BinaryEncoderTest, MemberCountMatchesWhatIsWritten) {
  // Hidden and external properties and a module's classes are not written, nor counted.
  Value m = module({{"a", I(1)}});
  VmClass* moduleClass = m.as<VmTyped>()->getVmClass();
  declare(moduleClass, "h", VmModifier::HIDDEN, I(2));
  declare(moduleClass, "e", VmModifier::EXTERNAL, I(3));
  declare(moduleClass, "Declared", VmModifier::CLASS, userClass("Declared", {})->self());
  // The count comes before the members, so it has to leave out the same ones as the writing does.
  // A count of four here would make a reader take whatever follows as members.
  EXPECT_EQ(encode(m), "94 01 " + str8("test") + " " + str8("file:///test.vyl") + " 91 93 10 A1 61 01");
}

TEST_F(BinaryEncoderTest, DocumentsAndValuesAreTheSameBytes) {
  Value v = dyn({{"l", list({I(1)})}});
  VmTyped* r = settings({});
  EXPECT_EQ(RendererNodes::renderDocument(r, v), RendererNodes::renderValue(r, v));
  // The converters apply to properties, but never to a pair's parts.
  Value converters = mapping({{baseClass(Id::Int)->self(), fn1([](const Value&) { return I(0); })}});
  // The converter turns an Int into 0, so property a ends in 00, while the pair's two fives stay
  // 05 05.
  EXPECT_EQ(encode(dyn({{"a", I(5)}, {"p", pair(I(5), I(5))}}), settings({{"converters", converters}})),
            "94 01 " + str8("Dynamic") + " " + str8("vyl:base") + " 92 93 10 A1 61 00 93 10 A1 70 93 09 05 05");
}

TEST_F(BinaryEncoderTest, PythonReadsTheEncoding) {
  Ref<VmClass> c = userClass("Point", {"x", "y"});
  // The values cross size limits: an integer beyond 32 bits, a character that takes two UTF-16
  // units, and a string longer than 65535 bytes, the most that a 16-bit length can express.
  Value v = dyn({{"i", I(-123456789012LL)},
                 {"s", str16(u"caf\u00e9 \U0001F600")},
                 {"l", listing({F(0.5), B(true), nul()})},
                 {"m", map({{I(1), list({})}, {str("k"), mapping({{str("a"), bytes({0, 255})}})}})},
                 {"t", Value::of(instance(c.get(), {{"x", I(1)}}))},
                 {"long", listing({str(std::string(70000, 'z'))})}});
  std::string out;
  // The script opens the rendered document through its first argument. Strict map keys are turned
  // off because one map has the integer key 1, which msgpack otherwise refuses. The unset y of the
  // Point must arrive as None.
  int status = runPython("msgpack",
                         "import sys, msgpack\n"
                         "v = msgpack.unpackb(open(sys.argv[1], 'rb').read(), raw=False, strict_map_key=False)\n"
                         "assert v[0] == 1 and v[1] == 'Dynamic' and v[2] == 'vyl:base', v[:3]\n"
                         "props = {p[1]: p[2] for p in v[3]}\n"
                         "assert all(p[0] == 0x10 for p in v[3])\n"
                         "assert props['i'] == -123456789012\n"
                         "assert props['s'] == 'caf\\u00e9 \\U0001F600'\n"
                         "assert props['l'] == [5, [0.5, True, None]]\n"
                         "m = props['m']\n"
                         "assert m[0] == 2 and m[1][1] == [4, []], m\n"
                         "assert m[1]['k'] == [3, {'a': [15, b'\\x00\\xff']}], m\n"
                         "t = props['t']\n"
                         "assert t[:3] == [1, 'test#Point', 'file:///test.vyl'] and t[3] == [[16, 'x', 1], [16, 'y', None]], t\n"
                         "assert props['long'] == [5, ['z' * 70000]]\n",
                         {RendererNodes::renderDocument(settings({}), v)}, out);
  // A failed assertion in the script ends Python with a non-zero status, and the collected output
  // is then shown with the failure.
  EXPECT_EQ(status, 0) << out;
}

}  // namespace
}  // namespace vyl::core::rendertest
