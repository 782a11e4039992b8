// Data sizes, durations, bytes, integer sequences, regexes and member keys through their
// edge cases.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/runtime/member_key.h"
#include "core/runtime/ordered_key_map.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_regex.h"
#include "core/runtime/vm_string.h"

namespace vyl::core::runtime {
namespace {

using DS = DataSizeUnit;
using DU = DurationUnit;

std::string text(VmValue& v) { return utf16ToUtf8(v.toString()); }
std::string text(const Ref<VmDataSize>& v) { return text(*v); }
std::string text(const Ref<VmDuration>& v) { return text(*v); }

TEST(DataSize, ArithmeticAnswersInTheUnitOfGreaterOrdinal) {
  auto kb = VmDataSize::create(1, DS::KILOBYTES);
  auto b = VmDataSize::create(1, DS::BYTES);
  EXPECT_EQ(text(kb->add(*b)), "1.001.kb");
  EXPECT_EQ(text(b->add(*kb)), "1.001.kb");
  EXPECT_EQ(text(VmDataSize::create(1, DS::KIBIBYTES)->add(*kb)), "1.9765625.kib");
  EXPECT_EQ(text(VmDataSize::create(2, DS::MEGABYTES)->subtract(*VmDataSize::create(500, DS::KILOBYTES))), "1.5.mb");
  EXPECT_EQ(VmDataSize::create(1, DS::MEGABYTES)->divide(*VmDataSize::create(500, DS::KILOBYTES)), 2.0);
  EXPECT_EQ(text(VmDataSize::create(1, DS::MEGABYTES)->convertTo(DS::KILOBYTES)), "1000.kb");
  EXPECT_EQ(text(VmDataSize::create(1, DS::KIBIBYTES)->convertTo(DS::BYTES)), "1024.b");
  EXPECT_EQ(text(VmDataSize::create(3, DS::MEGABYTES)->divide(2)), "1.5.mb");
  EXPECT_EQ(text(VmDataSize::create(-7, DS::MEGABYTES)->remainder(2)), "-1.mb");
  EXPECT_EQ(text(VmDataSize::create(2, DS::MEGABYTES)->pow(2)), "4.mb");
  EXPECT_EQ(text(VmDataSize::create(1, DS::MEGABYTES)->divide(0)), "Infinity.mb");
  EXPECT_EQ(text(VmDataSize::create(0.0001, DS::KILOBYTES)), "1.0E-4.kb");
}

TEST(DataSize, EqualityHashingAndTheTotalOrder) {
  auto kb = VmDataSize::create(1, DS::KILOBYTES);
  auto thousandB = VmDataSize::create(1000, DS::BYTES);
  EXPECT_TRUE(kb->equals(thousandB->self()));
  EXPECT_EQ(kb->compareTo(*thousandB), 0);
  EXPECT_EQ(kb->hashCode(), thousandB->hashCode());
  EXPECT_NE(text(kb), text(thousandB));
  auto nan = VmDataSize::create(0, DS::MEGABYTES)->divide(0);
  EXPECT_EQ(text(nan), "NaN.mb");
  EXPECT_FALSE(nan->equals(VmDataSize::create(NAN, DS::MEGABYTES)->self()));
  EXPECT_TRUE(nan->equals(nan->self()));  // the same object
  EXPECT_EQ(nan->compareTo(*nan), 0);
  EXPECT_EQ(nan->compareTo(*VmDataSize::create(INFINITY, DS::MEGABYTES)), 1);
  auto negZero = VmDataSize::create(-0.0, DS::BYTES);
  auto zero = VmDataSize::create(0.0, DS::BYTES);
  EXPECT_TRUE(negZero->equals(zero->self()));
  EXPECT_EQ(negZero->hashCode(), zero->hashCode());
  EXPECT_EQ(negZero->compareTo(*zero), -1);
  EXPECT_EQ(text(negZero), "0.b");
}

TEST(Duration, ArithmeticComparisonAndText) {
  auto h = VmDuration::create(1, DU::HOURS);
  auto min30 = VmDuration::create(30, DU::MINUTES);
  EXPECT_EQ(text(h->add(*min30)), "1.5.h");
  EXPECT_EQ(text(min30->add(*h)), "1.5.h");
  EXPECT_EQ(text(VmDuration::create(90, DU::SECONDS)->add(*VmDuration::create(1, DU::MINUTES))), "2.5.min");
  EXPECT_EQ(VmDuration::create(1, DU::SECONDS)->divide(*VmDuration::create(500, DU::MILLIS)), 2.0);
  EXPECT_EQ(text(VmDuration::create(7, DU::SECONDS)->remainder(2)), "1.s");
  EXPECT_EQ(text(VmDuration::create(1, DU::MILLIS)->convertTo(DU::NANOS)), "1000000.ns");
  auto min = VmDuration::create(1, DU::MINUTES);
  auto sixty = VmDuration::create(60, DU::SECONDS);
  EXPECT_TRUE(min->equals(sixty->self()));
  EXPECT_EQ(min->hashCode(), sixty->hashCode());
  EXPECT_EQ(min->compareTo(*VmDuration::create(59, DU::SECONDS)), 1);
  EXPECT_EQ(VmDuration::create(3, DU::MINUTES)->compareTo(*VmDuration::create(180, DU::SECONDS)), 0);
  EXPECT_EQ(VmDuration::create(3, DU::MINUTES)->compareTo(*VmDuration::create(4, DU::MINUTES)), -1);
  EXPECT_EQ(text(VmDuration::create(2, DU::MINUTES)), "2.min");
  EXPECT_EQ(text(VmDuration::create(2.5E-4, DU::MILLIS)), "2.5E-4.ms");
  EXPECT_EQ(VmDuration::create(1, DU::HOURS)->getValue(DU::MINUTES), 60.0);
}

TEST(Bytes, ConcatenationDerivedFormsAndText) {
  auto b12 = VmBytes::create({1, 2});
  auto none = VmBytes::empty();
  EXPECT_EQ(b12->concatenate(*none).get(), b12.get());
  auto b3 = VmBytes::create({3});
  EXPECT_EQ(none->concatenate(*b3).get(), b3.get());
  EXPECT_EQ(text(*b12->concatenate(*b3)), "Bytes(1, 2, 3)");
  EXPECT_EQ(text(*none), "Bytes()");
  auto mixed = VmBytes::create({0, 16, 255});
  EXPECT_EQ(text(*mixed), "Bytes(0, 16, 255)");
  EXPECT_EQ(mixed->hex().asString()->toUtf8(), "0010ff");
  EXPECT_EQ(VmBytes::create({1, 2, 3, 4})->base64().asString()->toUtf8(), "AQIDBA==");
  EXPECT_EQ(VmBytes::create({255})->toList()->get(0).asInt(), 255);
  auto high = VmBytes::create({128, 0});
  auto it = high->iterator();
  EXPECT_EQ(it.nextLong(), 128);
  EXPECT_EQ(it.nextLong(), 0);
  EXPECT_FALSE(it.hasNext());
  struct {
    size_t length;
    const char* size;
  } sizes[] = {{0, "0.b"}, {999, "999.b"}, {1000, "1.kb"}, {1500, "1.5.kb"}, {1234567, "1.234567.mb"}};
  for (auto& c : sizes) EXPECT_EQ(text(*VmBytes::create(std::vector<uint8_t>(c.length))->getSize()), c.size);
  EXPECT_TRUE(b12->equals(VmBytes::create({1, 2})->self()));
  EXPECT_EQ(b12->hashCode(), VmBytes::create({1, 2})->hashCode());
  EXPECT_FALSE(b12->equals(VmList::of(Value::ofInt(1), Value::ofInt(2))->self()));
  EXPECT_EQ(VmBytes::create({0x80})->hashCode(), 31 * 1 + (-128));  // bytes hash signed
  Ref<VmList> list = VmList::of(Value::ofInt(1), Value::ofInt(2));
  EXPECT_EQ(VmBytes::create(list, {1, 2})->toList(), list.get());  // the list it was made from
}

TEST(IntSeq, MembersLastLengthEqualityAndText) {
  struct Case {
    int64_t start, end, step;
    std::vector<int64_t> members;
    const char* text;
  } cases[] = {
      {2, 5, 1, {2, 3, 4, 5}, "IntSeq(2, 5)"},
      {5, 2, 1, {}, "IntSeq(5, 2)"},
      {5, 2, -2, {5, 3}, "IntSeq(5, 2).step(-2)"},
      {2, 5, 2, {2, 4}, "IntSeq(2, 5).step(2)"},
      {-7, 3, 4, {-7, -3, 1}, "IntSeq(-7, 3).step(4)"},
      {3, 3, 1, {3}, "IntSeq(3, 3)"},
      {3, 3, -1, {3}, "IntSeq(3, 3).step(-1)"},
      {INT64_MAX - 7, INT64_MAX, 5, {INT64_MAX - 7, INT64_MAX - 2}, nullptr},
      {INT64_MIN + 10, INT64_MIN, INT64_MIN, {INT64_MIN + 10}, nullptr},  // the step wraps when negated
  };
  for (auto& c : cases) {
    Ref<VmIntSeq> seq = VmIntSeq::create(c.start, c.end, c.step);
    std::vector<int64_t> members;
    for (auto it = seq->iterator(); it.hasNext();) members.push_back(it.nextLong());
    EXPECT_EQ(members, c.members) << c.start << " " << c.end << " " << c.step;
    EXPECT_EQ(seq->getLength(), static_cast<int64_t>(c.members.size()));
    if (c.text) {
      EXPECT_EQ(text(*seq), c.text);
    }
  }
  auto a = VmIntSeq::create(2, 5, 2);
  auto b = VmIntSeq::create(2, 4, 2);
  EXPECT_TRUE(a->equals(b->self()));
  EXPECT_EQ(a->hashCode(), b->hashCode());
  EXPECT_TRUE(VmIntSeq::create(2, -3, 1)->equals(VmIntSeq::create(2, -2, 1)->self()));
  EXPECT_EQ(VmIntSeq::create(2, -3, 1)->hashCode(), 1);
  EXPECT_FALSE(VmIntSeq::create(3, 3, 1)->equals(VmIntSeq::create(3, 3, 5)->self()));
  auto emptySeq = VmIntSeq::create(5, 2, 1);
  EXPECT_THROW(emptySeq->iterator().nextLong(), util::NoSuchElementError);
}

TEST(IntSeq, ASpanBeyondTheIntRangeIsCountedExactly) {
  // Wrapped arithmetic would count 2 (and a negative number for the second).
  auto all = VmIntSeq::create(INT64_MIN, INT64_MAX, 1);
  EXPECT_EQ(all->getLengthExact(), static_cast<unsigned __int128>(1) << 64);
  EXPECT_THROW(all->getLength(), VmException);
  auto half = VmIntSeq::create(-1, INT64_MAX, 1);
  EXPECT_EQ(half->getLengthExact(), static_cast<unsigned __int128>(INT64_MAX) + 2);
  EXPECT_THROW(half->getLength(), VmException);
  EXPECT_EQ(VmIntSeq::create(INT64_MIN, INT64_MAX, INT64_MAX)->getLength(), 3);
  auto wide = VmIntSeq::create(INT64_MIN, INT64_MAX, INT64_MAX);
  auto it = wide->iterator();
  EXPECT_EQ(it.nextLong(), INT64_MIN);
  EXPECT_EQ(it.nextLong(), -1);
  EXPECT_EQ(it.nextLong(), INT64_MAX - 1);
  EXPECT_FALSE(it.hasNext());
}

TEST(Regex, EqualByPatternTextAndInvalidTextIsRejected) {
  auto compile = [](const char* t) {
    std::u16string s = utf8ToUtf16(t);
    return VmRegex::create(VmRegex::compile(s), VmString::create(s));
  };
  auto a = compile("a+");
  EXPECT_TRUE(a->equals(compile("a+")->self()));
  EXPECT_EQ(a->hashCode(), compile("a+")->hashCode());
  EXPECT_FALSE(a->equals(compile("aa*")->self()));
  EXPECT_FALSE(a->equals(makeStringUtf8("a+")));
  try {
    VmRegex::compile(u"(");
    FAIL();
  } catch (const VmException& e) {
    EXPECT_EQ(e.message(), "invalidRegexSyntax");
  }
  // The language's dialect: class intersection and quoting.
  auto pattern = VmRegex::compile(u"[a-z&&[^aeiou]]+\\Q.\\E");
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(icu::UnicodeString(u"xyz."), status));
  EXPECT_TRUE(m->matches(status));
}

// Ints whose halves agree, or are complements, are common (0 and -1, -n and n - 1) and easy to
// make (k times 2^32 + 1): none of these families may share one hash, or sets and maps of them
// would search a long collision list on every access.
TEST(Int, FamiliesOfIntsThatFoldAlikeHashApart) {
  std::set<int32_t> hashes;
  for (int64_t k = 0; k < 1000; ++k) {
    hashes.insert(valueHash(Value::ofInt(k)));
    hashes.insert(valueHash(Value::ofInt(-k - 1)));
    hashes.insert(valueHash(Value::ofInt(static_cast<int64_t>(static_cast<uint64_t>(k) * 4294967297u))));
  }
  // 2,999 different Ints (0 is in two families); a few chance collisions of 32-bit hashes at most.
  EXPECT_GE(hashes.size(), 2990u);
}

TEST(String, AConcatenationLongerThanAStringHoldsIsAnEvaluationError) {
  // Two halves of 2^30 code units each over pages that are mapped but never touched: the length
  // is refused before anything is copied, so the test commits no memory.
  constexpr size_t kHalf = size_t{1} << 30;
  constexpr size_t kBytes = kHalf * sizeof(char16_t);
  void* pages = mmap(nullptr, kBytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  std::u16string_view half(static_cast<const char16_t*>(pages), kHalf);
  try {
    VmString::concat(half, half);
    ADD_FAILURE() << "no error";
  } catch (const VmException& e) {
    EXPECT_FALSE(e.isBug());
    EXPECT_EQ(e.message(), "The resulting string is too large to hold in memory.");
  }
  munmap(pages, kBytes);
}

// Code-point positions of texts short and long (the long ones with surrogates answer from a
// table of sampled offsets), against a plain walk over the units: pairs, lone high and low
// surrogates, a low surrogate before a high one, and texts without surrogates.
TEST(String, CodePointPositionsAgreeWithAWalkOverTheUnits) {
  auto isHigh = [](char16_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  auto isLow = [](char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; };
  const std::u16string pieces[] = {u"a", u"\u00E9", u"\U0001F600", std::u16string(1, char16_t(0xD800)),
                                   std::u16string(1, char16_t(0xDC00))};
  uint32_t seed = 7;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (size_t length : {0u, 1u, 2u, 63u, 255u, 256u, 257u, 300u, 1000u}) {
    for (int kinds : {2, 3, 5}) {  // no surrogates, pairs only, every kind
      std::u16string units;
      while (units.size() < length) units += pieces[next() % kinds];
      units.resize(length);
      auto s = VmString::create(units);
      // The walk: starts[k] is the unit offset of code point k, and one more entry the length.
      std::vector<int32_t> starts;
      for (size_t i = 0; i < units.size(); i += isHigh(units[i]) && i + 1 < units.size() && isLow(units[i + 1]) ? 2 : 1)
        starts.push_back(static_cast<int32_t>(i));
      const int64_t count = static_cast<int64_t>(starts.size());
      starts.push_back(static_cast<int32_t>(units.size()));
      SCOPED_TRACE(testing::Message() << "length " << length << ", kinds " << kinds);
      EXPECT_EQ(s->codePointCount(), count);
      EXPECT_EQ(s->offsetOfCodePoint(-1), -1);
      EXPECT_EQ(s->offsetOfCodePoint(count + 1), -1);
      EXPECT_EQ(s->offsetOfCodePoint(int64_t{1} << 40), -1);
      for (int64_t k = 0; k <= count; ++k) ASSERT_EQ(s->offsetOfCodePoint(k), starts[static_cast<size_t>(k)]) << k;
      int64_t before = 0;
      for (uint32_t end = 0; end <= units.size(); ++end) {
        while (starts[static_cast<size_t>(before)] < static_cast<int32_t>(end)) ++before;
        ASSERT_EQ(s->codePointsBefore(end), before) << end;  // a pair that `end` splits counts once
      }
      EXPECT_EQ(s->codePointCount(), count);  // now from the table, where one was built
    }
  }
}

// The immortal values of the test below.
const HeapObject* volatile immortalsOfTheTest[2];

// Only immortal values are read by several threads. A text and a byte value built by joins so
// that each ends a growable buffer with room to spare, once immortal, are joined onto (at either
// end, and by parts) by several threads at once: each result holds the thread's own units and
// the shared value is unchanged, since no thread claims the room of a value it shares. Under
// ThreadSanitizer this also shows any write a join makes to the shared value or its buffer.
TEST(GrowableBuffer, AValueThatThreadsShareIsJoinedOntoWithoutClaimingItsRoom) {
  const std::u16string sharedUnits = std::u16string(400, u'a') + u"b";
  Ref<VmString> half = VmString::create(std::u16string(200, u'a'));
  Ref<VmString> shared = VmString::join(*VmString::join(*half, *half), *VmString::create(u"b"));
  ASSERT_EQ(shared->view(), sharedUnits);
  shared->makeImmortal();
  std::vector<uint8_t> sharedBytes(400, 1);
  sharedBytes.push_back(2);
  auto ones = VmBytes::create(std::vector<uint8_t>(200, 1));
  Ref<VmBytes> bytes = ones->concatenate(*ones)->concatenate(*VmBytes::create({2}));
  bytes->makeImmortal();
  // Kept where a leak check finds them: immortal values are never freed. The stores are
  // volatile, so that no optimiser drops them as never read.
  immortalsOfTheTest[0] = shared.get();
  immortalsOfTheTest[1] = bytes.get();

  constexpr int kThreads = 8;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 1; i <= 200; ++i) {
        const std::u16string own(static_cast<size_t>(i % 7 + 1), static_cast<char16_t>(u'c' + t));
        Ref<VmString> ownString = VmString::create(own);
        Ref<VmString> after = VmString::join(*shared, *ownString);
        Ref<VmString> twice = VmString::join(*after, *ownString);  // onto this thread's own result
        Ref<VmString> before = VmString::join(*ownString, *shared);
        const VmString::Part parts[] = {{shared.get(), {}}, {nullptr, "xy"}, {ownString.get(), {}}};
        Ref<VmString> interpolated = VmString::concat(parts);
        const std::vector<uint8_t> ownBytes(own.size(), static_cast<uint8_t>(10 + t));
        Ref<VmBytes> joinedBytes = bytes->concatenate(*VmBytes::create(ownBytes));
        std::vector<uint8_t> expectedBytes = sharedBytes;
        expectedBytes.insert(expectedBytes.end(), ownBytes.begin(), ownBytes.end());
        const auto got = joinedBytes->bytes();
        if (after->view() != sharedUnits + own || twice->view() != sharedUnits + own + own ||
            before->view() != own + sharedUnits || interpolated->view() != sharedUnits + u"xy" + own ||
            std::vector<uint8_t>(got.begin(), got.end()) != expectedBytes) {
          failures[static_cast<size_t>(t)] = "thread " + std::to_string(t) + ", step " + std::to_string(i);
          return;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(shared->view(), sharedUnits);
  const auto got = bytes->bytes();
  EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.end()), sharedBytes);
}

TEST(MemberKey, KindsAreKeptApartAndLargeMapsStayConsistent) {
  MemberKey element0 = MemberKey::element(0);
  MemberKey property0(Identifier::get("0"));
  MemberKey string0(makeStringUtf8("0"));
  EXPECT_NE(element0, property0);
  EXPECT_NE(element0, string0);
  EXPECT_NE(property0, string0);
  EXPECT_NE(MemberKey::element(1), MemberKey(Value::ofFloat(1.0)));
  EXPECT_EQ(MemberKey(Value::ofFloat(NAN)), MemberKey(Value::ofFloat(-NAN)));
  EXPECT_NE(MemberKey(Value::ofFloat(0.0)), MemberKey(Value::ofFloat(-0.0)));
  EXPECT_EQ(MemberKey(makeStringUtf8("abc")), MemberKey(makeStringUtf8("abc")));
  EXPECT_EQ(MemberKey(makeStringUtf8("abc")).hash(), MemberKey(makeStringUtf8("abc")).hash());
  EXPECT_EQ(MemberKey(property0.toValue()), property0);
  EXPECT_EQ(MemberKey(element0.toValue()), element0);

  // Past the linear limit the map switches to its hash index; order and lookups stay.
  OrderedKeyMap<int> m;
  for (int i = 0; i < 100; ++i) {
    m.put(MemberKey(makeStringUtf8(std::to_string(i))), i);
    m.put(MemberKey::element(i), -i);
  }
  EXPECT_FALSE(m.put(MemberKey(makeStringUtf8("7")), 70));  // replaced in place
  EXPECT_EQ(m.size(), 200u);
  EXPECT_EQ(*m.find(MemberKey(makeStringUtf8("7"))), 70);
  EXPECT_EQ(m.indexOf(MemberKey(makeStringUtf8("7"))), 14);
  EXPECT_EQ(*m.find(MemberKey::element(99)), -99);
  EXPECT_EQ(m.find(MemberKey::element(100)), nullptr);
}

// A run of consecutive Int keys is found by position, with no index, until a key breaks the run;
// the run may start anywhere and wrap past the largest Int.
TEST(OrderedKeyMap, ConsecutiveIntKeysAndTheKeyThatEndsTheRun) {
  for (int64_t first : {int64_t{0}, int64_t{-5}, std::numeric_limits<int64_t>::max() - 20}) {
    auto at = [&](int i) { return MemberKey::element(static_cast<int64_t>(static_cast<uint64_t>(first) + i)); };
    OrderedKeyMap<int> m;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(m.put(at(i), i));
    EXPECT_EQ(*m.find(at(0)), 0);
    EXPECT_EQ(*m.find(at(49)), 49);
    EXPECT_EQ(m.find(at(50)), nullptr);
    EXPECT_EQ(m.find(at(-1)), nullptr);
    EXPECT_EQ(m.find(MemberKey(Value::ofFloat(static_cast<double>(first)))), nullptr);
    EXPECT_EQ(m.find(MemberKey(makeStringUtf8("0"))), nullptr);
    EXPECT_EQ(m.find(MemberKey(Identifier::get("x"))), nullptr);
    EXPECT_FALSE(m.put(at(10), 100));  // replaced in place, the run goes on
    EXPECT_TRUE(m.put(at(50), 50));

    OrderedKeyMap<int> copy = m;
    // A key out of order ends the run: every key is still found, at its first position.
    EXPECT_TRUE(m.put(at(-3), -3));
    EXPECT_TRUE(m.put(MemberKey(makeStringUtf8("s")), 7));
    EXPECT_TRUE(m.put(at(51), 51));
    EXPECT_EQ(m.size(), 54u);
    for (int i = 0; i <= 51; ++i) EXPECT_EQ(*m.find(at(i)), i == 10 ? 100 : i) << i;
    EXPECT_EQ(*m.find(at(-3)), -3);
    EXPECT_EQ(m.indexOf(at(-3)), 51);
    EXPECT_EQ(*m.find(MemberKey(makeStringUtf8("s"))), 7);
    EXPECT_EQ(m.find(at(52)), nullptr);
    EXPECT_EQ(m.at(51).key, at(-3));

    // The copy keeps the run and takes no part in the changes after it.
    EXPECT_EQ(copy.size(), 51u);
    EXPECT_EQ(*copy.find(at(50)), 50);
    EXPECT_EQ(copy.find(at(-3)), nullptr);
  }
}

// Keys that need the value model's equality (Strings, Floats, null) are found only among keys of
// their own kind: a map of names and Ints rejects them at once, and one that has taken such a key
// (or a copy of it) finds equal keys by value; a cleared map holds none again.
TEST(OrderedKeyMap, KeysComparedByValueAmongNamesAndInts) {
  OrderedKeyMap<int> m;
  const MemberKey name(Identifier::get("default"));
  EXPECT_TRUE(m.put(name, 1));
  EXPECT_FALSE(m.put(name, 2));
  EXPECT_TRUE(m.put(MemberKey::element(3), 3));
  for (const MemberKey& k : {MemberKey(makeStringUtf8("default")), MemberKey(Value::ofFloat(3.0)),
                             MemberKey(Value::null())}) {
    EXPECT_EQ(m.find(k), nullptr);
    EXPECT_EQ(m.indexOf(k), -1);
  }
  EXPECT_EQ(*m.find(name), 2);
  EXPECT_EQ(m.indexOf(MemberKey::element(3)), 1);

  OrderedKeyMap<int> names = m;
  EXPECT_TRUE(m.put(MemberKey(makeStringUtf8("a")), 4));
  EXPECT_TRUE(m.put(MemberKey(Value::ofFloat(3.0)), 5));
  OrderedKeyMap<int> copy = m;
  for (const OrderedKeyMap<int>* map : {&m, &copy}) {
    EXPECT_EQ(*map->find(MemberKey(makeStringUtf8("a"))), 4);  // another String object, equal
    EXPECT_EQ(*map->find(MemberKey(Value::ofFloat(3.0))), 5);
    EXPECT_EQ(*map->find(MemberKey::element(3)), 3);
  }
  EXPECT_EQ(names.find(MemberKey(makeStringUtf8("a"))), nullptr);
  names = copy;
  EXPECT_EQ(*names.find(MemberKey(makeStringUtf8("a"))), 4);
  m.clear();
  EXPECT_EQ(m.find(MemberKey(makeStringUtf8("a"))), nullptr);
  EXPECT_TRUE(m.put(MemberKey(makeStringUtf8("a")), 6));
  EXPECT_EQ(*m.find(MemberKey(makeStringUtf8("a"))), 6);
}

}  // namespace
}  // namespace vyl::core::runtime
