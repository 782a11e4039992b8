// The members of `Bytes`, and the strict decoders behind `decodeToString`.
#include "core/stdlib/base/bytes_nodes.h"

#include "core/runtime/vm_bytes.h"
#include "core/runtime/vm_data_size.h"
#include "core/runtime/vm_list.h"
#include "core/runtime/vm_string.h"
#include "core/util/byte_array_utils.h"

namespace vyl::core::stdlib::base {

using runtime::VmBytes;
using util::ByteArrayUtils;

namespace {

// Gives `Bytes` its properties and methods, and turns raw bytes into UTF-16 text under strict
// rules. Property nodes share one template whose branches are picked at compile time, with the
// integer results going through `executeInt`. `decodeToString` calls `decode`, which picks a
// decoder by charset name and answers with no value when the bytes or the name are not accepted;
// the node turns that into an evaluation error.
Value text(const std::string& ascii) { return Value::ofString(runtime::VmString::fromUtf8(ascii)); }

// Appends to `out` as it goes, so a failure can leave partial text there; `decode` drops it. For
// C3 A9 the lead byte leaves 3, and (3 << 6) | 0x29 gives 0xE9.
bool decodeUtf8(std::span<const uint8_t> b, std::u16string& out) {
  size_t i = 0;
  while (i < b.size()) {
    uint32_t c = b[i];
    int extra;
    // The smallest code point that needs this sequence length. C0 80 decodes to 0, below 0x80, and
    // is refused as overlong.
    uint32_t min;
    if (c < 0x80) { out.push_back(static_cast<char16_t>(c)); ++i; continue; }
    if ((c & 0xE0) == 0xC0) { extra = 1; c &= 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { extra = 2; c &= 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { extra = 3; c &= 0x07; min = 0x10000; }
    else return false;
    // `i + extra` is the index of the last continuation byte, so this test keeps the loop below
    // inside the span.
    if (i + static_cast<size_t>(extra) >= b.size()) return false;  // a truncated sequence
    for (int k = 1; k <= extra; ++k) {
      uint8_t cont = b[i + k];
      if ((cont & 0xC0) != 0x80) return false;
      c = (c << 6) | (cont & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;  // overlong or a surrogate
    if (c >= 0x10000) {
      // Splits the remaining 20 bits into two surrogates: 0x1F600 leaves 0xF600, giving 0xD83D and
      // 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// A byte order mark picks the order and is left out of the text; without one the bytes are read as
// big-endian. FE FF 00 41 and FF FE 41 00 both give 0x0041.
bool decodeUtf16(std::span<const uint8_t> b, std::u16string& out) {
  // An odd byte count cannot form whole units, and the loop relies on this when it reads `b[i +
  // 1]`.
  if (b.size() % 2 != 0) return false;
  bool bigEndian = true;
  size_t i = 0;
  if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF) i = 2;
  else if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) { bigEndian = false; i = 2; }
  for (; i < b.size(); i += 2) {
    auto unit = static_cast<char16_t>(bigEndian ? (b[i] << 8) | b[i + 1] : (b[i + 1] << 8) | b[i]);
    out.push_back(unit);
  }
  for (size_t k = 0; k < out.size(); ++k) {  // every surrogate must be paired
    char16_t u = out[k];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (k + 1 >= out.size() || out[k + 1] < 0xDC00 || out[k + 1] > 0xDFFF) return false;
      // Steps over the low surrogate just checked; otherwise the next round would reject it as
      // unpaired.
      ++k;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Charset names are matched exactly, case included, and an unknown name gives the same empty
// result as malformed bytes. Empty input under a known name decodes to an empty string.
std::optional<std::u16string> BytesNodes::decode(std::span<const uint8_t> bytes, std::string_view charset) {
  std::u16string out;
  // Enough for all three charsets, since none yields more units than it has bytes.
  out.reserve(bytes.size());
  if (charset == "UTF-8") return decodeUtf8(bytes, out) ? std::optional(out) : std::nullopt;
  if (charset == "UTF-16") return decodeUtf16(bytes, out) ? std::optional(out) : std::nullopt;
  if (charset == "ISO-8859-1") {
    for (uint8_t b : bytes) out.push_back(static_cast<char16_t>(b));
    return out;
  }
  return std::nullopt;
}

template <BytesNodes::Property kProperty>
int64_t BytesNodes::PropertyNode<kProperty>::executeInt(VmFrame& frame) {
  if constexpr (kProperty == Property::Length || kProperty == Property::Sha256Int) {
    Value receiver = receiverNode_->executeGeneric(frame);
    auto* bytes = receiver.dyn<VmBytes>();
    if (!bytes) unsupported(receiver);
    if constexpr (kProperty == Property::Length) return bytes->getLength();
    return ByteArrayUtils::sha256Int(bytes->bytes());
  } else {
    // The other properties are not integers, so the base class handles the typed request.
    return ExternalPropertyNode::executeInt(frame);
  }
}

template <BytesNodes::Property kProperty>
Value BytesNodes::PropertyNode<kProperty>::executeGeneric(VmFrame& frame) {
  if constexpr (kProperty == Property::Length || kProperty == Property::Sha256Int) {
    return Value::ofInt(executeInt(frame));
  } else {
    Value receiver = receiverNode_->executeGeneric(frame);
    auto* bytes = receiver.dyn<VmBytes>();
    if (!bytes) unsupported(receiver);
    if constexpr (kProperty == Property::Size) return Value::ofHeap(bytes->getSize());
    if constexpr (kProperty == Property::Base64) return bytes->base64();
    if constexpr (kProperty == Property::Hex) return bytes->hex();
    if constexpr (kProperty == Property::Md5) return text(ByteArrayUtils::md5(bytes->bytes()));
    if constexpr (kProperty == Property::Sha1) return text(ByteArrayUtils::sha1(bytes->bytes()));
    // The last branch stands for `Sha256` without testing it, so a property added to the enum
    // without a branch of its own would end up here.
    return text(ByteArrayUtils::sha256(bytes->bytes()));
  }
}

// The template bodies are visible only in this source file, so each property used elsewhere needs
// its instantiation here to link.
template class BytesNodes::PropertyNode<BytesNodes::Property::Length>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Size>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Base64>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Hex>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Md5>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Sha1>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Sha256>;
template class BytesNodes::PropertyNode<BytesNodes::Property::Sha256Int>;

Value BytesNodes::getOrNull::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value index = arg1Node_->executeGeneric(frame);
  auto* bytes = receiver.dyn<VmBytes>();
  if (!bytes || !index.isInt()) fallback(receiver, index);
  int64_t i = index.asInt();
  // Compared as a signed 64-bit value before the cast to `size_t`. For three bytes, 0 to 2 give a
  // byte as an Int from 0 to 255, while -1 and 3 give null.
  if (i < 0 || i >= bytes->getLength()) return Value::null();
  return Value::ofInt(bytes->bytes()[static_cast<size_t>(i)]);
}

Value BytesNodes::decodeToString::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  Value charset = arg1Node_->executeGeneric(frame);
  auto* bytes = receiver.dyn<VmBytes>();
  if (!bytes || !charset.isString()) fallback(receiver, charset);
  std::string name = charset.asString()->toUtf8();
  std::optional<std::u16string> decoded = decode(bytes->bytes(), name);
  // The error carries only the charset name, both for bytes that do not decode and for a name that
  // `decode` does not know.
  if (!decoded) throw exceptionBuilder().evalError("characterCodingException", {name}).build();
  return Value::ofString(runtime::VmString::create(*decoded));
}

Value BytesNodes::toList::executeGeneric(VmFrame& frame) {
  Value receiver = receiverNode_->executeGeneric(frame);
  auto* bytes = receiver.dyn<VmBytes>();
  if (!bytes) unsupported(receiver);
  return Value::ofHeap(bytes->toList());
}

}  // namespace vyl::core::stdlib::base
