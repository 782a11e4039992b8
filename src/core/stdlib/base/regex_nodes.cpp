// The members of `Regex` over ICU matchers, and the match objects they return.
#include "core/stdlib/base/regex_nodes.h"

#include <memory>

#include "core/runtime/base_module.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_regex.h"
#include "core/stdlib/base/regex_support.h"
#include "core/stdlib/vm_object_factory.h"

namespace vyl::core::stdlib::base {

using runtime::VmRegex;
using runtime::VmString;

namespace {

// Answers the members of `Regex` with ICU matchers and wraps the results as `RegexMatch` objects.
// A matcher forgets a match when it moves on, so `findMatchesIn` and `matchEntire` copy the
// positions into a `MatchSnapshot` first. A match object holds that snapshot and a group number,
// and its properties are worked out from the two when read. The objects for the groups of one
// match share its snapshot, which also keeps the input string alive.
struct MatchHost {
  Ref<MatchSnapshot> snapshot;
  int32_t group;  // -1: the whole match
};
using MatchHostObject = NativeHost<MatchHost>;

const MatchHost& matchOf(HeapObject* host) { return MatchHostObject::of(host); }
// The whole match (-1) and group 0 have the same bounds; they differ only in what `groups`
// returns.
int32_t groupOf(const MatchHost& m) { return m.group < 0 ? 0 : m.group; }

const VmObjectFactory& factory() {
  // Built on first use and kept for the life of the process, so the getters can hold no state and
  // take everything from `host`.
  static const VmObjectFactory* f = [] {
    auto* made = new VmObjectFactory([] { return runtime::baseClass(runtime::BaseModule::ClassId::RegexMatch); });
    made->addProperty("value",
                      [](HeapObject* host) {
                        const MatchHost& m = matchOf(host);
                        int32_t g = groupOf(m);
                        std::u16string_view input = m.snapshot->input()->view();
                        // The length is end minus start: bounds 2 and 5 take three code units. A
                        // start of -1 does not come here from `groups`, which puts null in place
                        // of such a group.
                        return Value::ofString(VmString::create(
                            input.substr(m.snapshot->start(g), m.snapshot->end(g) - m.snapshot->start(g))));
                      })
        .addIntProperty("start", [](HeapObject* host) -> int64_t {
          const MatchHost& m = matchOf(host);
          return m.snapshot->start(groupOf(m));
        })
        .addIntProperty("end", [](HeapObject* host) -> int64_t {
          const MatchHost& m = matchOf(host);
          return m.snapshot->end(groupOf(m));
        })
        .addProperty("groups", [](HeapObject* host) {
          const MatchHost& m = matchOf(host);
          // A group has no groups of its own, which also ends the nesting.
          if (m.group >= 0) return Value::ofHeap(runtime::VmList::empty());
          runtime::VmList::Builder builder;
          // Counting starts at 0, so the whole match comes first. For `(a)|(b)` on "b" the list
          // holds the match, null for group 1 and "b" for group 2.
          for (int32_t i = 0; i <= m.snapshot->groupCount(); ++i) {
            builder.add(m.snapshot->start(i) < 0 ? Value::null() : Value::of(RegexMatchFactory::create(m.snapshot, i)));
          }
          return Value::of(builder.buildList());
        });
    return made;
  }();
  return *f;
}

icu::UnicodeString aliasOf(const VmString& s) { return icuAlias(s.view()); }

}  // namespace

Ref<MatchSnapshot> MatchSnapshot::of(const icu::RegexMatcher& matcher, Ref<VmString> input) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t groups = matcher.groupCount();
  std::vector<int32_t> bounds;
  bounds.reserve(2 * static_cast<size_t>(groups + 1));
  // Bounds are stored in pairs, group `g` at `2 * g` and `2 * g + 1`, so two capturing groups give
  // six numbers.
  for (int32_t g = 0; g <= groups; ++g) {
    bounds.push_back(matcher.start(g, status));
    bounds.push_back(matcher.end(g, status));
  }
  return Ref<MatchSnapshot>(new MatchSnapshot(std::move(input), std::move(bounds)));
}

Ref<runtime::VmTyped> RegexMatchFactory::create(Ref<MatchSnapshot> snapshot, int32_t group) {
  return factory().create(Ref<HeapObject>(new MatchHostObject(MatchHost{std::move(snapshot), group})));
}

Value RegexNodes::pattern::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* regex = receiver.dyn<VmRegex>();
  if (!regex) unsupported(receiver);
  return Value::ofString(Ref<VmString>(regex->getPatternText()));
}

int64_t RegexNodes::groupCount::executeInt(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* regex = receiver.dyn<VmRegex>();
  if (!regex) unsupported(receiver);
  icu::UnicodeString empty;
  // ICU tells the group count through a matcher, so one is made over empty text. `empty` has to be
  // a named variable, because the matcher refers to its input without copying it.
  return matcherOver(regex->getPattern(), empty)->groupCount();
}

Value RegexNodes::findMatchesIn::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value input = arg1Node_->executeGeneric(frame);
  auto* regex = receiver.dyn<VmRegex>();
  if (!regex || !input.isString()) fallback(receiver, input);
  // `text` holds the string, and `alias` is the input the matcher refers to, so both have to live
  // until the search ends.
  Ref<VmString> text(input.asString());
  icu::UnicodeString alias = aliasOf(*text);
  auto matcher = matcherOver(regex->getPattern(), alias);
  runtime::VmList::Builder builder;
  forEachMatch(*matcher, alias, [&] {
    builder.add(Value::of(RegexMatchFactory::create(MatchSnapshot::of(*matcher, text), -1)));
    return true;
  });
  // No match gives an empty list, whereas `matchEntire` answers null.
  if (builder.size() == 0) return Value::ofHeap(runtime::VmList::empty());
  return Value::of(builder.buildList());
}

Value RegexNodes::matchEntire::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value input = arg1Node_->executeGeneric(frame);
  auto* regex = receiver.dyn<VmRegex>();
  if (!regex || !input.isString()) fallback(receiver, input);
  Ref<VmString> text(input.asString());
  icu::UnicodeString alias = aliasOf(*text);
  auto matcher = matcherOver(regex->getPattern(), alias);
  UErrorCode status = U_ZERO_ERROR;
  bool matched = matcher->matches(status);
  // The status has to be checked before `matched` is used: ICU also returns false for a match that
  // was stopped, which would otherwise pass for no match.
  checkMatched(status);
  if (!matched) return Value::null();
  return Value::of(RegexMatchFactory::create(MatchSnapshot::of(*matcher, text), -1));
}

}  // namespace vyl::core::stdlib::base
