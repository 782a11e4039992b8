// The text forms of values: one pass over the value into a single buffer, cut at the limit.
#include "core/runtime/vm_value_renderer.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <stdexcept>

#include "core/ast/member/object_member.h"
#include "core/runtime/bounded_text.h"
#include "core/runtime/deep_path.h"
#include "core/runtime/member_key.h"
#include "core/runtime/vm_utils.h"
#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_class.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_map.h"
#include "core/runtime/vm_set.h"
#include "core/runtime/stack_guard.h"
#include "core/runtime/vm_exception.h"
#include "core/runtime/vm_function.h"
#include "core/runtime/vm_null.h"
#include "core/runtime/vm_object.h"
#include "core/runtime/vm_pair.h"
#include "core/runtime/vm_reference.h"
#include "core/runtime/vm_string.h"
#include "core/runtime/vm_typed.h"
#include "core/runtime/vm_value.h"
#include "core/util/char_escaper.h"
#include "core/util/float_text.h"
#include "core/util/utf8_append.h"
#include "parser/lexer.h"

namespace vyl::core::runtime {

namespace {

// Unwinds a render once the text has been cut at the limit.
struct LengthLimitReached {};

[[noreturn]] void internalError(std::string text) { throw VmExceptionBuilder().bug(std::move(text)).build(); }

// Widens in place: appending a range of another character type would build a temporary string.
void appendAscii(std::u16string& out, std::string_view ascii) {
  size_t at = out.size();
  out.resize(at + ascii.size());
  for (size_t i = 0; i < ascii.size(); ++i) out[at + i] = static_cast<char16_t>(static_cast<unsigned char>(ascii[i]));
}

}  // namespace

void appendSingleLineStringLiteral(std::u16string& out, std::u16string_view text, size_t stopAt,
                                   bool escapeUnpairedSurrogates) {
  out += u'"';
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (out.size() >= stopAt) return;
    if (escapeUnpairedSurrogates && util::isSurrogate(c)) {
      if (util::isHighSurrogate(c) && i + 1 < text.size() && util::isLowSurrogate(text[i + 1])) {
        out += c;
        out += text[++i];
      } else {
        out += u"\\u";
        const std::array<char, 6> unit = util::bracedUnit(c);
        appendAscii(out, std::string_view(unit.data(), unit.size()));
      }
      continue;
    }
    switch (c) {
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      default: out += c;
    }
  }
  out += u'"';
}

VmValueRenderer::VmValueRenderer(std::u16string_view leadingOrTrailingNewline, std::u16string_view interiorNewline,
                                 std::u16string_view indent, int32_t lengthLimit, AtLimit atLimit)
    : leadingOrTrailingNewline_(leadingOrTrailingNewline),
      interiorNewline_(interiorNewline),
      indent_(indent),
      lengthLimit_(lengthLimit),
      atLimit_(atLimit) {
  if (lengthLimit < 3) throw std::invalid_argument("The length limit of a value text must be at least 3.");
}

VmValueRenderer VmValueRenderer::singleLine(int32_t lengthLimit, AtLimit atLimit) {
  return VmValueRenderer(u" ", u"; ", u"", lengthLimit, atLimit);
}

VmValueRenderer VmValueRenderer::multiLine(int32_t lengthLimit, AtLimit atLimit) {
  return VmValueRenderer(u"\n", u"\n", u"  ", lengthLimit, atLimit);
}

// Writes one value. In EXPLICIT context an object is written with "new" and its class name
// in front of its body; in IMPLICIT context (a property's or entry's value, whose type the
// reader knows from the member) only the body.
class VmValueRenderer::Visitor {
 public:
  enum class Context { EXPLICIT, IMPLICIT };

  Visitor(const VmValueRenderer& renderer, std::u16string& out, bool forUtf8)
      : r_(renderer),
        out_(out),
        start_(out.size()),
        // A text that must be whole may be exactly as long as the limit.
        stopAt_(start_ + static_cast<size_t>(renderer.lengthLimit_) + (renderer.atLimit_ == AtLimit::Fail ? 1 : 0)),
        forUtf8_(forUtf8) {}

