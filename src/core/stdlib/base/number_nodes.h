// `IntNodes`, `FloatNodes` and `BooleanNodes`: the members of `Int`, `Float` and `Boolean`.
#pragma once

#include "core/runtime/units.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

namespace number_members {
using runtime::DataSizeUnit;
using runtime::DurationUnit;
using P = PropertyBase<>;
using M0 = Method0Base<>;
using M1 = Method1Base<>;
using M2 = Method2Base<>;

// The unit is a template argument, so each unit is a function of its own whose address can be a
// template argument of `Property`. The template is declared without a body, so each unit that
// `VYL_UNIT_NODES` names needs an instantiation from the source that holds the body, or code using
// its alias does not link.
template <DurationUnit kUnit>
Value intDuration(P&, const Value&);
template <DataSizeUnit kUnit>
Value intDataSize(P&, const Value&);
template <DurationUnit kUnit>
Value floatDuration(P&, const Value&);
template <DataSizeUnit kUnit>
Value floatDataSize(P&, const Value&);

// The first parameter is the node the function runs in and the second is the receiver. Its type
// fixes the shape of the member: `P` for a property, `M0`, `M1` and `M2` for methods with none,
// one and two arguments.
Value intSign(P&, const Value&);
Value intAbs(P&, const Value&);
// Serves both `ceil` and `floor` of `IntNodes`, so a change here changes both members.
Value intSelf(P&, const Value&);
// The counterpart of `intSelf` for methods: it backs `round`, `truncate` and `toInt`. Two
// functions are needed because a property hands over a `P&` and a method an `M0&`, and the
// function pointers must match those types.
Value intSelf0(M0&, const Value&);
Value intInv(P&, const Value&);
Value intIsPositive(P&, const Value&);
Value intIsFinite(P&, const Value&);
Value intIsInfinite(P&, const Value&);
Value intIsNaN(P&, const Value&);
Value intIsEven(P&, const Value&);
Value intIsOdd(P&, const Value&);
Value intIsNonZero(P&, const Value&);
Value intToFloat(M0&, const Value&);
Value intToString(M0&, const Value&);
Value intToChar(M0&, const Value&);
Value intToRadixString(M1&, const Value&, const Value&);
Value intToFixed(M1&, const Value&, const Value&);
Value intToDuration(M1&, const Value&, const Value&);
Value intToDataSize(M1&, const Value&, const Value&);
Value intShl(M1&, const Value&, const Value&);
Value intShr(M1&, const Value&, const Value&);
Value intUshr(M1&, const Value&, const Value&);
// The aliases for this function and the next two end in an underscore because `and`, `or` and
// `xor` are operator tokens in C++ and cannot be names.
Value intAnd(M1&, const Value&, const Value&);
Value intOr(M1&, const Value&, const Value&);
Value intXor(M1&, const Value&, const Value&);
// The receiver comes first, then the two arguments in call order.
Value intIsBetween(M2&, const Value&, const Value&, const Value&);

// Float has its own functions for `ceil`, `floor`, `round` and `truncate`, where Int shares
// `intSelf` and `intSelf0`.
Value floatSign(P&, const Value&);
Value floatAbs(P&, const Value&);
Value floatCeil(P&, const Value&);
Value floatFloor(P&, const Value&);
Value floatIsPositive(P&, const Value&);
Value floatIsFinite(P&, const Value&);
Value floatIsInfinite(P&, const Value&);
Value floatIsNaN(P&, const Value&);
Value floatIsNonZero(P&, const Value&);
Value floatRound(M0&, const Value&);
Value floatTruncate(M0&, const Value&);
Value floatToInt(M0&, const Value&);
Value floatToFloat(M0&, const Value&);
Value floatToString(M0&, const Value&);
Value floatToFixed(M1&, const Value&, const Value&);
Value floatToDuration(M1&, const Value&, const Value&);
Value floatToDataSize(M1&, const Value&, const Value&);
Value floatIsBetween(M2&, const Value&, const Value&, const Value&);

Value booleanXor(M1&, const Value&, const Value&);
Value booleanImplies(M1&, const Value&, const Value&);

// The fixed-point text of a finite Float with `digits` fraction digits, rounded from its
// shortest decimal (ties settled on the exact binary value).
std::string fixedText(double x, int32_t digits);
}  // namespace number_members

