// The members of `Int`, `Float` and `Boolean`.
#include "core/stdlib/base/number_nodes.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_string.h"
#include "core/util/checked_math.h"
#include "core/util/float_text.h"
#include "core/util/math_utils.h"

namespace vyl::core::stdlib::base::number_members {

using runtime::MessageArgument;
using runtime::VmDataSize;
using runtime::VmDuration;

namespace {

// Implements the number and boolean members as functions over evaluated values, from unit
// conversion and bit operations to rounding and decimal text. Members without arguments check the
// receiver through `intOf` or `floatOf`; those with arguments test the types themselves and pass
// the original values to `node.fallback` on a mismatch. Neither `unsupported` nor `fallback` may
// return, because the value is read as the checked type right after. The longest path is
// `floatToFixed`, which sends finite values to `fixedText` for rounding on decimal digits.
int64_t intOf(ExternalMemberNode& node, const Value& r) {
  if (!r.isInt()) node.unsupported(r);
  return r.asInt();
}
double floatOf(ExternalMemberNode& node, const Value& r) {
  if (!r.isFloat()) node.unsupported(r);
  return r.asFloat();
}
// `fromAscii` fits because the callers pass only number text.
Value text(const std::string& s) { return Value::ofString(runtime::VmString::fromAscii(s)); }

// A unit text that names no unit never passes the parameter's type; should one arrive anyway,
// no unit-less value is made.
template <class Unit>
Unit unitOf(const std::optional<Unit>& unit) {
  if (!unit) throw runtime::VmExceptionBuilder().bug("Unknown unit text.").build();
  return *unit;
}

// Both bounds are inclusive, and `x` is the receiver as a double. A NaN on either side makes its
// comparison false, and so does a start above the end.
Value between(M2& node, const Value& r, const Value& start, const Value& end, double x, bool intReceiver) {
  auto asDouble = [](const Value& v) { return v.isInt() ? static_cast<double>(v.asInt()) : v.asFloat(); };
  if (!(start.isInt() || start.isFloat()) || !(end.isInt() || end.isFloat())) node.fallback(r, start, end);
  // Two Ints are compared as integers because doubles lose precision beyond 2^53: with start
  // 9007199254740993 and receiver 9007199254740992 the integer test is false, while as doubles
  // both become 9007199254740992 and would pass.
  bool lower = intReceiver && start.isInt() ? start.asInt() <= r.asInt() : asDouble(start) <= x;
  bool upper = intReceiver && end.isInt() ? r.asInt() <= end.asInt() : x <= asDouble(end);
  return Value::ofBoolean(lower && upper);
}

}  // namespace

// ---- Int

template <DurationUnit kUnit>
Value intDuration(P& node, const Value& r) {
  return Value::of(VmDuration::create(static_cast<double>(intOf(node, r)), kUnit));
}
template <DataSizeUnit kUnit>
Value intDataSize(P& node, const Value& r) {
  return Value::of(VmDataSize::create(static_cast<double>(intOf(node, r)), kUnit));
}
template <DurationUnit kUnit>
Value floatDuration(P& node, const Value& r) {
  return Value::of(VmDuration::create(floatOf(node, r), kUnit));
}
template <DataSizeUnit kUnit>
Value floatDataSize(P& node, const Value& r) {
  return Value::of(VmDataSize::create(floatOf(node, r), kUnit));
}
// The templates are defined in this source file, so other translation units can link only to the
// units instantiated here. A new unit needs its line in this list.
#define VYL_INSTANTIATE_UNITS(prefix)                                                                  \
  template Value prefix##Duration<DurationUnit::NANOS>(P&, const Value&);                            \
  template Value prefix##Duration<DurationUnit::MICROS>(P&, const Value&);                           \
  template Value prefix##Duration<DurationUnit::MILLIS>(P&, const Value&);                           \
  template Value prefix##Duration<DurationUnit::SECONDS>(P&, const Value&);                          \
  template Value prefix##Duration<DurationUnit::MINUTES>(P&, const Value&);                          \
  template Value prefix##Duration<DurationUnit::HOURS>(P&, const Value&);                            \
  template Value prefix##Duration<DurationUnit::DAYS>(P&, const Value&);                             \
  template Value prefix##DataSize<DataSizeUnit::BYTES>(P&, const Value&);                            \
  template Value prefix##DataSize<DataSizeUnit::KILOBYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::KIBIBYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::MEGABYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::MEBIBYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::GIGABYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::GIBIBYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::TERABYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::TEBIBYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::PETABYTES>(P&, const Value&);                        \
  template Value prefix##DataSize<DataSizeUnit::PEBIBYTES>(P&, const Value&);
// The argument is pasted onto the names, so `int` yields `intDuration` and `intDataSize`.
VYL_INSTANTIATE_UNITS(int)
VYL_INSTANTIATE_UNITS(float)
#undef VYL_INSTANTIATE_UNITS

Value intSign(P& node, const Value& r) {
  int64_t x = intOf(node, r);
  // The comparisons count as 0 or 1: for -5 this is 0 - 1 = -1, for 0 it is 0 - 0.
  return Value::ofInt((x > 0) - (x < 0));
}
// The magnitude of the smallest int64 does not fit in an int64, so that case is left to
// `VmSafeMath`.
Value intAbs(P& node, const Value& r) { return Value::ofInt(util::VmSafeMath::abs(intOf(node, r))); }
Value intSelf(P& node, const Value& r) { return Value::ofInt(intOf(node, r)); }
Value intSelf0(M0& node, const Value& r) { return Value::ofInt(intOf(node, r)); }
Value intInv(P& node, const Value& r) { return Value::ofInt(~intOf(node, r)); }
// Zero counts as positive.
Value intIsPositive(P& node, const Value& r) { return Value::ofBoolean(intOf(node, r) >= 0); }
// `intOf` is called just for its type check; the answer is the same for every Int.
Value intIsFinite(P& node, const Value& r) { return intOf(node, r), Value::ofBoolean(true); }
Value intIsInfinite(P& node, const Value& r) { return intOf(node, r), Value::ofBoolean(false); }
Value intIsNaN(P& node, const Value& r) { return intOf(node, r), Value::ofBoolean(false); }
// Testing the low bit also works for negative numbers: -3 & 1 is 1, whereas -3 % 2 is -1 in C++.
Value intIsEven(P& node, const Value& r) { return Value::ofBoolean((intOf(node, r) & 1) == 0); }
Value intIsOdd(P& node, const Value& r) { return Value::ofBoolean((intOf(node, r) & 1) != 0); }
Value intIsNonZero(P& node, const Value& r) { return Value::ofBoolean(intOf(node, r) != 0); }
Value intToFloat(M0& node, const Value& r) { return Value::ofFloat(static_cast<double>(intOf(node, r))); }
Value intToString(M0& node, const Value& r) { return text(std::to_string(intOf(node, r))); }

Value intToChar(M0& node, const Value& r) {
  int64_t x = intOf(node, r);
  // The limit is the highest Unicode code point; larger or negative values raise an error before
  // any narrowing cast.
  if (x < 0 || x > 0x10FFFF) throw node.exceptionBuilder().evalError("invalidCodePoint", {MessageArgument::ofInt(x)}).build();
  std::u16string out;
  if (x < 0x10000) {
    out.push_back(static_cast<char16_t>(x));
  } else {
    // Code points above 0xFFFF take two UTF-16 units, ten bits each after subtracting 0x10000. For
    // 0x1F600 the rest is 0xF600, giving 0xD83D and then 0xDE00.
    out.push_back(static_cast<char16_t>(0xD800 + ((x - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((x - 0x10000) & 0x3FF)));
  }
  return runtime::makeString(out);
}

Value intToRadixString(M1& node, const Value& r, const Value& radixV) {
  if (!r.isInt() || !radixV.isInt()) node.fallback(r, radixV);
  int64_t x = r.asInt();
  int32_t radix = static_cast<int32_t>(radixV.asInt());
  // A radix outside 2 to 36 falls back to decimal instead of raising an error; it also keeps the
  // index below within the 36 digit characters.
  if (radix < 2 || radix > 36) radix = 10;
  // Negating in unsigned arithmetic gives the right magnitude, 2^63, even for the smallest int64,
  // where signed negation would overflow.
  uint64_t magnitude = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  std::string digits;
  // The body runs at least once so that 0 yields "0". Digits come out lowest first: -26 in radix
  // 16 collects "a", "1", "-" and is reversed to "-1a".
  do {
    digits.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<uint64_t>(radix)]);
    magnitude /= static_cast<uint64_t>(radix);
  } while (magnitude != 0);
  if (x < 0) digits.push_back('-');
  return text(std::string(digits.rbegin(), digits.rend()));
}

Value intToFixed(M1& node, const Value& r, const Value& digitsV) {
  if (!r.isInt() || !digitsV.isInt()) node.fallback(r, digitsV);
  std::string out = std::to_string(r.asInt());
  int32_t digits = static_cast<int32_t>(digitsV.asInt());
  // An Int has no fraction, so only zeros are added: 7 with 2 digits gives "7.00". With 0 digits
  // the point is left out too.
  if (digits > 0) out += "." + std::string(static_cast<size_t>(digits), '0');
  return text(out);
}

Value intToDuration(M1& node, const Value& r, const Value& unit) {
  if (!r.isInt() || !unit.isString()) node.fallback(r, unit);
  return Value::of(VmDuration::create(static_cast<double>(r.asInt()),
                                      unitOf(runtime::parseDurationUnit(unit.asString()->view()))));
}
Value intToDataSize(M1& node, const Value& r, const Value& unit) {
  if (!r.isInt() || !unit.isString()) node.fallback(r, unit);
  return Value::of(VmDataSize::create(static_cast<double>(r.asInt()),
                                      unitOf(runtime::parseDataSizeUnit(unit.asString()->view()))));
}

namespace {
template <class Op>
Value bits(M1& node, const Value& r, const Value& n, Op op) {
  if (!r.isInt() || !n.isInt()) node.fallback(r, n);
  return Value::ofInt(op(r.asInt(), n.asInt()));
}
}  // namespace

// Shift counts are the low six bits of n: never an error, never undefined.
Value intShl(M1& node, const Value& r, const Value& n) {
  return bits(node, r, n, [](int64_t x, int64_t c) {
    // The shift is done unsigned so that bits leaving the top are simply dropped. A count of 65
    // shifts by 1, and -1 shifts by 63.
    return static_cast<int64_t>(static_cast<uint64_t>(x) << (c & 63));
  });
}
Value intShr(M1& node, const Value& r, const Value& n) {
  // The signed shift copies the sign bit down: -8 shifted by 1 is -4.
  return bits(node, r, n, [](int64_t x, int64_t c) { return x >> (c & 63); });
}
Value intUshr(M1& node, const Value& r, const Value& n) {
  return bits(node, r, n, [](int64_t x, int64_t c) {
    // The unsigned shift fills with zeros: -1 shifted by 60 is 15.
    return static_cast<int64_t>(static_cast<uint64_t>(x) >> (c & 63));
  });
}
Value intAnd(M1& node, const Value& r, const Value& n) {
  return bits(node, r, n, [](int64_t x, int64_t y) { return x & y; });
}
Value intOr(M1& node, const Value& r, const Value& n) {
  return bits(node, r, n, [](int64_t x, int64_t y) { return x | y; });
}
Value intXor(M1& node, const Value& r, const Value& n) {
  return bits(node, r, n, [](int64_t x, int64_t y) { return x ^ y; });
}

Value intIsBetween(M2& node, const Value& r, const Value& start, const Value& end) {
  if (!r.isInt()) node.fallback(r, start, end);
  return between(node, r, start, end, static_cast<double>(r.asInt()), true);
}

// ---- Float

Value floatSign(P& node, const Value& r) {
  double x = floatOf(node, r);
  // Returning `x` itself keeps the sign of -0.0 and passes NaN through.
  if (x == 0.0 || std::isnan(x)) return Value::ofFloat(x);
  return Value::ofFloat(x > 0 ? 1.0 : -1.0);
}
Value floatAbs(P& node, const Value& r) { return Value::ofFloat(std::fabs(floatOf(node, r))); }
Value floatCeil(P& node, const Value& r) { return Value::ofFloat(std::ceil(floatOf(node, r))); }
Value floatFloor(P& node, const Value& r) { return Value::ofFloat(std::floor(floatOf(node, r))); }
// -0.0 counts as positive because it equals 0.0; NaN does not.
Value floatIsPositive(P& node, const Value& r) { return Value::ofBoolean(floatOf(node, r) >= 0.0); }
Value floatIsFinite(P& node, const Value& r) { return Value::ofBoolean(std::isfinite(floatOf(node, r))); }
Value floatIsInfinite(P& node, const Value& r) { return Value::ofBoolean(std::isinf(floatOf(node, r))); }
Value floatIsNaN(P& node, const Value& r) { return Value::ofBoolean(std::isnan(floatOf(node, r))); }
Value floatIsNonZero(P& node, const Value& r) { return Value::ofBoolean(floatOf(node, r) != 0.0); }

Value floatRound(M0& node, const Value& r) {
  // Whole numbers with ties to even; from 2^52 on every value is whole already.
  double x = floatOf(node, r);
  double a = std::fabs(x);
  // The constant is 2^52, where neighbouring doubles are 1 apart. Adding it to a smaller magnitude
  // rounds the fraction away, ties to even, and subtracting it leaves the whole number: 2.5
  // becomes 2 and 3.5 becomes 4. NaN and infinities fail the test and stay as they are.
  if (a < 4503599627370496.0) {
    // `volatile` forces the sum to be stored as a double, so the compiler cannot cancel the
    // addition against the subtraction.
    volatile double shifted = a + 4503599627370496.0;
    a = shifted - 4503599627370496.0;
  }
  // The rounding worked on the magnitude, so the sign is put back here; -0.3 gives -0.0.
  return Value::ofFloat(std::copysign(a, x));
}
Value floatTruncate(M0& node, const Value& r) { return Value::ofFloat(util::VmSafeMath::truncate(floatOf(node, r))); }
Value floatToInt(M0& node, const Value& r) {
  double x = floatOf(node, r);
  auto v = util::MathUtils::roundToLongTowardZero(x);
  if (v) return Value::ofInt(*v);
  // An empty result has two causes, told apart for the message: a finite value outside the Int
  // range, or NaN and the infinities.
  const char* key = std::isfinite(x) ? "cannotConvertLargeFloat" : "cannotConvertNonFiniteFloat";
  throw node.exceptionBuilder().evalError(key, {MessageArgument::program("Float", r)}).build();
}
Value floatToFloat(M0& node, const Value& r) { return Value::ofFloat(floatOf(node, r)); }
Value floatToString(M0& node, const Value& r) { return text(util::floatToString(floatOf(node, r))); }

// Formats a finite `x` with exactly `n` fraction digits by editing its shortest decimal text. `n`
// must not be negative, since it is cast to `size_t` for padding.
std::string fixedText(double x, int32_t n) {
  // The shortest decimal, as digits d1..dk with the point after `pointAt` of them.
  std::string shortest = util::floatToString(std::fabs(x));
  std::string digits;
  int64_t pointAt = 0;
  {
    // The mantissa must contain a point. "1.25E-7" becomes digits "125" with `pointAt` 1 - 7 = -6,
    // meaning six zeros between the point and the first digit.
    size_t e = shortest.find('E');
    std::string mantissa = shortest.substr(0, e);
    int64_t exponent = e == std::string::npos ? 0 : std::stoll(shortest.substr(e + 1));
    size_t dot = mantissa.find('.');
    digits = mantissa.substr(0, dot) + mantissa.substr(dot + 1);
    pointAt = static_cast<int64_t>(dot) + exponent;
  }
  // Normalise: no leading zeros before the first significant digit.
  size_t lead = 0;
  while (lead + 1 < digits.size() && digits[lead] == '0') ++lead;
  digits.erase(0, lead);
  // Each removed zero moves the point one place left relative to the remaining digits: "0.05"
  // starts as "005" with `pointAt` 1 and ends as "5" with -1. One digit always stays, so zero
  // remains "0".
  pointAt -= static_cast<int64_t>(lead);
  int64_t fraction = static_cast<int64_t>(digits.size()) - pointAt;  // digits after the point
  if (fraction > n) {
    // Cut after n fraction digits and round on what is dropped.
    int64_t keep = pointAt + n;
    // A negative `keep` means the cut lies before the first digit, so the gap is filled with
    // zeros. For 0.0009 and n = 2 the dropped part then starts with 0 and rounds down.
    std::string dropped = keep >= 0 ? digits.substr(static_cast<size_t>(keep)) : std::string(-keep, '0') + digits;
    std::string kept = keep > 0 ? digits.substr(0, static_cast<size_t>(keep)) : "";
    bool up;
    if (dropped[0] != '5') {
      up = dropped[0] > '5';
    } else if (dropped.find_first_not_of('0', 1) != std::string::npos) {
      up = true;
    } else {
      // A final 5: settled on the exact binary value against the shortest decimal.
      char exact[1100];
      // A double has at most 767 significant decimal digits, so this prints its exact value. The
      // text takes at most 1082 bytes including the terminator, which the buffer holds.
      std::snprintf(exact, sizeof exact, "%.1074e", std::fabs(x));
      std::string exactDigits(1, exact[0]);
      const char* p = exact + 2;
      while (*p && *p != 'e') exactDigits += *p++;
      // Both have the same leading digit position (a correctly rounded shortest decimal never
      // crosses a power of ten for a 5-terminated value), so compare the digit strings.
      std::string padded = digits + std::string(exactDigits.size() > digits.size() ? exactDigits.size() - digits.size() : 0, '0');
      // For 1.005 and n = 2 the digits are "1005" but the stored double is 1.00499999..., so the
      // decimal compares greater and the result is "1.00".
      int cmp = padded.compare(0, exactDigits.size(), exactDigits);
      if (cmp == 0) {
        // An exact tie goes to the even digit: 0.125 with 2 digits gives "0.12", 0.375 gives
        // "0.38". With nothing kept the last digit counts as 0, so 0.5 with no digits gives "0".
        int last = kept.empty() ? 0 : kept.back() - '0';
        up = last % 2 == 1;
      } else {
        up = cmp < 0;  // the decimal lies below x
      }
    }
    if (keep <= 0) {
      // Only fraction zeros are kept: the result is 0 or one unit in the last place.
      digits = up ? "1" : "0";
      // For 0.007 and n = 2, digit "1" with `pointAt` -1 is laid out as "0.01".
      pointAt = up ? 1 - n : 1;
    } else {
      if (up) {
        // Carries leftwards over trailing nines. If all digits were nines, a leading 1 is added
        // and the point moves with it: 9.96 with one digit keeps "99", which becomes "100" with
        // `pointAt` 2, hence "10.0".
        int64_t i = static_cast<int64_t>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
        if (i < 0) {
          kept.insert(kept.begin(), '1');
          ++pointAt;
        } else {
          ++kept[static_cast<size_t>(i)];
        }
      }
      digits = kept;
    }
  }
  // Lay out: pad the integer part and the fraction with zeros.
  std::string whole, frac;
  if (pointAt <= 0) {
    whole = "0";
    frac = std::string(static_cast<size_t>(-pointAt), '0') + digits;
  } else if (pointAt >= static_cast<int64_t>(digits.size())) {
    // Large values can have fewer digits than integer places, so the missing places are filled
    // with zeros and the fraction starts empty.
    whole = digits + std::string(static_cast<size_t>(pointAt - static_cast<int64_t>(digits.size())), '0');
  } else {
    whole = digits.substr(0, static_cast<size_t>(pointAt));
    frac = digits.substr(static_cast<size_t>(pointAt));
  }
  if (frac.size() < static_cast<size_t>(n)) frac += std::string(static_cast<size_t>(n) - frac.size(), '0');
  frac.resize(static_cast<size_t>(n));
  size_t nonZero = whole.find_first_not_of('0');
  whole = nonZero == std::string::npos ? "0" : whole.substr(nonZero);
  // The sign comes from `x`, not from the rounded digits, so -0.001 with 2 digits gives "-0.00".
  std::string out = std::signbit(x) ? "-" : "";
  out += whole;
  if (n > 0) out += "." + frac;
  return out;
}

Value floatToFixed(M1& node, const Value& r, const Value& digitsV) {
  if (!r.isFloat() || !digitsV.isInt()) node.fallback(r, digitsV);
  double x = r.asFloat();
  // NaN and the infinities have no digits to cut, so they must leave before `fixedText` parses the
  // text.
  if (!std::isfinite(x)) return text(util::floatToString(x));
  return text(fixedText(x, static_cast<int32_t>(digitsV.asInt())));
}

Value floatToDuration(M1& node, const Value& r, const Value& unit) {
  if (!r.isFloat() || !unit.isString()) node.fallback(r, unit);
  return Value::of(VmDuration::create(r.asFloat(), unitOf(runtime::parseDurationUnit(unit.asString()->view()))));
}
Value floatToDataSize(M1& node, const Value& r, const Value& unit) {
  if (!r.isFloat() || !unit.isString()) node.fallback(r, unit);
  return Value::of(VmDataSize::create(r.asFloat(), unitOf(runtime::parseDataSizeUnit(unit.asString()->view()))));
}

Value floatIsBetween(M2& node, const Value& r, const Value& start, const Value& end) {
  if (!r.isFloat()) node.fallback(r, start, end);
  // Passing false makes Int bounds convert to double too, since the receiver is a Float.
  return between(node, r, start, end, r.asFloat(), false);
}

// ---- Boolean (the argument is always evaluated: the node's children run before it)

Value booleanXor(M1& node, const Value& r, const Value& other) {
  if (!r.isBoolean() || !other.isBoolean()) node.fallback(r, other);
  return Value::ofBoolean(r.asBoolean() != other.asBoolean());
}
Value booleanImplies(M1& node, const Value& r, const Value& other) {
  if (!r.isBoolean() || !other.isBoolean()) node.fallback(r, other);
  // False only when the receiver is true and the argument is false.
  return Value::ofBoolean(!r.asBoolean() || other.asBoolean());
}

}  // namespace vyl::core::stdlib::base::number_members