  void visit(const Value& value, Context context) {
    StackGuard::checkNesting();  // a value that contains itself (through a YAML alias) nests without end
    switch (value.tag()) {
      case ValueTag::Absent:
        internalError("Value to be visited must be non-null.");
      case ValueTag::Boolean:
        return append(value.asBoolean() ? u"true" : u"false");
      case ValueTag::Int: {
        char text[util::kIntTextCapacity];
        return appendAsciiPiece(std::string_view(text, util::formatInt(value.asInt(), text)));
      }
      case ValueTag::Float: {
        char text[util::kFloatTextCapacity];
        return appendAsciiPiece(std::string_view(text, util::formatFloat(value.asFloat(), text)));
      }
      case ValueTag::String:
        appendSingleLineStringLiteral(out_, value.asString()->view(), stopAt_, forUtf8_);
        return checkLengthLimit();
      case ValueTag::Null:
        return append(u"null");
      case ValueTag::Object:
        return visitObject(value, context);
    }
  }

 private:
  void visitObject(const Value& value, Context context) {
    HeapObject* heap = value.heap();
    switch (heap->heapKind()) {
      case HeapKind::Typed: {
        auto* typed = value.as<VmTyped>();
        writeClassName(typed->getVmClass(), context);
        return writeObjectBody(typed);
      }
      case HeapKind::Dynamic:
        if (context == Context::EXPLICIT) append(u"new Dynamic ");
        return writeObjectBody(value.as<VmObject>());
      case HeapKind::Listing:
        if (context == Context::EXPLICIT) append(u"new Listing ");
        return writeObjectBody(value.as<VmObject>());
      case HeapKind::Mapping:
        if (context == Context::EXPLICIT) append(u"new Mapping ");
        return writeObjectBody(value.as<VmObject>());
      case HeapKind::Function:
        writeClassName(value.as<VmFunction>()->getVmClass(), context);
        return append(u"{}");
      case HeapKind::Pair: {
        auto* pair = value.as<VmPair>();
        append(u"Pair(");
        visit(pair->getFirst(), context);
        append(u", ");
        visit(pair->getSecond(), context);
        return append(u")");
      }
      case HeapKind::IntSeq:
      case HeapKind::Duration:
      case HeapKind::DataSize:
      case HeapKind::Regex:
      case HeapKind::Class:
      case HeapKind::TypeAlias:
        return append(static_cast<VmValue*>(heap)->toString());  // the value's own text form
      case HeapKind::List:
        return writeElements(u"List(", value.as<VmList>()->elements());
      case HeapKind::Set:
        return writeElements(u"Set(", value.as<VmSet>()->elements());
      case HeapKind::Map: {
        append(u"Map(");
        bool first = true;
        value.as<VmMap>()->forEach([&](const Value& key, const Value& v) {
          if (!first) append(u", ");
          first = false;
          visit(key, Context::EXPLICIT);
          append(u", ");
          visit(v, Context::EXPLICIT);
        });
        return append(u")");
      }
      case HeapKind::Bytes:
        return writeBytes(value.as<VmBytes>());
      case HeapKind::Reference:
        return writeReference(value.as<VmReference>());
      case HeapKind::Null:  // a null with a default
        return append(u"null");
      case HeapKind::String:
      case HeapKind::Frame:
      case HeapKind::Internal:
      case HeapKind::Identifier:
      case HeapKind::Member:
        break;
    }
    internalError("Unknown VM value type: internal object");
  }

  void writeElements(std::u16string_view open, const ValueVector& elements) {
    append(open);
    bool first = true;
    elements.forEach([&](const Value& element) {
      if (!first) append(u", ");
      first = false;
      visit(element, Context::EXPLICIT);
    });
    append(u")");
  }

  // The first eight bytes, then the total size when there are more.
  void writeBytes(VmBytes* bytes) {
    std::span<const uint8_t> data = bytes->bytes();
    append(u"Bytes(");
    for (size_t i = 0; i < data.size() && i < 8; ++i) {
      if (i) append(u", ");
      visit(Value::ofInt(data[i]), Context::EXPLICIT);
    }
    if (data.size() > 8) {
      append(u", ... <total size: ");
      writeByteSize(bytes->getSize());
      append(u">");
    }
    append(u")");
  }