// Declares the unit properties that Int and Float have in common: seven durations and eleven data
// sizes. The prefix is pasted onto the function name, so `VYL_UNIT_NODES(int)` makes `ms` the
// property over `intDuration<DurationUnit::MILLIS>`. A new unit needs a line here, ended by a
// backslash unless it is the last, and an instantiation for both prefixes.
#define VYL_UNIT_NODES(prefix)                                                        \
  using ns = Property<&number_members::prefix##Duration<runtime::DurationUnit::NANOS>>;    \
  using us = Property<&number_members::prefix##Duration<runtime::DurationUnit::MICROS>>;   \
  using ms = Property<&number_members::prefix##Duration<runtime::DurationUnit::MILLIS>>;   \
  using s = Property<&number_members::prefix##Duration<runtime::DurationUnit::SECONDS>>;   \
  using min = Property<&number_members::prefix##Duration<runtime::DurationUnit::MINUTES>>; \
  using h = Property<&number_members::prefix##Duration<runtime::DurationUnit::HOURS>>;     \
  using d = Property<&number_members::prefix##Duration<runtime::DurationUnit::DAYS>>;      \
  using b = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::BYTES>>;     \
  using kb = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::KILOBYTES>>; \
  using kib = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::KIBIBYTES>>; \
  using mb = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::MEGABYTES>>; \
  using mib = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::MEBIBYTES>>; \
  using gb = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::GIGABYTES>>; \
  using gib = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::GIBIBYTES>>; \
  using tb = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::TERABYTES>>; \
  using tib = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::TEBIBYTES>>; \
  using pb = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::PETABYTES>>; \
  using pib = Property<&number_members::prefix##DataSize<runtime::DataSizeUnit::PEBIBYTES>>;

// Ties each member name of Int to the function that computes it. Beyond the names it shares with
// `FloatNodes`, it has `inv`, the even and odd tests, `toChar`, `toRadixString`, the shifts and
// the bitwise operations.
struct IntNodes {
  // The struct is only a scope for type aliases, so no object of it can be made.
  IntNodes() = delete;
  // No semicolon follows, since the last alias in the macro brings its own.
  VYL_UNIT_NODES(int)
  using sign = Property<&number_members::intSign>;
  using abs = Property<&number_members::intAbs>;
  using ceil = Property<&number_members::intSelf>;
  using floor = Property<&number_members::intSelf>;
  using inv = Property<&number_members::intInv>;
  using isPositive = Property<&number_members::intIsPositive>;
  using isFinite = Property<&number_members::intIsFinite>;
  using isInfinite = Property<&number_members::intIsInfinite>;
  using isNaN = Property<&number_members::intIsNaN>;
  using isEven = Property<&number_members::intIsEven>;
  using isOdd = Property<&number_members::intIsOdd>;
  using isNonZero = Property<&number_members::intIsNonZero>;
  using round = Method0<&number_members::intSelf0>;
  using truncate = Method0<&number_members::intSelf0>;
  using toInt = Method0<&number_members::intSelf0>;
  using toFloat = Method0<&number_members::intToFloat>;
  using toString = Method0<&number_members::intToString>;
  using toChar = Method0<&number_members::intToChar>;
  using toRadixString = Method1<&number_members::intToRadixString>;
  using toFixed = Method1<&number_members::intToFixed>;
  using toDuration = Method1<&number_members::intToDuration>;
  using toDataSize = Method1<&number_members::intToDataSize>;
  using shl = Method1<&number_members::intShl>;
  using shr = Method1<&number_members::intShr>;
  using ushr = Method1<&number_members::intUshr>;
  using and_ = Method1<&number_members::intAnd>;
  using or_ = Method1<&number_members::intOr>;
  using xor_ = Method1<&number_members::intXor>;
  using isBetween = Method2<&number_members::intIsBetween>;
};

// Each name here also exists in `IntNodes`, so both number types answer to it, each through a
// function of its own.
struct FloatNodes {
  FloatNodes() = delete;
  // This is the last use of the macro, which is undefined right after the struct. Another number
  // type that needs the units must come before that point.
  VYL_UNIT_NODES(float)
  using sign = Property<&number_members::floatSign>;
  using abs = Property<&number_members::floatAbs>;
  using ceil = Property<&number_members::floatCeil>;
  using floor = Property<&number_members::floatFloor>;
  using isPositive = Property<&number_members::floatIsPositive>;
  using isFinite = Property<&number_members::floatIsFinite>;
  using isInfinite = Property<&number_members::floatIsInfinite>;
  using isNaN = Property<&number_members::floatIsNaN>;
  using isNonZero = Property<&number_members::floatIsNonZero>;
  using round = Method0<&number_members::floatRound>;
  using truncate = Method0<&number_members::floatTruncate>;
  using toInt = Method0<&number_members::floatToInt>;
  using toFloat = Method0<&number_members::floatToFloat>;
  using toString = Method0<&number_members::floatToString>;
  using toFixed = Method1<&number_members::floatToFixed>;
  using toDuration = Method1<&number_members::floatToDuration>;
  using toDataSize = Method1<&number_members::floatToDataSize>;
  using isBetween = Method2<&number_members::floatIsBetween>;
};
#undef VYL_UNIT_NODES

// Boolean has no unit properties, so this struct lists its two one-argument methods directly.
struct BooleanNodes {
  BooleanNodes() = delete;
  using xor_ = Method1<&number_members::booleanXor>;
  using implies = Method1<&number_members::booleanImplies>;
};

}  // namespace vyl::core::stdlib::base
