// `StringNodes`: the members of `String`. Positions, lengths and counts are code points (a
// well-formed surrogate pair is one, every other UTF-16 unit is one), except where a member
// reports regex match offsets, which are UTF-16 units.
#pragma once

#include "core/ast/lambda/apply_vm_function_nodes.h"
#include "core/stdlib/member_node_templates.h"

namespace vyl::core::stdlib::base {

using runtime::makeString;
using runtime::makeStringUtf8;

using ast::lambda::ApplyVmFunction1Node;

// The evaluation functions behind the nodes (one per member).
namespace string_members {
using P = PropertyBase<>;
using M0 = Method0Base<>;
using M1 = Method1Base<>;
using M1F = Method1Base<ApplyVmFunction1Node>;
using M2 = Method2Base<>;
using M2F = Method2Base<ApplyVmFunction1Node>;
using M3 = Method3Base<>;

// The first parameter is the executing node, the second the receiver, and any others the
// arguments. The pattern members use the node to reject operands of the wrong type (`unsupported`
// for properties, `fallback` for methods) and to build their errors.
Value length(P&, const Value&);
Value lastIndex(P&, const Value&);
Value isEmpty(P&, const Value&);
Value isNotEmpty(P&, const Value&);
Value isBlank(P&, const Value&);
Value isNotBlank(P&, const Value&);
// False does not prove that `Regex(...)` would refuse the text: `\p{ALPHA}` gives false here
// although it is accepted there.
Value isRegex(P&, const Value&);
// Runs the translation from glob to regex and discards the result; only
// `InvalidGlobPatternException` becomes false, and other exceptions pass through.
Value isGlobPattern(P&, const Value&);
Value isBase64(P&, const Value&);
Value md5(P&, const Value&);
Value sha1(P&, const Value&);
Value sha256(P&, const Value&);
Value sha256Int(P&, const Value&);
Value base64(P&, const Value&);
Value base64Decoded(P&, const Value&);
Value base64DecodedBytes(P&, const Value&);
Value chars(P&, const Value&);
Value codePoints(P&, const Value&);

Value toUpperCase(M0&, const Value&);
Value toLowerCase(M0&, const Value&);
Value reverse(M0&, const Value&);
Value trim(M0&, const Value&);
Value trimStart(M0&, const Value&);
Value trimEnd(M0&, const Value&);
Value capitalize(M0&, const Value&);
Value decapitalize(M0&, const Value&);
Value toInt(M0&, const Value&);
Value toIntOrNull(M0&, const Value&);
Value toFloat(M0&, const Value&);
Value toFloatOrNull(M0&, const Value&);
Value toBoolean(M0&, const Value&);
Value toBooleanOrNull(M0&, const Value&);

Value getOrNull(M1&, const Value&, const Value&);
Value repeat(M1&, const Value&, const Value&);
Value contains(M1&, const Value&, const Value&);
// Takes only a `Regex`, which must match the whole text; a String argument goes to `fallback`,
// unlike in `contains`.
Value matches(M1&, const Value&, const Value&);
Value startsWith(M1&, const Value&, const Value&);
// For a `Regex`, the last match of an ordinary scan is not enough: `a|ab` over "ab" finds only
// "a", ending at 1, so later starts are retried against the rest of the text until start 0 matches
// up to 2. With no match in the scan, the answer is false without retries.
Value endsWith(M1&, const Value&, const Value&);
// The search yields a UTF-16 offset, which is then converted to code points: a "b" after one
// surrogate pair is found at unit 2 and reported as 1.
Value indexOf(M1&, const Value&, const Value&);
// Only a missing match becomes null; an argument that is neither a String nor a `Regex` still goes
// to `fallback`.
Value indexOfOrNull(M1&, const Value&, const Value&);
Value lastIndexOf(M1&, const Value&, const Value&);
Value lastIndexOfOrNull(M1&, const Value&, const Value&);
Value take(M1&, const Value&, const Value&);
Value takeLast(M1&, const Value&, const Value&);
Value drop(M1&, const Value&, const Value&);
Value dropLast(M1&, const Value&, const Value&);
Value takeWhile(M1F&, const Value&, const Value&);
Value dropWhile(M1F&, const Value&, const Value&);
Value takeLastWhile(M1F&, const Value&, const Value&);
Value dropLastWhile(M1F&, const Value&, const Value&);
// Runs as `splitLimit` with limit 0, which drops trailing empty pieces: "a,b,," by "," gives "a"
// and "b", and "," alone gives an empty list. A text without a match comes back as the single
// piece, so "" gives a list holding "".
Value split(M1&, const Value&, const Value&);
Value encodeToBytes(M1&, const Value&, const Value&);

Value substring(M2&, const Value&, const Value&, const Value&);
Value substringOrNull(M2&, const Value&, const Value&, const Value&);
// `$` and `\` are special in the replacement only when the pattern is a `Regex`; with a String
// pattern it is inserted verbatim. Group digits are read while the number stays within the group
// count, so with three groups `$12` is group 1 followed by "2". A template is expanded only at a
// match, so a malformed one raises no error when nothing matches.
Value replaceFirst(M2&, const Value&, const Value&, const Value&);
Value replaceLast(M2&, const Value&, const Value&, const Value&);
// For a String pattern the result length is computed before writing: "banana" with "an" replaced
// by "xyz" has 6 - 2*2 + 2*3 = 8 units. The counting and writing scans must therefore find the
// same matches.
Value replaceAll(M2&, const Value&, const Value&, const Value&);
// The mapper receives a `RegexMatch` even for a String pattern, and its result is inserted as it
// is, without template expansion.
Value replaceFirstMapped(M2F&, const Value&, const Value&, const Value&);
// For a String pattern this takes the last match of the scan from the left without overlaps, so
// "aa" in "aaa" is replaced at 0. The mapper runs once, after the scan has ended.
Value replaceLastMapped(M2F&, const Value&, const Value&, const Value&);
Value replaceAllMapped(M2F&, const Value&, const Value&, const Value&);
Value padStart(M2&, const Value&, const Value&, const Value&);
Value padEnd(M2&, const Value&, const Value&, const Value&);
// A positive limit caps the number of pieces, and the last one keeps the uncut rest: "a,b,c" with
// limit 2 gives "a" and "b,c". A limit of -1 cuts at every match like 0 but keeps trailing empty
// pieces.
Value splitLimit(M2&, const Value&, const Value&, const Value&);

Value replaceRange(M3&, const Value&, const Value&, const Value&, const Value&);
}  // namespace string_members

// Gives each function above a node type of the same name, by passing its address as a template
// argument to the shape that fits its arity. A new member needs both a declaration and an entry
// here.
struct StringNodes {
  StringNodes() = delete;
// `__VA_OPT__` adds the comma only when an inner node type is given: `take` becomes
// `Method1<&string_members::take>`, while `takeWhile` also passes `ApplyVmFunction1Node`. That
// extra argument has to agree with the `M1F` or `M2F` in the function's signature.
#define VYL_STRING_NODE(Shape, name, ...) using name = Shape<&string_members::name __VA_OPT__(, ) __VA_ARGS__>;
  VYL_STRING_NODE(Property, length)
  VYL_STRING_NODE(Property, lastIndex)
  VYL_STRING_NODE(Property, isEmpty)
  VYL_STRING_NODE(Property, isNotEmpty)
  VYL_STRING_NODE(Property, isBlank)
  VYL_STRING_NODE(Property, isNotBlank)
  VYL_STRING_NODE(Property, isRegex)
  VYL_STRING_NODE(Property, isGlobPattern)
  VYL_STRING_NODE(Property, isBase64)
  VYL_STRING_NODE(Property, md5)
  VYL_STRING_NODE(Property, sha1)
  VYL_STRING_NODE(Property, sha256)
  VYL_STRING_NODE(Property, sha256Int)
  VYL_STRING_NODE(Property, base64)
  VYL_STRING_NODE(Property, base64Decoded)
  VYL_STRING_NODE(Property, base64DecodedBytes)
  VYL_STRING_NODE(Property, chars)
  VYL_STRING_NODE(Property, codePoints)
  VYL_STRING_NODE(Method0, toUpperCase)
  VYL_STRING_NODE(Method0, toLowerCase)
  VYL_STRING_NODE(Method0, reverse)
  VYL_STRING_NODE(Method0, trim)
  VYL_STRING_NODE(Method0, trimStart)
  VYL_STRING_NODE(Method0, trimEnd)
  VYL_STRING_NODE(Method0, capitalize)
  VYL_STRING_NODE(Method0, decapitalize)
  VYL_STRING_NODE(Method0, toInt)
  VYL_STRING_NODE(Method0, toIntOrNull)
  VYL_STRING_NODE(Method0, toFloat)
  VYL_STRING_NODE(Method0, toFloatOrNull)
  VYL_STRING_NODE(Method0, toBoolean)
  VYL_STRING_NODE(Method0, toBooleanOrNull)
  VYL_STRING_NODE(Method1, getOrNull)
  VYL_STRING_NODE(Method1, repeat)
  VYL_STRING_NODE(Method1, contains)
  VYL_STRING_NODE(Method1, matches)
  VYL_STRING_NODE(Method1, startsWith)
  VYL_STRING_NODE(Method1, endsWith)
  VYL_STRING_NODE(Method1, indexOf)
  VYL_STRING_NODE(Method1, indexOfOrNull)
  VYL_STRING_NODE(Method1, lastIndexOf)
  VYL_STRING_NODE(Method1, lastIndexOfOrNull)
  VYL_STRING_NODE(Method1, take)
  VYL_STRING_NODE(Method1, takeLast)
  VYL_STRING_NODE(Method1, drop)
  VYL_STRING_NODE(Method1, dropLast)
  VYL_STRING_NODE(Method1, takeWhile, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method1, dropWhile, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method1, takeLastWhile, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method1, dropLastWhile, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method1, split)
  VYL_STRING_NODE(Method1, encodeToBytes)
  VYL_STRING_NODE(Method2, substring)
  VYL_STRING_NODE(Method2, substringOrNull)
  VYL_STRING_NODE(Method2, replaceFirst)
  VYL_STRING_NODE(Method2, replaceLast)
  VYL_STRING_NODE(Method2, replaceAll)
  VYL_STRING_NODE(Method2, replaceFirstMapped, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method2, replaceLastMapped, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method2, replaceAllMapped, ApplyVmFunction1Node)
  VYL_STRING_NODE(Method2, padStart)
  VYL_STRING_NODE(Method2, padEnd)
  VYL_STRING_NODE(Method2, splitLimit)
  VYL_STRING_NODE(Method3, replaceRange)
#undef VYL_STRING_NODE
};

}  // namespace vyl::core::stdlib::base