  // A whole amount as an integer, else one fraction digit when that is exact, else two rounded
  // half away from zero; then "." and the unit. The same in every locale.
  void writeByteSize(VmDataSize* size) {
    double amount = size->getValue();
    std::string text;
    if (amount == std::trunc(amount)) {
      char digits[util::kIntTextCapacity];
      text.assign(digits, util::formatInt(static_cast<int64_t>(amount), digits));
    } else {
      text = fixedHalfUp(amount, amount * 10 == std::trunc(amount * 10) ? 1 : 2);
    }
    text += '.';
    appendAscii(out_, text);
    out_ += unitInfo(size->getUnit()).symbol;
    checkLengthLimit();
  }

  // `value` (finite, not whole) with `places` fraction digits, rounded half away from zero on
  // its shortest decimal form, as people read the number.
  static std::string fixedHalfUp(double value, int places) {
    util::ShortestDecimal d = util::shortestDecimal(std::fabs(value));
    // digits[i] stands for 10^(exponent - i); keep those down to 10^-places.
    int integerDigits = std::max(d.exponent + 1, 1);
    std::string digits(static_cast<size_t>(integerDigits + places), '0');
    bool roundUp = false;
    for (int i = 0; i < d.count; ++i) {
      int power = d.exponent - i;
      if (power >= -places) {
        digits[static_cast<size_t>(integerDigits - 1 - power)] = d.digits[i];
      } else if (power == -places - 1) {
        roundUp = d.digits[i] >= '5';
      }
    }
    for (size_t i = digits.size(); roundUp && i-- > 0;) {
      if (digits[i] == '9') {
        digits[i] = '0';
      } else {
        ++digits[i];
        roundUp = false;
      }
    }
    if (roundUp) digits.insert(digits.begin(), '1');
    std::string out = value < 0 ? "-" : "";
    out.append(digits, 0, digits.size() - static_cast<size_t>(places));
    out += '.';
    out.append(digits, digits.size() - static_cast<size_t>(places), std::string::npos);
    return out;
  }

  // "Reference(" domain, referent type, data ")", then the path: ".name" for a property read,
  // "[key]" for a subscript.
  void writeReference(VmReference* reference) {
    static const Identifier* const kProperty = Identifier::get(std::string_view("property"));
    static const Identifier* const kKey = Identifier::get(std::string_view("key"));
    append(u"Reference(");
    visit(Value::ofHeap(reference->getDomain()), Context::EXPLICIT);
    append(u", ");
    append(utf8ToUtf16(reference->getReferentType()->toString()));
    append(u", ");
    visit(reference->getData(), Context::EXPLICIT);
    append(u")");
    reference->getPath().forEach([&](const Value& step) {
      VmObjectLike* access = asObjectLike(step);
      if (!access) internalError("A step of a reference's path is not an `Access` object.");
      Value property = VmUtils::readMember(access, MemberKey(kProperty));
      if (property.isString()) {
        append(u".");
        return writeIdentifier(property.asString()->view());
      }
      append(u"[");
      visit(VmUtils::readMember(access, MemberKey(kKey)), Context::EXPLICIT);
      append(u"]");
    });
  }

  void writeClassName(VmClass* clazz, Context context) {
    if (context != Context::EXPLICIT || !clazz) return;
    append(u"new ");
    append(clazz->getSimpleName());
    append(u" ");
  }

  void writeIdentifier(std::u16string_view name) {
    if (parser::Lexer::isRegularIdentifier(name)) return append(name);
    out_ += u'`';
    out_ += name;
    out_ += u'`';
    checkLengthLimit();
  }

  static bool isObjectLike(const Value& v) { return asObjectLike(v) != nullptr; }

  void writeObjectBody(VmObject* object) {
    // An object may contain itself (`a = this`). Without a length limit, its text would nest
    // until the stack ran out, with an indent that grows each level: gigabytes of text first.
    // Meeting it again deep in its own text is the stack-overflow error that the other
    // renderers give for such a value.
    DeepPath::Level level(deepPath_);
    if (!level.enter(object)) StackGuard::nestingTooDeep();
    append(u"{");
    size_t mark = out_.size();
    size_t indentLength = currIndent_.size();
    currIndent_ += r_.indent_;
    bool wroteMember = false;
    object->iterateMemberValues([&](const MemberKey& key, ObjectMember* member, const Value& value) {
      if (member->isClass() || member->isTypeAlias()) return true;
      if (!wroteMember) append(r_.leadingOrTrailingNewline_);
      wroteMember = true;
      append(currIndent_);
      if (const Identifier* name = member->getName()) {
        writeIdentifier(name->name());
        writeMemberValue(value);
      } else if (member->isElement()) {
        writeValueOrUnknown(value, Context::EXPLICIT);
      } else {
        append(u"[");
        visit(key.value(), Context::EXPLICIT);
        append(u"]");
        writeMemberValue(value);
      }
      append(r_.interiorNewline_);
      return true;
    });
    if (wroteMember) {
      out_.resize(out_.size() - r_.interiorNewline_.size());
      append(r_.leadingOrTrailingNewline_);
    }
    currIndent_.resize(indentLength);
    if (out_.size() > mark) append(currIndent_);
    append(u"}");
  }

