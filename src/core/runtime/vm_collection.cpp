// The operations that lists and sets share.
#include "core/runtime/vm_collection.h"

#include "core/runtime/bounded_text.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_int_seq.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_listing_or_mapping.h"
#include "core/runtime/vm_pair.h"
#include "core/util/float_text.h"

namespace vyl::core::runtime {

void raiseCollectionTooLarge() {
  throw VmExceptionBuilder()
      .adhocEvalError("Collection too large: a List, Set or Map holds at most 2147483647 elements.")
      .build();
}

IteratorRef VmCollection::iterator() const {
  if (isEmpty()) return IteratorRef();
  return IteratorRef(std::make_unique<Iterators::ForwardIterator>(elements()));
}

IteratorRef VmCollection::reverseIterator() const {
  if (isEmpty()) return IteratorRef();
  return IteratorRef(std::make_unique<Iterators::ReverseIterator>(elements()));
}

void VmCollection::checkNonEmpty() {
  if (isEmpty())
    throw VmExceptionBuilder().evalError("expectedNonEmptyCollection").withProgramValue("Collection", self()).build();
}

void VmCollection::checkLengthOne() {
  if (!isLengthOne())
    throw VmExceptionBuilder()
        .evalError("expectedSingleElementCollection")
        .withProgramValue("Collection", self())
        .build();
}

bool VmCollection::startsWith(const VmCollection& other) const {
  if (other.getLength() > getLength()) return false;
  auto mine = elements().listIterator(0);
  auto theirs = other.elements().listIterator(0);
  while (theirs.hasNext()) {
    if (!valueEquals(mine.next(), theirs.next())) return false;
  }
  return true;
}

bool VmCollection::endsWith(const VmCollection& other) const {
  if (other.getLength() > getLength()) return false;
  auto mine = elements().listIterator(getLength());
  auto theirs = other.elements().listIterator(other.getLength());
  while (theirs.hasPrevious()) {
    if (!valueEquals(mine.previous(), theirs.previous())) return false;
  }
  return true;
}

Ref<VmCollection> VmCollection::flatten() {
  std::unique_ptr<CollectionBuilder> b = builder();
  // A list keeps every element it is given, so its length so far is known here; a set's is not,
  // since equal elements collapse.
  const bool keepsAll = heapKind() == HeapKind::List;
  unsigned __int128 added = 0;
  elements().forEach([&](const Value& element) {
    if (auto* c = element.isObject() && (element.isKind(HeapKind::List) || element.isKind(HeapKind::Set))
                      ? static_cast<VmCollection*>(element.as<VmValue>())
                      : nullptr) {
      b->addAll(c->elements());
      added += static_cast<unsigned>(c->getLength());
    } else if (VmPair* p = element.dyn<VmPair>()) {
      b->add(p->getFirst());
      b->add(p->getSecond());
      added += 2;
    } else if (VmIntSeq* s = element.dyn<VmIntSeq>()) {
      // A sequence's numbers are distinct, so one longer than any collection fails here, before
      // billions of them are added one by one; so does one that a list cannot take after what
      // it already holds.
      unsigned __int128 length = s->getLengthExact();
      if (length > static_cast<unsigned __int128>(util::MAX_COLLECTION_SIZE) ||
          (keepsAll && added + length > static_cast<unsigned __int128>(util::MAX_COLLECTION_SIZE))) {
        raiseCollectionTooLarge();
      }
      added += length;
      for (auto it = s->iterator(); it.hasNext();) b->add(Value::ofInt(it.nextLong()));
    } else if (VmBytes* bytes = element.dyn<VmBytes>()) {
      for (uint8_t x : bytes->bytes()) b->add(Value::ofInt(x));
      added += bytes->bytes().size();
    } else if (VmListing* listing = element.dyn<VmListing>()) {
      listing->forceAndIterateMemberValues([&](const MemberKey&, ObjectMember*, const Value& v) {
        b->add(v);
        ++added;
        return true;
      });
    } else {
      throw VmExceptionBuilder()
          .evalError("cannotFlattenCollectionWithNonCollectionElement")
          .withProgramValue("Element", element)
          .build();
    }
  });
  return b->build();
}

std::u16string VmCollection::join(std::u16string_view separator) const {
  std::u16string out;
  bool first = true;
  elements().forEach([&](const Value& element) {
    if (!first) appendBounded(out, separator);
    first = false;
    // Strings and Ints, the usual elements, are written straight into the result; only other
    // values make their text first.
    if (element.isString()) {
      appendBounded(out, element.asString()->view());
    } else if (element.isInt()) {
      char text[util::kIntTextCapacity];
      const size_t n = util::formatInt(element.asInt(), text);
      char16_t units[util::kIntTextCapacity];
      for (size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(text[i]);
      appendBounded(out, std::u16string_view(units, n));
    } else {
      appendBounded(out, valueToString(element));
    }
  });
  return out;
}

Ref<VmCollection> VmCollection::zip(const VmCollection& other) const {
  std::unique_ptr<CollectionBuilder> b = builder();
  auto mine = elements().listIterator(0);
  auto theirs = other.elements().listIterator(0);
  while (mine.hasNext() && theirs.hasNext()) b->add(Value::of(VmPair::create(mine.next(), theirs.next())));
  return b->build();
}

Ref<VmList> VmCollection::replaceRange(int64_t start, int64_t end, const VmCollection& replacement) const {
  const int64_t resultLength = getLength() - (end - start) + static_cast<int64_t>(replacement.getLength());
  checkCollectionSize(resultLength);
  const ValueVector& mine = elements();
  const ValueVector& theirs = replacement.elements();
  // Copying the whole list would make a loop of small replacements quadratic in the list's
  // length. A long result shares the receiver's tree where its shape stays as it is: a few
  // elements replaced one for one are persistent updates of their leaves, as `replace` makes, and
  // a range that reaches the end is cut off and the replacement appended. (Cutting out a range in
  // the middle and joining the two sides would share more, but a loop of such joins leaves the
  // tree ever taller and slower to read.) Other results, and short ones, are one compact copy.
  if (resultLength > kSharedResultMin) {
    const int32_t from = static_cast<int32_t>(start);
    const int32_t to = static_cast<int32_t>(end);
    if (theirs.size() == to - from && theirs.size() <= kUpdatedInPlaceMax) {
      ValueVector v = mine;
      int32_t i = from;
      theirs.forEach([&](const Value& element) { v = v.replace(i++, element); });
      return VmList::create(std::move(v));
    }
    if (to == mine.size()) {
      ValueVector v = from < to ? mine.split(from).first : mine;
      return VmList::create(v.concat(theirs));
    }
  }
  VmList::Builder b;
  auto it = elements().listIterator(0);
  for (int64_t i = 0; i < start; ++i) b.add(it.next());
  b.addAll(replacement.elements());
  auto rest = elements().listIterator(static_cast<int32_t>(end));
  while (rest.hasNext()) b.add(rest.next());
  return b.buildList();
}

Value VmCollection::replaceRangeOrNull(int64_t start, int64_t end, const VmCollection& replacement) const {
  int64_t length = getLength();
  if (start < 0 || start > length || start > end || end > length) return Value::null();
  return Value::of(replaceRange(start, end, replacement));
}

std::u16string VmCollection::toString() {
  // As an object's text form does, the elements' members are computed first (undefined ones
  // show as "?"), so that the text shows their values rather than what was read so far.
  force(true);
  return renderMultiLine(self());
}

}  // namespace vyl::core::runtime