  // " " before an object's body, " = " before any other value.
  void writeMemberValue(const Value& value) {
    append(isObjectLike(value) ? u" " : u" = ");
    writeValueOrUnknown(value, Context::IMPLICIT);
  }

  void writeValueOrUnknown(const Value& value, Context context) {
    if (value.isAbsent()) return append(u"?");  // not computed yet: shown, never forced
    visit(value, context);
  }

  void append(std::u16string_view text) {
    out_ += text;
    checkLengthLimit();
  }
  void appendAsciiPiece(std::string_view text) {
    appendAscii(out_, text);
    checkLengthLimit();
  }

  void checkLengthLimit() {
    if (out_.size() < stopAt_) return;
    if (r_.atLimit_ == AtLimit::Fail) throwStringTooLong();
    size_t cut = stopAt_ - 3;
    // Never keep half of a surrogate pair: the text would end in a broken character.
    if (cut > start_ && out_[cut - 1] >= 0xD800 && out_[cut - 1] <= 0xDBFF) --cut;
    out_.resize(cut);
    out_ += u"...";
    throw LengthLimitReached{};
  }

  const VmValueRenderer& r_;
  std::u16string& out_;
  size_t start_;
  size_t stopAt_;  // start + limit: at this length the text is cut
  bool forUtf8_;   // the text is bound for UTF-8, which has no form for an unpaired surrogate
  std::u16string currIndent_;
  DeepPath deepPath_;  // the object bodies being written
};

void VmValueRenderer::render(const Value& value, std::u16string& out) const { render(value, out, false); }

void VmValueRenderer::render(const Value& value, std::u16string& out, bool forUtf8) const {
  Visitor visitor(*this, out, forUtf8);
  try {
    visitor.visit(value, Visitor::Context::EXPLICIT);
  } catch (const LengthLimitReached&) {
    // The text has been cut and marked.
  }
}

std::u16string VmValueRenderer::render(const Value& value) const {
  std::u16string out;
  render(value, out);
  return out;
}

std::string VmValueRenderer::renderUtf8(const Value& value) const {
  std::u16string text;
  render(value, text, true);
  return utf16ToUtf8(text);
}

std::u16string VmValueRenderer::renderForReport(const Value& value) const {
  std::u16string text;
  try {
    render(value, text, true);
  } catch (const VmException&) {
    return u"?";
  }
  // A string's terminal controls (an escape, a bell) reach a report as one visible character
  // each, as they do in its source lines, so that a value cannot drive the terminal and the
  // columns of a diagram keep their place.
  showControls(text, false);
  return text;
}

void VmValueRenderer::showControls(std::u16string& text, bool keepLineFeeds) {
  for (char16_t& c : text) {
    if ((c < 0x20 && c != u'\t' && !(keepLineFeeds && c == u'\n')) || c == 0x7F) {
      c = static_cast<char16_t>(c == 0x7F ? 0x2421 : 0x2400 + c);
    } else if (c >= 0x80 && c <= 0x9F) {
      c = 0xFFFD;
    }
  }
}

namespace {
// The text forms that objects, collections, pairs and functions answer `toString` with.
std::u16string singleLineTextForm(const Value& value) {
  return VmValueRenderer::singleLine(VmValueRenderer::kNoLimit, VmValueRenderer::AtLimit::Fail).render(value);
}
std::u16string multiLineTextForm(const Value& value) {
  return VmValueRenderer::multiLine(VmValueRenderer::kNoLimit, VmValueRenderer::AtLimit::Fail).render(value);
}
[[maybe_unused]] const bool textFormsInstalled = [] {
  installValueTextForms({&singleLineTextForm, &multiLineTextForm});
  return true;
}();
}  // namespace

}  // namespace vyl::core::runtime
